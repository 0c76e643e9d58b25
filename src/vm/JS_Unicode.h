#pragma once

#include <cstdint>

// Whitespace as script number parsing sees it: 9-13, 32, 160, 8232, and above 160 the general
// categories Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co (Unicode 14 character data).
bool JS_IsWhitespace(uint32_t codePoint);
