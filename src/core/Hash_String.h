#pragma once

#include <cstddef>
#include <cstdint>

// MurmurHash3, 32-bit x86 form, of the bytes of a zero-terminated text (terminator excluded).
uint32_t Hash_String(const char* text);
uint32_t Hash_String(const char* bytes, size_t length, uint32_t seed);

// Byte-for-byte, case-sensitive equality; two null texts are equal, a null and a text are not.
bool String_Equal(const char* a, const char* b);
