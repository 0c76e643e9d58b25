/*
 * Computes an MD5 digest from input that arrives in pieces of any size. MD5_Init must come first;
 * MD5_Update then gathers bytes in the context's block and runs MD5_Transform each time 64 are
 * there. MD5_Final pads through MD5_Update as well, so the padding takes the same path as the
 * message. It leaves the context unreset, so the next message needs MD5_Init again.
 */
#include "core/Digest_MD5.h"

#include <algorithm>
#include <cstring>

namespace {

// n must stay within 1 to 31, as kShift's entries do: a shift by 32 bits is undefined.
uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so the result depends neither on the machine's byte order nor on p's
// alignment.
uint32_t ReadLE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

} // namespace

void MD5_Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = ReadLE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            // g picks the message word; each group of 16 steps uses every word once, in its own
            // order: step 16 takes word 1, step 17 word 6.
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t next = d;
        d = c;
        c = b;
        b = b + Rotate(a + f + kSine[i] + x[g], kShift[i]);
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5_Init(MD5Context* context)
{
    std::memset(context, 0, sizeof *context);
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void MD5_Update(MD5Context* context, const void* bytes, size_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // The count is in bits, so its low word alone gives the fill: after 70 bytes it is 560, and
    // 560 / 8 & 63 = 6.
    size_t used = (context->count[0] >> 3) & 63;
    uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = static_cast<uint32_t>(bits);
    context->count[1] = static_cast<uint32_t>(bits >> 32);
    while (length > 0) {
        size_t take = std::min<size_t>(64 - used, length);
        std::memcpy(context->block + used, in, take);
        used += take;
        in += take;
        length -= take;
        // A full block is digested at once, so between calls the block holds at most 63 bytes.
        if (used == 64) {
            MD5_Transform(context->state, context->block);
            used = 0;
        }
    }
}

void MD5_Final(MD5Context* context)
{
    // The length is saved before padding, because MD5_Update counts the padding bytes too.
    uint8_t length[8];
    WriteLE(length, context->count[0]);
    WriteLE(length + 4, context->count[1]);
    size_t used = (context->count[0] >> 3) & 63;
    static const uint8_t kPadding[64] = {0x80};
    // Pads to 8 bytes short of a block's end: 3 bytes used take 53 more; 60 used take 60, running
    // into a second block. At least the 0x80 byte is added, at most all 64.
    MD5_Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    MD5_Update(context, length, 8);
    for (int i = 0; i < 4; ++i)
        WriteLE(context->digest + 4 * i, context->state[i]);
}
