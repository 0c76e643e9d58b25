/*
 * Computes a SHA-1 digest from input given in pieces. Bytes collect in the context's 64-byte
 * block; a full one is folded into the hash and the index returns to 0. A context must be reset
 * first, then fed, then asked for its result, which pads the message once. Input after that marks
 * the context corrupted, and only a reset clears the mark.
 */
#include "core/Digest_SHA1.h"

#include <cstring>

namespace {

uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void ProcessBlock(SHA1Context* c)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(c->block[4 * t]) << 24 | uint32_t(c->block[4 * t + 1]) << 16 |
               uint32_t(c->block[4 * t + 2]) << 8 | uint32_t(c->block[4 * t + 3]);
    for (int t = 16; t < 80; ++t)
        w[t] = Rotate(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    // d3 takes the third working word, as c already names the context.
    uint32_t a = c->hash[0], b = c->hash[1], d3 = c->hash[2], d = c->hash[3], e = c->hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & d3) | (~b & d);
            k = 0x5a827999;
        } else if (t < 40) {
            f = b ^ d3 ^ d;
            k = 0x6ed9eba1;
        } else if (t < 60) {
            f = (b & d3) | (b & d) | (d3 & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ d3 ^ d;
            k = 0xca62c1d6;
        }
        uint32_t temp = Rotate(a, 5) + f + e + w[t] + k;
        e = d;
        d = d3;
        d3 = Rotate(b, 30);
        b = a;
        a = temp;
    }
    c->hash[0] += a;
    c->hash[1] += b;
    c->hash[2] += d3;
    c->hash[3] += d;
    c->hash[4] += e;
    c->index = 0;
}

void PadMessage(SHA1Context* c)
{
    // There is room for the marker, because input never leaves a full block behind.
    c->block[c->index++] = 0x80;
    // The last 8 bytes hold the length: 55 message bytes make the index 56 and fit, 56 make it 57
    // and need a second block.
    if (c->index > 56) {
        while (c->index < 64)
            c->block[c->index++] = 0;
        ProcessBlock(c);
    }
    while (c->index < 56)
        c->block[c->index++] = 0;
    for (int i = 0; i < 4; ++i) {
        c->block[56 + i] = static_cast<uint8_t>(c->lengthHigh >> (24 - 8 * i));
        c->block[60 + i] = static_cast<uint8_t>(c->lengthLow >> (24 - 8 * i));
    }
    ProcessBlock(c);
}

} // namespace

void SHA1_Reset(SHA1Context* context)
{
    std::memset(context, 0, sizeof *context);
    context->hash[0] = 0x67452301;
    context->hash[1] = 0xefcdab89;
    context->hash[2] = 0x98badcfe;
    context->hash[3] = 0x10325476;
    context->hash[4] = 0xc3d2e1f0;
}

void SHA1_Input(SHA1Context* context, const void* bytes, size_t length)
{
    if (length == 0)
        return;
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    while (length-- > 0 && !context->corrupted) {
        context->block[context->index++] = *in++;
        context->lengthLow += 8;
        // The low word wraps to 0 after 2^29 bytes and carries into the high one.
        if (context->lengthLow == 0 && ++context->lengthHigh == 0)
            context->corrupted = 1; // the length no longer fits 64 bits
        if (context->index == 64)
            ProcessBlock(context);
    }
}

int SHA1_Result(SHA1Context* context)
{
    if (context->corrupted)
        return 0;
    if (!context->computed) {
        PadMessage(context);
        // Wipes the message remains; the hash stays, so a repeated call answers 1 with the same
        // digest.
        std::memset(context->block, 0, sizeof context->block);
        context->lengthLow = 0;
        context->lengthHigh = 0;
        context->computed = 1;
    }
    return 1;
}
