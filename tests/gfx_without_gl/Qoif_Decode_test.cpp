// The engine's page formats "fioq" and "2zoq": no outside tool decodes them, so the chunk cases
// are stated here byte by byte.
#include "core/Memory_Manager.h"
#include "gfx/Image_Decode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

std::vector<uint8_t> Fioq(int width, int height, std::vector<uint8_t> stream, const char* magic = "fioq")
{
    std::vector<uint8_t> blob(magic, magic + 4);
    blob.push_back(static_cast<uint8_t>(width));
    blob.push_back(static_cast<uint8_t>(width >> 8));
    blob.push_back(static_cast<uint8_t>(height));
    blob.push_back(static_cast<uint8_t>(height >> 8));
    blob.insert(blob.end(), 4, 0);
    blob.insert(blob.end(), stream.begin(), stream.end());
    return blob;
}

struct DecodedQoif
{
    bool ok = false;
    int width = -7, height = -7;
    std::vector<Rgba> pixels;
};

DecodedQoif Decode(const std::vector<uint8_t>& blob)
{
    DecodedQoif d;
    uint8_t* out = Texture_DecodeQoif(blob.data(), static_cast<uint32_t>(blob.size()), &d.width, &d.height);
    d.ok = out != nullptr;
    if (out != nullptr) {
        d.pixels.resize(static_cast<size_t>(d.width) * d.height);
        std::memcpy(d.pixels.data(), out, d.pixels.size() * 4);
        MM_FREE(out);
    }
    return d;
}

struct ChunkCase
{
    const char* what;
    int width;
    std::vector<uint8_t> stream;
    size_t pixel;
    Rgba expected;
};

TEST(QoifDecode, ChunkKinds)
{
    const std::vector<ChunkCase> cases = {
        {"index chunk on an empty slot", 1, {0x05}, 0, {0, 0, 0, 0}},
        {"small difference wraps red to 254", 1, {0xA0}, 0, {254, 0, 0, 255}},
        {"small difference stores at (254^255)&63 = 1", 3, {0xA0, 0xF8, 0x10, 0x01}, 2, {254, 0, 0, 255}},
        {"short run 0x40 emits one", 2, {0x40, 0xF8, 0x10}, 1, {16, 0, 0, 255}},
        {"short run 0x5F emits 32", 33, {0x5F, 0xF8, 0x10}, 31, {0, 0, 0, 255}},
        {"short run 0x5F: the 33rd pixel is the next chunk's", 33, {0x5F, 0xF8, 0x10}, 32, {16, 0, 0, 255}},
        {"long run 0x7F 0xFF emits 8224", 8225, {0x7F, 0xFF, 0xF8, 0x10}, 8223, {0, 0, 0, 255}},
        {"long run: pixel 8224 is the next chunk's", 8225, {0x7F, 0xFF, 0xF8, 0x10}, 8224, {16, 0, 0, 255}},
        {"medium difference", 1, {0xDF, 0x7F}, 0, {255, 7, 255, 255}},
        {"large difference with alpha", 1, {0xE0, 0xFC, 0x50}, 0, {1, 255, 2, 239}},
        {"literal 0xFF sets all four", 1, {0xFF, 10, 20, 30, 40}, 0, {10, 20, 30, 40}},
        {"literal 0xF0 re-emits the pixel", 2, {0xF8, 0x10, 0xF0}, 1, {16, 0, 0, 255}},
        {"literal 0xF0 stores the pixel at 255&63", 2, {0xF0, 0x3F}, 1, {0, 0, 0, 255}},
        {"a run past the last pixel is clipped", 2, {0x5F}, 1, {0, 0, 0, 255}},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedQoif d = Decode(Fioq(c.width, 1, c.stream));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, 1);
        EXPECT_EQ(d.pixels[c.pixel], c.expected);
    }
}

TEST(QoifDecode, StopsAfterTheLastPixel)
{
    // A 2 x 2 image filled by one run; whatever follows is not read.
    const DecodedQoif d = Decode(Fioq(2, 2, {0x43, 0xFF, 0xFF}));
    ASSERT_TRUE(d.ok);
    for (const Rgba& p : d.pixels)
        EXPECT_EQ(p, (Rgba{0, 0, 0, 255}));
}

TEST(QoifDecode, FailuresAnswerNullAndLeaveTheSizeAlone)
{
    const std::vector<std::vector<uint8_t>> bad = {
        Fioq(2, 1, {0x40}),             // the stream ends one pixel early
        Fioq(1, 1, {0xF8}),             // a literal without its byte
        Fioq(1, 1, {0x60}),             // a long run without its count
        Fioq(1, 1, {0xE0, 0x00}),       // a large difference one byte short
        Fioq(0, 4, {0x40}),             // no width
        Fioq(1, 1, {0x40}, "qoif"),     // unknown magic
        {'f', 'i', 'o', 'q', 1, 0, 1},  // shorter than the header
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        const DecodedQoif d = Decode(bad[i]);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.width, -7);
        EXPECT_EQ(d.height, -7);
    }
    int w = 0;
    int h = 0;
    EXPECT_EQ(Texture_DecodeQoif(nullptr, 40, &w, &h), nullptr);
}

// Made with Python: bz2.compress around the 3 x 2 "fioq" blob
// F8 FF (red, stored at index 0), 41 (run of 2), FE 00 00 FF (blue, which also lands on index 0),
// 00 (index 0: blue), 40 (run of 1).
const std::vector<uint8_t> kPacked = {
    0x32, 0x7A, 0x6F, 0x71, 0x03, 0x00, 0x02, 0x00, 0x15, 0x00, 0x00, 0x00, 0x42, 0x5A, 0x68, 0x39, 0x31, 0x41,
    0x59, 0x26, 0x53, 0x59, 0x37, 0xE8, 0x94, 0x7B, 0x00, 0x00, 0x06, 0xC5, 0x80, 0xF8, 0x00, 0x60, 0x00, 0x01,
    0x20, 0xA0, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x31, 0x00, 0xD0, 0x01, 0x0C, 0x93, 0x4C, 0x9B, 0x48, 0x43, 0x21,
    0xCD, 0x2E, 0x81, 0xAF, 0x62, 0xC5, 0x5B, 0xF1, 0x77, 0x24, 0x53, 0x85, 0x09, 0x03, 0x7E, 0x89, 0x47, 0xB0};

TEST(QoifDecode, PackedPageDecodesItsInnerImage)
{
    const DecodedQoif d = Decode(kPacked);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    const Rgba red{255, 0, 0, 255};
    const Rgba blue{0, 0, 255, 255};
    EXPECT_EQ(d.pixels, (std::vector<Rgba>{red, red, red, blue, blue, blue}));
    int w = 0;
    int h = 0;
    EXPECT_TRUE(Texture_GetQoifSize(kPacked.data(), static_cast<uint32_t>(kPacked.size()), &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
}

TEST(QoifDecode, DamagedPackedPagesFail)
{
    std::vector<uint8_t> shortLength = kPacked; // the stream unpacks to one byte more than declared
    shortLength[8] = 0x14;
    std::vector<uint8_t> hugeLength = kPacked; // more than any 3 x 2 stream can need
    hugeLength[11] = 0x7F;
    std::vector<uint8_t> biggerInside = kPacked; // the outer header says 2 x 2, the inner 3 x 2
    biggerInside[4] = 2;
    std::vector<uint8_t> corrupt = kPacked;
    corrupt[40] ^= 0x55;
    std::vector<uint8_t> truncated(kPacked.begin(), kPacked.end() - 10);
    for (const auto* blob : {&shortLength, &hugeLength, &biggerInside, &corrupt, &truncated})
        EXPECT_FALSE(Decode(*blob).ok);
}

} // namespace
