#pragma once
// Host names and relay user tokens as the callers give them.
#include <cstdint>

// The host's IPv4 address in network byte order, resolved by name or dotted form.
bool ParseAddress(const char* host, uint32_t* address);

// A UUID text: 36 characters of hexadecimal digits and dashes, whose digits make exactly 16
// bytes (in text order). A refused token is reported on standard output without its text.
bool ValidateUserToken(const char* text, uint8_t token[16]);
