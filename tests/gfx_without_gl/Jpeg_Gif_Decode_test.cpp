// JPEG through libjpeg and GIF through giflib, on fixtures encoded by the libraries' own
// encoders from known values.
#include "support/Image_Fixtures.h"
#include "support/Recording_Console.h"

#include "core/Memory_Manager.h"
#include "gfx/Image_Decode.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

// When ok is false the pixels stay empty, and a loop over them would check nothing; tests
// therefore assert ok first.
struct DecodedJpegGif
{
    bool ok = false;
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
};

// Takes ownership of the decoder's block: the pixels are copied out and the block goes back
// through MM_FREE, the counterpart of its allocator. A null pointer marks a failed decode and is
// not freed.
DecodedJpegGif Take(uint8_t* out, int width, int height)
{
    DecodedJpegGif d;
    d.ok = out != nullptr;
    d.width = width;
    d.height = height;
    if (out != nullptr) {
        d.pixels.resize(static_cast<size_t>(width) * height);
        std::memcpy(d.pixels.data(), out, d.pixels.size() * 4);
        MM_FREE(out);
    }
    return d;
}

// A stream that merely fails gives a null block and ok false, but a library error leaves ReadJPEG
// as an exception, and then Take is never reached.
DecodedJpegGif Jpeg(const std::vector<uint8_t>& blob)
{
    int w = 0;
    int h = 0;
    uint8_t* out = ReadJPEG(blob.data(), static_cast<uint32_t>(blob.size()), &w, &h);
    return Take(out, w, h);
}

// Takes the same path as Jpeg, so both formats end up as four bytes a pixel, with alpha last.
DecodedJpegGif Gif(const std::vector<uint8_t>& blob)
{
    int w = 0;
    int h = 0;
    uint8_t* out = ReadGIF(blob.data(), static_cast<uint32_t>(blob.size()), &w, &h);
    return Take(out, w, h);
}

// Compares all four channels, alpha included. A tolerance of 0 demands equality.
void ExpectNear(const Rgba& actual, const Rgba& expected, int tolerance)
{
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

TEST(JpegDecode, GreyAndColourImages)
{
    const DecodedJpegGif grey = Jpeg(EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 100)));
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.width, 8);
    EXPECT_EQ(grey.height, 8);
    // The three colour channels must be exactly equal even where the lossy coding moves the value
    // by 1.
    for (const Rgba& p : grey.pixels) {
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        ExpectNear(p, {100, 100, 100, 255}, 1);
    }

    // Two flat halves, left and right, so that chroma subsampling has whole blocks to keep.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool left = x < 16;
            rgb.push_back(left ? 200 : 20);
            rgb.push_back(left ? 50 : 180);
            rgb.push_back(left ? 10 : 90);
        }
    const DecodedJpegGif colour = Jpeg(EncodeJpeg(32, 16, 3, rgb));
    ASSERT_TRUE(colour.ok);
    EXPECT_EQ(colour.width, 32);
    // The two samples, (3, 3) and (28, 8), lie well away from the seam at x = 16, where lossy
    // coding could mix the halves.
    ExpectNear(colour.pixels[32 * 3 + 3], {200, 50, 10, 255}, 3);
    ExpectNear(colour.pixels[32 * 8 + 28], {20, 180, 90, 255}, 3);
}

// Inks become light over the black ink, alpha opaque; Adobe's writers store inks inverted.
TEST(JpegDecode, InkImagesConvertToOpaqueRgb)
{
    // Stored inverted, a value is the light that its ink lets through, so each channel is ink *
    // black / 255: 255 * 200 / 255 = 200, 128 * 200 / 255 = 100 and 0.
    const uint8_t adobeStored[4] = {255, 128, 0, 200}; // no cyan, half magenta, full yellow, 22% black
    const uint8_t plainStored[4] = {0, 127, 255, 55};  // the same inks, not inverted
    // Only black takes light away here, so each channel is 255 * 127 / 255 = 127.
    const uint8_t halfBlack[4] = {255, 255, 255, 127}; // inverted: 50% black only
    const struct {
        const char* what;
        std::vector<uint8_t> blob;
        Rgba expected;
        int tolerance; // YCCK passes through a colour transform
    } cases[] = {
        {"Adobe CMYK", EncodeJpegInk(16, 8, adobeStored, false, true), {200, 100, 0, 255}, 0},
        {"plain CMYK", EncodeJpegInk(16, 8, plainStored, false, false), {200, 100, 0, 255}, 0},
        {"YCCK", EncodeJpegInk(16, 8, adobeStored, true, true), {200, 100, 0, 255}, 2},
        {"50% black", EncodeJpegInk(8, 8, halfBlack, false, true), {127, 127, 127, 255}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedJpegGif d = Jpeg(c.blob);
        ASSERT_TRUE(d.ok);
        for (const Rgba& p : d.pixels)
            ExpectNear(p, c.expected, c.tolerance);
    }
}

TEST(JpegDecode, ATruncatedStreamIsRefusedWithoutReadingPastTheBlob)
{
    // Busy content, so that most of the file is scan data and the cut falls inside it.
    std::vector<uint8_t> samples(64 * 64);
    // Multiplying by a large odd number and keeping the low byte gives neighbours unrelated
    // values, which compress poorly.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>((i * 7919u) >> 3);
    const std::vector<uint8_t> full = EncodeJpeg(64, 64, 1, samples);
    // Decoding the uncut stream first shows that the later refusals come from the cut and not from
    // the picture.
    const DecodedJpegGif whole = Jpeg(full);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.width, 64);
    for (const size_t keep : {full.size() / 2, full.size() * 3 / 4}) {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(keep));
        // A partly decoded picture doesn't count as success: half of the stream and three quarters
        // of it are both refused.
        EXPECT_FALSE(Jpeg(cut).ok) << keep;
    }
}

TEST(JpegDecode, ALibraryErrorBecomesARuntimeErrorAfterCleanUp)
{
    std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x00, 0x00};
    garbage.resize(64, 0x11);
    std::string message;
    try {
        // The result is dropped because the call is expected to throw. If it returned normally,
        // the message would stay empty and the check below would fail.
        Jpeg(garbage);
    } catch (const ZqTQLException& e) {
        message = e.what();
    }
    EXPECT_FALSE(message.empty());
    // Nothing that the failed decode allocated survives it (the leak check sees the rest).
    EXPECT_TRUE(Jpeg(EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 1))).ok);
}

// Red, green, blue and a near-black, three bytes each, so indices 0 to 3 are recognisable in the
// decoded pixels.
const std::vector<uint8_t> kColours = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};

TEST(GifDecode, FirstFrameWithItsTransparentIndex)
{
    // The fields are left, top, width, height, transparent index and the colour indices; -1 stands
    // for no transparent index. The second frame is plain green, so any trace of it would change
    // the expected pixels.
    GifFrame first{0, 0, 4, 2, 3, {0, 1, 2, 3, 3, 2, 1, 0}};
    GifFrame second{0, 0, 4, 2, -1, std::vector<uint8_t>(8, 1)};
    const DecodedJpegGif d = Gif(EncodeGif(4, 2, kColours, {first, second}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 4);
    EXPECT_EQ(d.height, 2);
    // Index 3 loses its alpha but keeps its colour: the pixel is 9, 9, 9, 0 and not all zeros.
    const std::vector<Rgba> expected = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 0},
                                        {9, 9, 9, 0},     {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
    EXPECT_EQ(d.pixels, expected);
}

TEST(GifDecode, AFramesOwnColourTableWinsOverTheGlobalOne)
{
    const std::vector<uint8_t> local = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    GifFrame frame{0, 0, 2, 2, 2, {0, 1, 2, 3}};
    const DecodedJpegGif d = Gif(EncodeGif(2, 2, kColours, {frame}, local));
    ASSERT_TRUE(d.ok);
    // The transparent index refers to the local table too, so index 2 gives 70, 80, 90 with alpha
    // 0.
    const std::vector<Rgba> expected = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 0}, {100, 110, 120, 255}};
    EXPECT_EQ(d.pixels, expected);
}

TEST(GifDecode, AFrameSmallerThanTheScreenSitsAtItsPlace)
{
    GifFrame frame{1, 1, 2, 1, -1, {1, 2}};
    // The global table is empty, so the colours can only come from the frame's own.
    const DecodedJpegGif d = Gif(EncodeGif(4, 3, {}, {frame}, kColours));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 4);
    EXPECT_EQ(d.height, 3);
    for (size_t i = 0; i < d.pixels.size(); ++i) {
        // Left 1 and top 1 on a screen 4 wide put the first pixel at 1 * 4 + 1 = 5 and the second
        // at 6. What the frame doesn't cover is zero in all channels.
        const Rgba expected = i == 5 ? Rgba{0, 255, 0, 255} : i == 6 ? Rgba{0, 0, 255, 255} : Rgba{0, 0, 0, 0};
        EXPECT_EQ(d.pixels[i], expected) << i;
    }
}

TEST(GifDecode, DamagedFilesFail)
{
    // Must exist before the first decode to catch its message; its destructor puts the previous
    // console back when the test ends.
    RecordingConsole console;
    GifFrame frame{0, 0, 4, 2, -1, {0, 1, 2, 3, 3, 2, 1, 0}};
    const std::vector<uint8_t> good = EncodeGif(4, 2, kColours, {frame});
    // The cut keeps the signature, so the file is accepted as a GIF at first and fails later in
    // the stream, which is the case that gets reported.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + 30);
    EXPECT_FALSE(Gif(cut).ok);
    EXPECT_NE(console.text.find("ReadGIF :: a GIF error occured\n"), std::string::npos);
    const std::vector<uint8_t> notGif = {'P', 'N', 'G', '8', '9', 'a'};
    // Without clearing, the message of the first failure would still be here and hide that a wrong
    // signature fails silently.
    console.text.clear();
    EXPECT_FALSE(Gif(notGif).ok);
    EXPECT_EQ(console.text, "");
}

} // namespace
