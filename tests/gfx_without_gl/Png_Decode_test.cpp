// PNG through libpng: fixtures written by libpng's own encoder from known samples; the pixels
// expected are those samples under the decoder's rules (grey widened, sub-8-bit grey scaled,
// 16-bit channels keep their high byte, a transparency chunk's colour see-through).
#include "support/Image_Fixtures.h"
#include "support/Recording_Console.h"

#include "gfx/Image_Decode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

// Owns a copy of the pixels, so a result stays usable after the PNG cache is freed. On failure the
// vector stays empty, and width and height keep what the decoder wrote, -1 for the damaged images
// tested below.
struct DecodedPng
{
    bool ok = false;
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
};

// The pointer from Texture_ReadPNG belongs to the decoder's cache, so the pixels are copied out
// before the cache is freed. Without that free the next read would answer with this image whatever
// blob it was given, and a loop over cases would keep comparing the first picture.
DecodedPng ReadOnce(const std::vector<uint8_t>& blob, bool allowScaling = false)
{
    DecodedPng d;
    const uint8_t* out = Texture_ReadPNG(blob.data(), static_cast<uint32_t>(blob.size()), &d.width, &d.height, allowScaling);
    d.ok = out != nullptr;
    if (out != nullptr) {
        // Sized inside the null check because a failed read reports -1 by -1, whose product here
        // would be 1 pixel instead of none.
        d.pixels.resize(static_cast<size_t>(d.width) * d.height);
        std::memcpy(d.pixels.data(), out, d.pixels.size() * 4);
    }
    Texture_FreePNGCache();
    return d;
}

// Deterministic samples covering the whole range of the depth.
std::vector<uint16_t> Samples(size_t count, int depth, uint32_t seed)
{
    std::vector<uint16_t> out(count);
    const uint32_t max = (1u << depth) - 1u;
    for (size_t i = 0; i < count; ++i) {
        // Unsigned overflow wraps by definition, so a given seed yields the same samples on each
        // platform. The shift on the next line drops the low bits, which repeat with short periods
        // in a generator of this kind.
        seed = seed * 1103515245u + 12345u;
        // The first two samples are pinned to 0 and the maximum so both ends of the range occur.
        // At depth 2 the maximum is 3 and later samples are taken modulo 4, giving 0 to 3.
        out[i] = static_cast<uint16_t>(i < 2 ? (i == 0 ? 0 : max) : (seed >> 8) % (max + 1));
    }
    return out;
}

// Keeps the high byte at depth 16, without rounding: 0x12FF gives 0x12. Smaller depths are
// stretched so their maximum lands on 255: 2-bit 2 gives 2 * 255 / 3 = 170. At depth 8 the factor
// and divisor cancel and the value is unchanged.
uint8_t To8(uint16_t value, int depth)
{
    if (depth == 16)
        return static_cast<uint8_t>(value >> 8);
    return static_cast<uint8_t>(value * 255u / ((1u << depth) - 1u));
}

// Builds the reference picture row by row from the samples handed to the encoder, never from
// decoder output, so the two sides of the comparison stay independent.
std::vector<Rgba> Expected(const PngSpec& s)
{
    std::vector<Rgba> out;
    const size_t count = static_cast<size_t>(s.width) * s.height;
    for (size_t i = 0; i < count; ++i) {
        switch (s.colourType) {
        case 0: {
            const uint8_t g = To8(s.samples[i], s.bitDepth);
            // The key is compared with the raw sample, before scaling; after it, a 2-bit key of 2
            // would be looking for 170. At 16 bits this also keeps apart values that share a high
            // byte.
            out.push_back({g, g, g, s.samples[i] == s.greyKey ? uint8_t(0) : uint8_t(255)});
            break;
        }
        case 4: {
            const uint8_t g = To8(s.samples[2 * i], s.bitDepth);
            out.push_back({g, g, g, To8(s.samples[2 * i + 1], s.bitDepth)});
            break;
        }
        case 2: {
            // The transparent colour is the key in all three channels.
            const bool key = s.samples[3 * i] == s.greyKey && s.samples[3 * i + 1] == s.greyKey &&
                             s.samples[3 * i + 2] == s.greyKey;
            out.push_back({To8(s.samples[3 * i], s.bitDepth), To8(s.samples[3 * i + 1], s.bitDepth),
                           To8(s.samples[3 * i + 2], s.bitDepth), key ? uint8_t(0) : uint8_t(255)});
            break;
        }
        case 6:
            out.push_back({To8(s.samples[4 * i], s.bitDepth), To8(s.samples[4 * i + 1], s.bitDepth),
                           To8(s.samples[4 * i + 2], s.bitDepth), To8(s.samples[4 * i + 3], s.bitDepth)});
            break;
        case 3: {
            const size_t k = s.samples[i];
            // The transparency list may be shorter than the palette; indices past its end are
            // opaque. With {0, 128, 255, 7}, index 3 gets alpha 7 and index 4 gets 255.
            const uint8_t a = k < s.paletteAlpha.size() ? s.paletteAlpha[k] : 255;
            out.push_back({s.palette[3 * k], s.palette[3 * k + 1], s.palette[3 * k + 2], a});
            break;
        }
        }
    }
    return out;
}

// The result satisfies what Expected relies on: one sample per channel per pixel, and for type 3 a
// palette of 2^depth entries, so no sample can index past it.
PngSpec Make(int type, int depth, int width, int height, bool interlaced = false)
{
    PngSpec s;
    s.width = width;
    s.height = height;
    s.bitDepth = depth;
    s.colourType = type;
    s.interlaced = interlaced;
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    if (type == 3) {
        const int entries = 1 << depth;
        for (int i = 0; i < entries; ++i) {
            // The casts wrap modulo 256, which keeps neighbouring entries distinct without a
            // table: entry 1 is (37, 244, 91), and at entry 24 the green value 255 - 264 = -9
            // becomes 247.
            s.palette.push_back(static_cast<uint8_t>(i * 37));
            s.palette.push_back(static_cast<uint8_t>(255 - i * 11));
            s.palette.push_back(static_cast<uint8_t>(i * 91));
        }
    }
    // The seed depends on type and depth but not on size, so two specs of the same kind begin with
    // the same samples; tell them apart by their dimensions.
    s.samples = Samples(static_cast<size_t>(width) * height * channels, depth, static_cast<uint32_t>(type * 100 + depth));
    return s;
}

TEST(PngDecode, BitDepthsColourTypesPalettesAndInterlacing)
{
    struct Case
    {
        const char* what;
        PngSpec spec;
    };
    // Many widths leave a row ending inside a byte, such as 11 one-bit pixels in 2 bytes, so row
    // padding is exercised. The interlaced sizes are not multiples of 8, which leaves partial
    // tiles for the interlace passes.
    std::vector<Case> cases = {
        {"grey 1-bit", Make(0, 1, 11, 3)},   {"grey 2-bit", Make(0, 2, 7, 3)},     {"grey 4-bit", Make(0, 4, 5, 4)},
        {"grey 8-bit", Make(0, 8, 6, 5)},    {"grey 16-bit", Make(0, 16, 4, 3)},   {"grey+alpha 8", Make(4, 8, 5, 2)},
        {"grey+alpha 16", Make(4, 16, 3, 3)}, {"RGB 8", Make(2, 8, 6, 4)},         {"RGB 16", Make(2, 16, 3, 2)},
        {"RGBA 8", Make(6, 8, 4, 4)},        {"RGBA 16", Make(6, 16, 2, 3)},       {"palette 1-bit", Make(3, 1, 9, 2)},
        {"palette 2-bit", Make(3, 2, 7, 2)}, {"palette 4-bit", Make(3, 4, 5, 3)},  {"palette 8-bit", Make(3, 8, 16, 16)},
        {"interlaced RGBA", Make(6, 8, 13, 11, true)}, {"interlaced grey 2-bit", Make(0, 2, 10, 9, true)},
        {"interlaced palette", Make(3, 4, 9, 10, true)},
    };
    Case paletteAlpha{"palette with a short transparency chunk", Make(3, 4, 6, 4)};
    paletteAlpha.spec.paletteAlpha = {0, 128, 255, 7};
    cases.push_back(paletteAlpha);
    Case greyKey{"grey with a transparent value", Make(0, 8, 4, 4)};
    // Taking the key from an existing sample guarantees at least one see-through pixel.
    greyKey.spec.greyKey = greyKey.spec.samples[3];
    cases.push_back(greyKey);
    Case greyKey2{"2-bit grey with a transparent value", Make(0, 2, 6, 3)};
    greyKey2.spec.greyKey = 2;
    cases.push_back(greyKey2);
    Case greyKey16{"16-bit grey with a transparent value", Make(0, 16, 4, 3)};
    greyKey16.spec.greyKey = greyKey16.spec.samples[5];
    cases.push_back(greyKey16);
    Case rgbKey{"RGB with a transparent colour", Make(2, 8, 4, 4)};
    // Pixel 0 starts with the pinned samples 0 and 255, so it matches the key in red but not in
    // green and must stay opaque.
    rgbKey.spec.greyKey = 0;
    rgbKey.spec.samples[6] = rgbKey.spec.samples[7] = rgbKey.spec.samples[8] = 0; // pixel 2 is the key
    cases.push_back(rgbKey);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedPng d = ReadOnce(EncodePng(c.spec));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.spec.width);
        EXPECT_EQ(d.height, c.spec.height);
        EXPECT_EQ(d.pixels, Expected(c.spec));
    }
}

TEST(PngDecode, SizeQueryReadsTheHeaderAndLeavesNoCache)
{
    const std::vector<uint8_t> blob = EncodePng(Make(2, 8, 21, 9));
    int w = 0;
    int h = 0;
    EXPECT_TRUE(Texture_GetPNGSize(blob.data(), static_cast<uint32_t>(blob.size()), &w, &h));
    EXPECT_EQ(w, 21);
    EXPECT_EQ(h, 9);
    // A cache left behind would answer this query with the first image.
    const std::vector<uint8_t> other = EncodePng(Make(0, 8, 3, 4));
    EXPECT_TRUE(Texture_GetPNGSize(other.data(), static_cast<uint32_t>(other.size()), &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
}

TEST(PngDecode, TheCacheAnswersUntilItIsFreed)
{
    const std::vector<uint8_t> first = EncodePng(Make(6, 8, 4, 2));
    const std::vector<uint8_t> second = EncodePng(Make(6, 8, 7, 7));
    int w = 0;
    int h = 0;
    const uint8_t* a = Texture_ReadPNG(first.data(), static_cast<uint32_t>(first.size()), &w, &h, false);
    // A different blob is passed on purpose: the same pointer and the size 4 x 2, not 7 x 7, show
    // that the cache answered.
    const uint8_t* b = Texture_ReadPNG(second.data(), static_cast<uint32_t>(second.size()), &w, &h, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    // Freeing returns 0 with a cache present and again when there is none, so a repeated free is
    // allowed.
    EXPECT_EQ(Texture_FreePNGCache(), 0);
    EXPECT_EQ(Texture_FreePNGCache(), 0);
    EXPECT_EQ(ReadOnce(second).width, 7);
}

TEST(PngDecode, GlobalScaleHalvesOnlyWhenAllowed)
{
    PngSpec spec = Make(6, 8, 4, 2);
    // 32 samples in steps of 8 end at 31 * 8 = 248, within 8 bits.
    for (size_t i = 0; i < spec.samples.size(); ++i)
        spec.samples[i] = static_cast<uint16_t>(i * 8);
    const std::vector<uint8_t> blob = EncodePng(spec);
    g_TextureGlobalScale = 4;
    const DecodedPng scaled = ReadOnce(blob, true);
    // Gets a full decode of the same blob because ReadOnce freed the scaled picture from the
    // cache.
    const DecodedPng full = ReadOnce(blob, false);
    // The global is put back before the first ASSERT, which could leave the test early and pass
    // the scale on to later tests.
    g_TextureGlobalScale = 1;
    ASSERT_TRUE(scaled.ok);
    // 4 x 2 to 2 x 1; the second halving stops because the height reached 1.
    EXPECT_EQ(scaled.width, 2);
    EXPECT_EQ(scaled.height, 1);
    // Each output pixel is the truncated mean of its 2 x 2 block.
    const std::vector<Rgba> source = Expected(spec);
    // Source rows are 4 pixels wide, so 4 + 2 * x is the row below. For x 0, red: (0 + 32 + 128 +
    // 160) >> 2 = 80.
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(scaled.pixels[static_cast<size_t>(x)][static_cast<size_t>(c)],
                      (source[2 * x][c] + source[2 * x + 1][c] + source[4 + 2 * x][c] + source[5 + 2 * x][c]) >> 2);
    EXPECT_EQ(full.width, 4);
    EXPECT_EQ(full.height, 2);
}

TEST(PngDecode, DamagedImagesFailWithTheirMessages)
{
    RecordingConsole console;
    const std::vector<uint8_t> good = EncodePng(Make(2, 8, 8, 8));
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> badCrc = good;
    // A PNG has 8 signature bytes, 8 of chunk length and type, and 13 of header fields, so byte 30
    // falls in the header's checksum at 29 to 32. The width and height bytes stay intact and the
    // checksum alone is wrong.
    badCrc[30] ^= 0xFF; // inside the header chunk
    std::vector<uint8_t> notPng = good;
    notPng[1] = 'X';
    PngSpec huge = Make(0, 1, 8, 1);
    // The width is changed after Make, so the samples must be resized to match before encoding.
    // One bit per pixel keeps the blob small.
    huge.width = 16385;
    huge.samples.assign(16385, 0);
    const std::vector<uint8_t> tooWide = EncodePng(huge);

    for (const std::vector<uint8_t>* blob : std::initializer_list<const std::vector<uint8_t>*>{&truncated, &badCrc, &notPng, &tooWide}) {
        int w = 0;
        int h = 0;
        // Both sizes start at 0, so the -1 values must have been written by the failing call.
        EXPECT_EQ(Texture_ReadPNG(blob->data(), static_cast<uint32_t>(blob->size()), &w, &h, false), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
    // The size query reads only the header: the truncated image still has one.
    for (const std::vector<uint8_t>* blob : std::initializer_list<const std::vector<uint8_t>*>{&badCrc, &notPng, &tooWide}) {
        int w = 0;
        int h = 0;
        EXPECT_FALSE(Texture_GetPNGSize(blob->data(), static_cast<uint32_t>(blob->size()), &w, &h));
        EXPECT_EQ(w, -1);
    }
    EXPECT_NE(console.text.find("ReadPNG :: a PNG error occured\n"), std::string::npos);
    EXPECT_NE(console.text.find("Not a PNG\nReadPNG :: a PNG error occured\n"), std::string::npos);
    // No cache is left behind by a failure.
    EXPECT_TRUE(ReadOnce(good).ok);
}

} // namespace
