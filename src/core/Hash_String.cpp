#include "core/Hash_String.h"

#include <cstring>

namespace {

uint32_t Rotl32(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

uint32_t FinalMix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

} // namespace

uint32_t Hash_String(const char* bytes, size_t length, uint32_t seed)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    const size_t blocks = length / 4;
    const uint32_t c1 = 0xcc9e2d51u;
    const uint32_t c2 = 0x1b873593u;
    uint32_t h = seed;

    for (size_t i = 0; i < blocks; ++i) {
        // Little-endian read regardless of alignment.
        uint32_t k = uint32_t(data[i * 4]) | (uint32_t(data[i * 4 + 1]) << 8) |
                     (uint32_t(data[i * 4 + 2]) << 16) | (uint32_t(data[i * 4 + 3]) << 24);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xe6546b64u;
    }

    const unsigned char* tail = data + blocks * 4;
    uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        break;
    default:
        break;
    }

    h ^= uint32_t(length);
    return FinalMix(h);
}

uint32_t Hash_String(const char* text)
{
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
