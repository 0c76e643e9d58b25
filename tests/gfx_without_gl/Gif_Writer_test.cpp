// The animated GIF writer: frames from pixel blocks, written into the GIF's output buffer and
// read back by giflib's own decoder.
#include "data/Buffer_Table.h"
#include "gfx/GIF_Writer.h"
#include "vm/RuntimeError.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A source picture in the layout Gif_AddPixels is given: four bytes a pixel, red first, rows
// without padding.
struct Pixels
{
    int width, height;
    std::vector<uint8_t> bytes;

    Pixels(int w, int h, uint32_t rgb) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4)
    {
        for (int i = 0; i < w * h; ++i)
            Set(i % w, i / w, rgb);
    }
    // Takes 0xRRGGBB and splits it into bytes. There is no range check, so x and y must lie inside
    // the picture.
    void Set(int x, int y, uint32_t rgb)
    {
        uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = rgb >> 16;
        p[1] = (rgb >> 8) & 0xff;
        p[2] = rgb & 0xff;
        p[3] = 0x80; // ignored
    }
};

// These have red in the high byte, as Pixels::Set and DecodedGif::Colour do. The background passed
// to Gif_Open has red in the low byte, so there 0x0000ff means red, not blue.
constexpr uint32_t kRed = 0xff0000, kBlue = 0x0000ff;

// A GIF as giflib reads it back from a buffer.
class DecodedGif
{
public:
    // Copies the buffer's used bytes, then decodes the whole stream at once, so the buffer isn't
    // needed afterwards. A constructor can't use the ASSERT macros, so a failure is only recorded
    // and m_file stays null; tests check the pointer before they use it.
    explicit DecodedGif(int32_t buffer)
    {
        IBuffer* b = Buffer_Get(buffer);
        EXPECT_NE(b, nullptr);
        if (b == nullptr)
            return;
        m_bytes.assign(b->m_pData, b->m_pData + b->m_UsedSize);
        int error = 0;
        // giflib already reads the signature through Read during this call, so m_bytes must be
        // filled first. It also keeps the address of this object, which therefore must not be
        // copied or moved while the file is open.
        m_file = DGifOpen(this, Read, &error);
        EXPECT_NE(m_file, nullptr) << error;
        if (m_file != nullptr) {
            EXPECT_EQ(DGifSlurp(m_file), GIF_OK) << m_file->Error;
        }
    }
    ~DecodedGif()
    {
        int error = 0;
        if (m_file != nullptr)
            DGifCloseFile(m_file, &error);
    }
    // Null when the GIF could not be opened, which is why tests call it by name for the null check
    // before writing d->.
    const GifFileType* operator->() const { return m_file; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    // Frame f's pixel through its own colour map, as 0xRRGGBB.
    uint32_t Colour(int f, int x, int y) const
    {
        const SavedImage& image = m_file->SavedImages[f];
        // A frame's local colour map takes precedence over the file's global one. Quantised frames
        // bring a local map, while fixed-palette frames rely on the global map.
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : m_file->SColorMap;
        const GifColorType& c = map->Colors[Index(f, x, y)];
        return uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
    }
    int Index(int f, int x, int y) const
    {
        const SavedImage& image = m_file->SavedImages[f];
        // The raster is row-major over the frame's own width, which can differ from the screen's.
        // The coordinates are not checked.
        return image.RasterBits[y * image.ImageDesc.Width + x];
    }

private:
    // giflib's input callback, which finds its object through UserData. It hands over what is left
    // when more is asked for, for example 4 bytes for a request of 10, and giflib takes the short
    // count as a failed read.
    static int Read(GifFileType* file, GifByteType* out, int length)
    {
        DecodedGif* self = static_cast<DecodedGif*>(file->UserData);
        const size_t n = std::min(static_cast<size_t>(length), self->m_bytes.size() - self->m_read);
        std::memcpy(out, self->m_bytes.data() + self->m_read, n);
        self->m_read += n;
        return static_cast<int>(n);
    }

    std::vector<uint8_t> m_bytes;
    size_t m_read = 0;
    GifFileType* m_file = nullptr;
};

// Finishes the GIF, which must write, and leaves its buffer to the caller.
int32_t Finish(int32_t gif)
{
    // Starts false so that the check below passes only if Gif_Finish sets it.
    bool written = false;
    const int32_t buffer = Gif_Finish(gif, &written);
    EXPECT_GE(buffer, 0);
    EXPECT_TRUE(written);
    return buffer;
}

// The largest difference in one channel, not a sum: 0x20c040 against 0x24be40 differs by 4, 2 and
// 0 and gives 4. The casts to int come before the subtraction, which would otherwise wrap for a
// smaller first value.
int ChannelDistance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return most;
}

TEST(GifWriter, FixedPaletteFramesCarryTheLoopAndTheirDelays)
{
    const int32_t gif = Gif_Open(32, 32, nullptr);
    ASSERT_GE(gif, 0);
    const Pixels red(32, 32, kRed);
    // The last two arguments are the delay and the sample factor; a factor of 0 selects the fixed
    // palette instead of quantising.
    EXPECT_EQ(Gif_AddPixels(gif, red.bytes.data(), 32, 32, 0, 0, 7, 0), 0);
    EXPECT_EQ(Gif_AddPixels(gif, red.bytes.data(), 32, 32, 0, 0, 300, 0), 0);
    const int32_t buffer = Finish(gif);
    {
        const DecodedGif d(buffer);
        ASSERT_NE(d.operator->(), nullptr);
        EXPECT_EQ(std::string(d.Bytes().begin(), d.Bytes().begin() + 6), "GIF89a");
        EXPECT_EQ(d->SWidth, 32);
        EXPECT_EQ(d->SBackGroundColor, 0);
        ASSERT_NE(d->SColorMap, nullptr);
        ASSERT_EQ(d->SColorMap->ColorCount, 256);
        const GifColorType* map = d->SColorMap->Colors;
        // Index 224 is 7 * 32: the top three bits of red, then three of green, then two of blue.
        // The palette can't hold pure red, so the nearest entry still has a little green and blue.
        EXPECT_EQ(map[224].Red, 239);
        EXPECT_EQ(map[224].Green, 15);
        EXPECT_EQ(map[224].Blue, 31);
        // Each level sits near the middle of its band: 15 + 32 * v for the eight red and green
        // levels, 31 + 64 * v for the four blue ones.
        const int levels8[8] = {15, 47, 79, 111, 143, 175, 207, 239}, levels4[4] = {31, 95, 159, 223};
        for (int v = 0; v < 8; ++v) {
            EXPECT_EQ(map[v * 32].Red, levels8[v]);
            EXPECT_EQ(map[v * 4].Green, levels8[v]);
        }
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(map[v].Blue, levels4[v]);

        ASSERT_EQ(d->ImageCount, 2);
        const int delays[2] = {7, 300};
        for (int f = 0; f < 2; ++f) {
            const SavedImage& image = d->SavedImages[f];
            EXPECT_EQ(image.ImageDesc.Width, 32);
            EXPECT_EQ(image.ImageDesc.Height, 32);
            EXPECT_EQ(d.Index(f, 0, 0), 224);
            EXPECT_EQ(d.Index(f, 31, 31), 224);
            // Both frames carry the loop extension, its data block and their own graphics control
            // block, in this order, so the indices below are fixed.
            ASSERT_EQ(image.ExtensionBlockCount, 3);
            const ExtensionBlock* blocks = image.ExtensionBlocks;
            EXPECT_EQ(blocks[0].Function, APPLICATION_EXT_FUNC_CODE);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(blocks[0].Bytes), blocks[0].ByteCount), "NETSCAPE2.0");
            EXPECT_EQ(blocks[1].Function, CONTINUE_EXT_FUNC_CODE);
            // The sub-block id 1 is followed by a 16-bit loop count, low byte first; a count of 0
            // repeats without end.
            EXPECT_EQ(std::vector<int>(blocks[1].Bytes, blocks[1].Bytes + blocks[1].ByteCount),
                      (std::vector<int>{1, 0, 0}));
            EXPECT_EQ(blocks[2].Function, GRAPHICS_EXT_FUNC_CODE);
            // The delay is stored low byte first, so 300 becomes 44 and 1 while 7 becomes 7 and 0.
            // The flags byte is 0, so the transparent index 255 in the last byte is not in force.
            EXPECT_EQ(std::vector<int>(blocks[2].Bytes, blocks[2].Bytes + blocks[2].ByteCount),
                      (std::vector<int>{0, delays[f] & 0xff, delays[f] >> 8, 255}));
        }
    }
    Buffer_Delete(buffer);
}

TEST(GifWriter, TheBackgroundIndexIsTheColoursFixedIndex)
{
    const struct {
        uint32_t colour; // 0xBBGGRR
        // The index is (red >> 5) * 32 + (green >> 5) * 4 + (blue >> 6). For 0x808080 that is 4 *
        // 32 + 4 * 4 + 2 = 146.
        int index;
    } cases[] = {{0x0000ff, 224}, {0x00ff00, 28}, {0xff0000, 3}, {0x808080, 4 * 32 + 4 * 4 + 2}};
    for (const auto& c : cases) {
        const int32_t gif = Gif_Open(100, 100, &c.colour);
        ASSERT_GE(gif, 0);
        // Null pixels count as success and return 0, yet the frame count of 1 checked below shows
        // that nothing was added.
        EXPECT_EQ(Gif_AddPixels(gif, nullptr, 0, 0, 0, 0, 0, 0), 0) << "an unread surface adds no frame";
        const Pixels black(1, 1, 0);
        // The offset (1, 0) makes the GIF's pixel (0, 0) look up the source's (1, 0), outside the
        // 1 x 1 picture. It must therefore show the background, although the only source pixel is
        // black.
        EXPECT_EQ(Gif_AddPixels(gif, black.bytes.data(), 1, 1, 1, 0, 0, 0), 0);
        const int32_t buffer = Finish(gif);
        {
            const DecodedGif d(buffer);
            EXPECT_EQ(d->SBackGroundColor, c.index) << std::hex << c.colour;
            ASSERT_EQ(d->ImageCount, 1);
            EXPECT_EQ(d.Index(0, 0, 0), c.index);
        }
        Buffer_Delete(buffer);
    }
}

TEST(GifWriter, PixelsTheSourceDoesNotCoverKeepTheBackgroundOrAreBlack)
{
    const uint32_t background = 0x0000ff; // red
    const Pixels blue(4, 4, kBlue);
    const int32_t gif = Gif_Open(24, 24, &background);
    // Offset (-2, -1): the GIF's pixel (i, j) shows the source's (i - 2, j - 1).
    EXPECT_EQ(Gif_AddPixels(gif, blue.bytes.data(), 4, 4, -2, -1, 0, 0), 0);
    // The same picture with sample factor 1 is quantised. This frame has colours of its own, and
    // uncovered pixels turn black instead of taking the background.
    EXPECT_EQ(Gif_AddPixels(gif, blue.bytes.data(), 4, 4, -2, -1, 0, 1), 0);
    const int32_t buffer = Finish(gif);
    {
        const DecodedGif d(buffer);
        ASSERT_EQ(d->ImageCount, 2);
        // The source's corners (0, 0) and (3, 3) land on (2, 1) and (5, 4); 3 is the fixed index
        // of pure blue.
        EXPECT_EQ(d.Index(0, 2, 1), 3);
        EXPECT_EQ(d.Index(0, 5, 4), 3);
        // Several of these points lie just outside the covered square: (6, 1) would need source
        // column 4, (2, 5) source row 4 and (2, 0) source row -1.
        for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {6, 1}, {2, 5}, {2, 0}, {23, 23}})
            EXPECT_EQ(d.Index(0, x, y), 224) << x << "," << y;
        // Quantising approximates colours, so a channel may be off by up to 8; the fixed-palette
        // frame above can be compared by exact index.
        EXPECT_LE(ChannelDistance(d.Colour(1, 3, 2), kBlue), 8);
        EXPECT_LE(ChannelDistance(d.Colour(1, 10, 10), 0x000000), 8);
    }
    Buffer_Delete(buffer);
}

TEST(GifWriter, AQuantisedFrameKeepsBothColoursOfATwoColourPicture)
{
    Pixels picture(40, 30, kRed);
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            picture.Set(x, y, 0x20c040);
    // The 1200 pixels give about 1200, 120 and 40 samples at these factors. Even the sparsest
    // sampling must keep both colours.
    for (const int sampleFactor : {1, 10, 30}) {
        const int32_t gif = Gif_Open(40, 30, nullptr);
        EXPECT_EQ(Gif_AddPixels(gif, picture.bytes.data(), 40, 30, 0, 0, 4, sampleFactor), 0);
        const int32_t buffer = Finish(gif);
        {
            const DecodedGif d(buffer);
            ASSERT_EQ(d->ImageCount, 1);
            ASSERT_NE(d->SavedImages[0].ImageDesc.ColorMap, nullptr);
            // The steps reach both halves and pass close to the seam at x = 20, where 18 must
            // still be red and 21 already green.
            for (int y = 0; y < 30; y += 7)
                for (int x = 0; x < 40; x += 3)
                    EXPECT_LE(ChannelDistance(d.Colour(0, x, y), x < 20 ? kRed : 0x20c040), 8)
                        << sampleFactor << " at " << x << "," << y;
        }
        Buffer_Delete(buffer);
    }
}

TEST(GifWriter, SmallQuantisedFramesAndSizesFromScripts)
{
    const Pixels red(20, 20, kRed);
    // 20 x 20 is too small to quantise; the fixed palette takes it.
    int32_t gif = Gif_Open(20, 20, nullptr);
    std::string message;
    // The refusal comes as an exception, not as a return value. It leaves the GIF open and without
    // a partial frame: the next call on the same handle succeeds, and exactly one image is
    // decoded.
    try {
        Gif_AddPixels(gif, red.bytes.data(), 20, 20, 0, 0, 0, 10);
    } catch (const ZqTQLException& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Gif too small");
    EXPECT_EQ(Gif_AddPixels(gif, red.bytes.data(), 20, 20, 0, 0, 0, 0), 0);
    int32_t buffer = Finish(gif);
    {
        const DecodedGif d(buffer);
        EXPECT_EQ(d->ImageCount, 1);
    }
    Buffer_Delete(buffer);

    // 600 pixels sampled one in ten: 60 samples, fewer than the 100 learning cycles.
    const Pixels wide(30, 20, 0x336699);
    gif = Gif_Open(30, 20, nullptr);
    EXPECT_EQ(Gif_AddPixels(gif, wide.bytes.data(), 30, 20, 0, 0, 0, 10), 0);
    buffer = Finish(gif);
    {
        const DecodedGif d(buffer);
        ASSERT_EQ(d->ImageCount, 1);
        // With so few samples the learning must still settle on the picture's single colour.
        EXPECT_LE(ChannelDistance(d.Colour(0, 5, 5), 0x336699), 8);
    }
    Buffer_Delete(buffer);

    // Sizes a frame raster cannot have add nothing.
    for (const auto& [w, h] : {std::pair{0, 10}, {10, -1}, {70000, 2}, {65535, 65535 + 1}}) {
        // GIF sizes are 16-bit, so 70000 and 65536 can't be stored, and zero or negative sizes
        // have no raster. Opening still succeeds; the frame is what gets refused, with -1.
        gif = Gif_Open(w, h, nullptr);
        EXPECT_EQ(Gif_AddPixels(gif, red.bytes.data(), 20, 20, 0, 0, 0, 0), -1) << w << "x" << h;
        // A GIF without frames still finishes as written and yields a buffer, which must be
        // deleted like the others.
        Buffer_Delete(Finish(gif));
    }
}

TEST(GifWriter, SlotsAreReusedAndTheBufferIsTheOneOpenMade)
{
    int32_t capacity = 0;
    // Other buffers may already be in use, so the checks below compare with this count and not
    // with zero.
    const int32_t buffersBefore = Buffer_CountInUse(&capacity);
    const int32_t first = Gif_Open(8, 8, nullptr);
    const int32_t second = Gif_Open(8, 8, nullptr);
    // The output buffer is made when the GIF is opened, before there is a frame.
    EXPECT_EQ(Buffer_CountInUse(&capacity), buffersBefore + 2);
    EXPECT_NE(first, second);
    const int32_t firstBuffer = Finish(first);
    EXPECT_FALSE(Gif_IsOpen(first));
    EXPECT_EQ(Buffer_CountInUse(&capacity), buffersBefore + 2) << "the finished GIF's buffer stays";
    const int32_t third = Gif_Open(8, 8, nullptr);
    // Finishing frees the GIF's slot at once, even though its buffer is still held, and the next
    // open takes that slot. A stale handle can therefore come to name a different GIF.
    EXPECT_EQ(third, first);
    Buffer_Delete(firstBuffer);
    Buffer_Delete(Finish(second));
    Buffer_Delete(Finish(third));
    EXPECT_EQ(Buffer_CountInUse(&capacity), buffersBefore);

    const Pixels red(8, 8, kRed);
    bool written = true;
    // A negative handle, one that was finished and one that was never opened are all refused with
    // -1 by the three calls.
    for (const int32_t bad : {-1, first, 1000}) {
        EXPECT_EQ(Gif_AddPixels(bad, red.bytes.data(), 8, 8, 0, 0, 0, 0), -1) << bad;
        EXPECT_EQ(Gif_AddSurface(bad, 0, 0, 0, 0, 0), -1) << bad;
        EXPECT_EQ(Gif_Finish(bad, &written), -1) << bad;
    }
}

TEST(GifWriter, AGifWhoseBufferTheGameDeletedIsNotWritten)
{
    // The GIF's output buffer takes the first free slot of the buffer table.
    const int32_t probe = Buffer_Create(1, eBuffer_Fixed, 1);
    // Creating and deleting a buffer reveals which slot is free next, so probe is also the index
    // of the buffer that Gif_Open makes below.
    Buffer_Delete(probe);
    const int32_t gif = Gif_Open(8, 8, nullptr);
    const Pixels red(8, 8, kRed);
    EXPECT_EQ(Gif_AddPixels(gif, red.bytes.data(), 8, 8, 0, 0, 0, 0), 0);
    Buffer_Delete(probe);
    // Starts true, so the check below passes only if Gif_Finish clears it.
    bool written = true;
    // The index is returned even though its buffer is gone, so a caller must look at the flag and
    // not just at the result. The GIF is closed all the same.
    EXPECT_EQ(Gif_Finish(gif, &written), probe);
    EXPECT_FALSE(written);
    EXPECT_FALSE(Gif_IsOpen(gif));
}

} // namespace
