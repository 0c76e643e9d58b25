/*
 * Stateless arithmetic helpers for hashing bytes, rounding up to a power of two and ordering
 * doubles.
 */
#include "core/Support_Various.h"

namespace
{

inline uint32_t Rotl32(uint32_t x, int r)
{
    // r must stay within 1 to 31; 0 would shift right by 32, which is undefined.
    return (x << r) | (x >> (32 - r));
}

} // namespace

uint32_t MurmurHash3_32(const void* data, size_t length, uint32_t seed)
{
    const uint32_t c1 = 0xcc9e2d51u;
    const uint32_t c2 = 0x1b873593u;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // A null pointer hashes as empty input, whatever length was passed.
    if (bytes == nullptr)
        length = 0;
    uint32_t h = seed;

    const size_t blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i)
    {
        const unsigned char* p = bytes + i * 4;
        // Building the word from single bytes needs no alignment and gives the same hash on any
        // byte order.
        uint32_t k = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5u + 0xe6546b64u;
    }

    const unsigned char* tail = bytes + blocks * 4;
    uint32_t k = 0;
    // The cases fall through so that up to 3 left-over bytes gather in k before it is mixed once.
    switch (length & 3)
    {
    case 3:
        k ^= static_cast<uint32_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= static_cast<uint32_t>(tail[1]) << 8;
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

    // The length is mixed in as the published 32-bit function does (its length is 32-bit).
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    // Decrementing first maps a power to itself: 8 becomes 7, then 8, while 9 becomes 8, fills to
    // 15 and gives 16.
    --n;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

int CompareDoubles(double a, double b)
{
    // A NaN difference fails both tests and answers 0.
    double difference = a - b;
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}
