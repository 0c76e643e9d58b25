// Animated GIF files through giflib: the GIF table, frames on the fixed or a quantised palette,
// and the whole file spewed into the GIF's output buffer.
#include "gfx/GIF_Writer.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Table.h"
#include "gfx/GIF_Quantiser.h"
#include "gfx/Surface.h"
#include "vm/RuntimeError.h"

#include <gif_lib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kOutputBufferSize = 16384;
constexpr int kFixedPaletteSampleFactor = 0;
// Below this many pixels the quantiser's sampling steps would walk a picture smaller than them.
constexpr int64_t kQuantiseMinimumPixels = 503;
// A GIF's logical screen is measured in 16-bit words.
constexpr int32_t kLargestSide = 65535;

GifFileType** s_gifs = nullptr;
int32_t s_slotCount = 0;
// Set by the write callback when a block could not be appended, for the spew in progress.
bool s_writeFailed = false;

struct MemoryFree
{
    void operator()(void* p) const { MM_FREE(p); }
};
template <typename T>
using MemoryBlock = std::unique_ptr<T, MemoryFree>;

int32_t BufferOf(const GifFileType* file)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(file->UserData));
}

// giflib's output: every block is appended at the buffer's position. It runs inside giflib, so
// it must not raise: a buffer the game has deleted, or one that cannot grow, fails the write.
int AppendToBuffer(GifFileType* file, const GifByteType* bytes, int length)
{
    IBuffer* buffer = Buffer_Get(BufferOf(file));
    if (buffer == nullptr || buffer->WriteRaw(eBuffer_U8, bytes, length) != 0) {
        s_writeFailed = true;
        return 0;
    }
    return length;
}

GifFileType* GifOf(int32_t gif)
{
    return gif >= 0 && gif < s_slotCount ? s_gifs[gif] : nullptr;
}

// The first empty slot; the table doubles (from 1) when none is empty. -1 when it cannot grow.
int32_t FreeSlot()
{
    for (int32_t i = 0; i < s_slotCount; ++i)
        if (s_gifs[i] == nullptr)
            return i;
    const int32_t grown = s_slotCount == 0 ? 1 : s_slotCount * 2;
    void* table = MM_REALLOC(s_gifs, sizeof(GifFileType*) * static_cast<size_t>(grown));
    if (table == nullptr)
        return -1;
    s_gifs = static_cast<GifFileType**>(table);
    for (int32_t i = s_slotCount; i < grown; ++i)
        s_gifs[i] = nullptr;
    const int32_t first = s_slotCount;
    s_slotCount = grown;
    return first;
}

// 256 entries: red and green levels floor((v + 0.5) x 255 / 8), blue floor((v + 0.5) x 255 / 4).
ColorMapObject* MakeFixedPalette()
{
    GifColorType colours[256];
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b) {
                GifColorType& c = colours[r * 32 + g * 4 + b];
                c.Red = static_cast<GifByteType>((2 * r + 1) * 255 / 16);
                c.Green = static_cast<GifByteType>((2 * g + 1) * 255 / 16);
                c.Blue = static_cast<GifByteType>((2 * b + 1) * 255 / 8);
            }
    return GifMakeMapObject(256, colours);
}

// The loop block (repeat forever) and the frame's graphics control block, in the order every
// frame carries them.
bool AddFrameBlocks(SavedImage* frame, int delay)
{
    static const GifByteType kLoop[3] = {1, 0, 0};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    const size_t controlLength = EGifGCBToExtension(&control, controlBytes);
    return GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                                reinterpret_cast<unsigned char*>(const_cast<char*>("NETSCAPE2.0"))) == GIF_OK &&
           GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                                const_cast<GifByteType*>(kLoop)) == GIF_OK &&
           GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                                static_cast<unsigned int>(controlLength), controlBytes) == GIF_OK;
}

// Frame pixel (i, j) shows source pixel (x + i, y + j) where the source covers it: put is called
// with the frame pixel's offset and the source pixel's byte offset for each covered pixel.
template <typename Put>
void ForCoveredPixels(int frameWidth, int frameHeight, int width, int height, int x, int y, Put put)
{
    for (int j = 0; j < frameHeight; ++j) {
        const int64_t sy = int64_t{y} + j;
        if (sy < 0 || sy >= height)
            continue;
        for (int i = 0; i < frameWidth; ++i) {
            const int64_t sx = int64_t{x} + i;
            if (sx < 0 || sx >= width)
                continue;
            put(static_cast<size_t>(j) * static_cast<size_t>(frameWidth) + static_cast<size_t>(i),
                static_cast<size_t>(sy * width + sx) * 4);
        }
    }
}

// Frees a GIF whose frames and global map giflib leaves to us (it writes from copies).
void FreeFrames(SavedImage* frames, int count)
{
    for (int i = 0; i < count; ++i) {
        GifFreeMapObject(frames[i].ImageDesc.ColorMap);
        free(frames[i].RasterBits);
        GifFreeExtensions(&frames[i].ExtensionBlockCount, &frames[i].ExtensionBlocks);
    }
    free(frames);
}

} // namespace

uint8_t Gif_FixedIndex(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint8_t>((red >> 5) * 32 + (green >> 5) * 4 + (blue >> 6));
}

int32_t Gif_Open(int32_t width, int32_t height, const uint32_t* backgroundColour)
{
    const int32_t slot = FreeSlot();
    if (slot < 0)
        return -1;
    const int32_t buffer = Buffer_Create(kOutputBufferSize, eBuffer_Grow, 1);
    if (buffer < 0)
        return -1;
    int error = 0;
    GifFileType* file = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), AppendToBuffer, &error);
    ColorMapObject* palette = file != nullptr ? MakeFixedPalette() : nullptr;
    if (palette == nullptr) {
        if (file != nullptr)
            EGifCloseFile(file, &error);
        Buffer_Delete(buffer);
        return -1;
    }
    file->SWidth = width;
    file->SHeight = height;
    file->SColorResolution = 8;
    file->SBackGroundColor = 0;
    if (backgroundColour != nullptr) {
        const uint32_t c = *backgroundColour;
        file->SBackGroundColor = Gif_FixedIndex(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
    }
    file->SColorMap = palette;
    file->ExtensionBlockCount = 0;
    file->ExtensionBlocks = nullptr;
    s_gifs[slot] = file;
    return slot;
}

bool Gif_IsOpen(int32_t gif)
{
    return GifOf(gif) != nullptr;
}

int Gif_AddPixels(int32_t gif, const uint8_t* pixels, int width, int height, int x, int y, int delay,
                  int sampleFactor)
{
    GifFileType* file = GifOf(gif);
    if (file == nullptr)
        return -1;
    const int frameWidth = file->SWidth, frameHeight = file->SHeight;
    // Sizes come from scripts: the raster's size is worked out in 64 bits, and a GIF that cannot
    // hold the size, or a raster that cannot be had, adds nothing.
    if (frameWidth < 1 || frameHeight < 1 || frameWidth > kLargestSide || frameHeight > kLargestSide)
        return -1;
    const int64_t area = int64_t{frameWidth} * frameHeight;
    MemoryBlock<GifByteType> raster(static_cast<GifByteType*>(MM_ALLOC(static_cast<size_t>(area), false)));
    if (raster == nullptr)
        return -1;
    std::memset(raster.get(), file->SBackGroundColor, static_cast<size_t>(area));
    if (pixels == nullptr || width < 1 || height < 1)
        return 0;

    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> quantisedMap(nullptr, GifFreeMapObject);
    if (sampleFactor == kFixedPaletteSampleFactor) {
        ForCoveredPixels(frameWidth, frameHeight, width, height, x, y, [&](size_t at, size_t from) {
            raster.get()[at] = Gif_FixedIndex(pixels[from], pixels[from + 1], pixels[from + 2]);
        });
    } else {
        // The frame is quantised as a whole: pixels the source does not cover count as black.
        MemoryBlock<uint8_t> frame(static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(area) * 4, true)));
        if (frame == nullptr)
            return -1;
        ForCoveredPixels(frameWidth, frameHeight, width, height, x, y,
                         [&](size_t at, size_t from) { std::memcpy(frame.get() + at * 4, pixels + from, 4); });
        if (area < kQuantiseMinimumPixels) {
            RuntimeError("Gif too small");
            return 0;
        }
        const auto quantiser = std::make_unique<GifQuantiser>(frame.get(), area, sampleFactor);
        GifColorType colours[GifQuantiser::kColours];
        for (int k = 0; k < GifQuantiser::kColours; ++k)
            colours[k] = GifColorType{quantiser->Red(k), quantiser->Green(k), quantiser->Blue(k)};
        quantisedMap.reset(GifMakeMapObject(GifQuantiser::kColours, colours));
        if (quantisedMap == nullptr)
            return -1;
        for (int64_t i = 0; i < area; ++i) {
            const uint8_t* p = frame.get() + i * 4;
            raster.get()[i] = static_cast<GifByteType>(quantiser->Search(p[0], p[1], p[2]));
        }
    }

    // The temporary record carries no extension blocks: giflib's copy would share their bytes.
    SavedImage record{};
    record.ImageDesc.Left = 0;
    record.ImageDesc.Top = 0;
    record.ImageDesc.Width = frameWidth;
    record.ImageDesc.Height = frameHeight;
    record.ImageDesc.Interlace = false;
    record.ImageDesc.ColorMap = quantisedMap != nullptr ? quantisedMap.get() : file->SColorMap;
    record.RasterBits = raster.get();
    SavedImage* added = GifMakeSavedImage(file, &record);
    if (added == nullptr || !AddFrameBlocks(added, delay))
        return -1;
    return 0;
}

int Gif_AddSurface(int32_t gif, int32_t surface, int x, int y, int delay, int sampleFactor)
{
    if (GifOf(gif) == nullptr || !SurfaceExists(surface))
        return -1;
    const SurfaceEntry* entry = SurfaceGet(surface);
    MemoryBlock<uint8_t> pixels(Surface_ReadPixels(surface));
    return Gif_AddPixels(gif, pixels.get(), entry->width, entry->height, x, y, delay, sampleFactor);
}

int32_t Gif_Finish(int32_t gif, bool* written)
{
    GifFileType* file = GifOf(gif);
    if (file == nullptr)
        return -1;
    s_gifs[gif] = nullptr;
    const int32_t buffer = BufferOf(file);
    // giflib writes from copies of the frames and the global map and frees only its copies.
    SavedImage* frames = file->SavedImages;
    const int frameCount = file->ImageCount;
    ColorMapObject* palette = file->SColorMap;
    s_writeFailed = false;
    if (EGifSpew(file) != GIF_OK) {
        // Spewing stopped before closing: close here, keeping our own map from being freed twice.
        s_writeFailed = true;
        if (file->SColorMap == palette)
            file->SColorMap = nullptr;
        int error = 0;
        EGifCloseFile(file, &error);
    }
    FreeFrames(frames, frameCount);
    GifFreeMapObject(palette);
    *written = !s_writeFailed;
    return buffer;
}

void Gif_FreeAll()
{
    for (int32_t gif = 0; gif < s_slotCount; ++gif) {
        GifFileType* file = s_gifs[gif];
        if (file == nullptr)
            continue;
        Buffer_Delete(BufferOf(file));
        // Closing writes the trailer: with no buffer to take it, it is dropped.
        file->UserData = reinterpret_cast<void*>(intptr_t{-1});
        SavedImage* frames = file->SavedImages;
        const int frameCount = file->ImageCount;
        int error = 0;
        EGifCloseFile(file, &error);
        FreeFrames(frames, frameCount);
    }
    MM_FREE(s_gifs);
    s_gifs = nullptr;
    s_slotCount = 0;
}
