#pragma once

// A new memory-manager text holding the low byte of each UTF-16 unit (no conversion: units above
// 255 lose their high byte), for option values known to be plain ASCII. Null for a null text.
char* NarrowCopy(const char16_t* text);
