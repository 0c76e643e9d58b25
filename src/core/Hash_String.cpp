/*
 * Hashes texts and compares them, accepting null in place of a text.
 */
#include "core/Hash_String.h"

#include "core/Support_Various.h"

#include <cstring>

uint32_t Hash_String(const char* bytes, size_t length, uint32_t seed)
{
    return MurmurHash3_32(bytes, length, seed);
}

uint32_t Hash_String(const char* text)
{
    // Null hashes like a text of length 0, though String_Equal keeps the two apart.
    if (text == nullptr)
        return Hash_String("", 0, 0);
    return Hash_String(text, std::strlen(text), 0);
}

bool String_Equal(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}
