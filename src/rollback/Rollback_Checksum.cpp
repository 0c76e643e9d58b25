/*
 * Adds up the data as little-endian signed 16-bit words in two running totals, folding both after
 * every block; an odd last byte joins unsigned, and empty data gives 0xFFFFFFFF.
 */
#include "rollback/Rollback_Sync.h"

namespace {

// A signed sum of 360 words of a block cannot overflow 32 bits before it is folded.
constexpr size_t BLOCK_WORDS = 360;

// Adds the signed high half to the low half, which keeps the sum modulo 65535: 0xFFFF8000, or
// -32768, gives 0x8000 - 1 = 0x7FFF.
uint32_t Fold(uint32_t sum)
{
    return (sum & 0xFFFFu) + static_cast<uint32_t>(static_cast<int32_t>(sum) >> 16);
}

} // namespace

uint32_t Fletcher32Checksum(const uint8_t* data, size_t length)
{
    uint32_t a = 0xFFFF;
    uint32_t b = 0xFFFF;
    size_t words = length / 2;
    const uint8_t* at = data;
    while (words > 0) {
        const size_t block = words < BLOCK_WORDS ? words : BLOCK_WORDS;
        words -= block;
        for (size_t i = 0; i < block; ++i, at += 2) {
            const int16_t word = static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
            a += static_cast<uint32_t>(static_cast<int32_t>(word));
            b += a;
        }
        a = Fold(a);
        b = Fold(b);
    }
    if (length % 2 != 0) {
        a += *at;
        b += a;
    }
    return ((b << 16) + (b & 0xFFFF0000u)) | ((a & 0xFFFFu) + static_cast<uint32_t>(static_cast<int32_t>(a) >> 16));
}
