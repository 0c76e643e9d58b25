// GIF images through giflib: the first frame on its logical screen.
#include "gfx/Image_Decode.h"

#include "core/Memory_Manager.h"
#include "core/Console.h"

#include <gif_lib.h>

#include <cstring>

namespace {

// The read cursor handed to giflib as UserData. It lives on ReadGIF's stack, so the file must be
// closed before that function returns.
struct GifSource
{
    const uint8_t* position;
    const uint8_t* end;
};

// A read is all or nothing: with 3 bytes left, a request for 4 copies nothing and returns 0, which
// giflib takes as a failed read.
int ReadFromBlob(GifFileType* file, GifByteType* out, int length)
{
    GifSource* source = static_cast<GifSource*>(file->UserData);
    if (length < 0 || static_cast<size_t>(length) > static_cast<size_t>(source->end - source->position))
        return 0;
    std::memcpy(out, source->position, static_cast<size_t>(length));
    source->position += length;
    return length;
}

int TransparentIndex(const SavedImage& image)
{
    // Raster indices are 0 to 255, so -1 matches no pixel and the frame stays opaque.
    int transparent = -1;
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        // Bit 0 of the first byte says whether the index in byte 3 counts; the length test keeps
        // Bytes[3] inside the block.
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4 && (block.Bytes[0] & 1))
            transparent = block.Bytes[3];
    }
    return transparent;
}

} // namespace

uint8_t* ReadGIF(const uint8_t* blob, uint32_t size, int* width, int* height)
{
    if (blob == nullptr)
        return nullptr;
    GifSource source{blob, blob + size};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadFromBlob, &error);
    if (file == nullptr)
        return nullptr;
    if (DGifSlurp(file) != GIF_OK || file->ImageCount < 1) {
        DGifCloseFile(file, &error);
        g_pDebugConsole->Printf("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    const SavedImage& image = file->SavedImages[0];
    const int transparent = TransparentIndex(image);
    const int w = file->SWidth;
    const int h = file->SHeight;
    if (w <= 0 || h <= 0 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE) {
        DGifCloseFile(file, &error);
        return nullptr;
    }
    // The loop below writes only pixels the frame covers, so the rest are transparent only because
    // the block starts zeroed.
    uint8_t* pixels = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(w) * h * 4, true));
    if (pixels == nullptr) {
        DGifCloseFile(file, &error);
        return nullptr;
    }
    // The frame's own colour map takes precedence over the screen's. With neither, the picture is
    // still returned, wholly transparent.
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : file->SColorMap;
    if (map != nullptr && image.RasterBits != nullptr) {
        // The frame sits at its own place on the screen; the screen outside it stays transparent,
        // and an index past the colour map leaves its pixel transparent too.
        const GifImageDesc& frame = image.ImageDesc;
        for (int fy = 0; fy < frame.Height; ++fy) {
            const int y = frame.Top + fy;
            if (y < 0 || y >= h)
                continue;
            for (int fx = 0; fx < frame.Width; ++fx) {
                const int x = frame.Left + fx;
                if (x < 0 || x >= w)
                    continue;
                const int index = image.RasterBits[static_cast<size_t>(fy) * frame.Width + fx];
                if (index >= map->ColorCount)
                    continue;
                // On a screen 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
                uint8_t* out = pixels + (static_cast<size_t>(y) * w + x) * 4;
                out[0] = map->Colors[index].Red;
                out[1] = map->Colors[index].Green;
                out[2] = map->Colors[index].Blue;
                out[3] = index == transparent ? 0 : 255;
            }
        }
    }
    // image, map and frame all point into the giflib file, so it can be closed only after the last
    // pixel is copied.
    DGifCloseFile(file, &error);
    *width = w;
    *height = h;
    return pixels;
}
