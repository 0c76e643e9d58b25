/*
 * Pins the checksum, hash and rounding functions to fixed results, so that a change in a single
 * returned bit fails a test. The tables hold inputs beside expected values, and the failing input
 * is printed with the message. No state passes from one test to the next. The CRC leaves out the
 * closing inversion, so a published CRC-32 has to be inverted before it goes into a table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/Crc32.h"
#include "core/Hash_Int.h"
#include "core/Support_Various.h"

namespace
{

TEST(Crc32, IsTheComplementOfTheStandardValue)
{
    struct Case
    {
        const char* text;
        uint32_t crc;
    } const cases[] = {
        {"abc", 0xCADBBE3Du},
        {"123456789", 0x340BC6D9u}, // standard check value 0xCBF43926, not inverted
        {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6u},
        {"", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Crc32Buffer(c.text, std::strlen(c.text)), c.crc) << c.text;
        EXPECT_EQ(Crc32String(c.text), c.crc) << c.text;
    }
    // Null text counts as empty text: with no bytes added, the start value 0xFFFFFFFF comes back.
    EXPECT_EQ(Crc32String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32Buffer(nullptr, 0), 0xFFFFFFFFu);
}

TEST(Crc32, CoversEveryByteValue)
{
    unsigned char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<unsigned char>(i);
    // zlib's crc32 of bytes 0..255 is 0x29058C73; without the final inversion:
    EXPECT_EQ(Crc32Buffer(all, sizeof all), 0x29058C73u ^ 0xFFFFFFFFu);
}

TEST(HashInt, GoldenRatioMultiplyPlusOne)
{
    EXPECT_EQ(HashInt(0), 1u);
    EXPECT_EQ(HashInt(1), 0x9E3779B2u);
    // Unsigned wrap-around: -1 times 0x9E3779B1 is 0x61C8864F modulo 2^32, and the added 1 gives
    // 0x61C88650.
    EXPECT_EQ(HashInt(-1), 0x61C88650u);
    EXPECT_EQ(HashInt(100000), 0x660FB4A1u);
}

TEST(MurmurHash3, PublishedVectors)
{
    struct Case
    {
        const char* text;
        // Kept beside the text because strlen would give 0 for the row of four zero bytes.
        size_t length;
        uint32_t seed;
        uint32_t hash;
    } const cases[] = {
        {"", 0, 0u, 0u},
        {"", 0, 1u, 0x514E28B7u},
        {"", 0, 0xFFFFFFFFu, 0x81F16F39u},
        {"\0\0\0\0", 4, 0u, 0x2362F9DEu},
        {"aaaa", 4, 0x9747B28Cu, 0x5A97808Au},
        {"a", 1, 0x9747B28Cu, 0x7FA09EA6u}, // one-, two- and three-byte tails
        {"ab", 2, 0x9747B28Cu, 0x74875592u},
        {"abc", 3, 0x9747B28Cu, 0xC84A62DDu},
        {"Hello, world!", 13, 1234u, 0xFAF6CDB3u},
        {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MurmurHash3_32(c.text, c.length, c.seed), c.hash) << '"' << c.text << "\" seed " << c.seed;
}

TEST(NextPowerOfTwo, RoundsUpAndWrapsAboveTwoToThe31)
{
    struct Case
    {
        // Above 2^31 the next power would be 2^32, which does not fit 32 bits, so 0 is expected.
        uint32_t n, expected;
    } const cases[] = {
        {0u, 0u}, {1u, 1u}, {2u, 2u}, {3u, 4u}, {5u, 8u}, {4096u, 4096u}, {4097u, 8192u},
        {0x80000000u, 0x80000000u}, {0x80000001u, 0u}, {0xFFFFFFFFu, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
}

} // namespace
