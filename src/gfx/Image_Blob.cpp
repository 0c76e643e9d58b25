// The device textures' view of the decoders: a page blob's size from its header, and its pixels.
#include "gfx/Image_Blob.h"

#include "core/Message_Box.h"
#include "gfx/Image_Decode.h"

#include <cstring>

namespace {

bool IsPngBlob(const uint8_t* blob, uint32_t size)
{
    return blob != nullptr && size >= 4 && blob[0] == 0x89 && blob[1] == 'P' && blob[2] == 'N' && blob[3] == 'G';
}

bool IsQoifBlob(const uint8_t* blob, uint32_t size)
{
    return blob != nullptr && size >= 4 && (std::memcmp(blob, "fioq", 4) == 0 || std::memcmp(blob, "2zoq", 4) == 0);
}

} // namespace

bool ImageHeaderSize(const uint8_t* blob, uint32_t size, int32_t* width, int32_t* height)
{
    if (IsPngBlob(blob, size))
        return Texture_GetPNGSize(blob, size, width, height);
    if (IsQoifBlob(blob, size)) {
        // Locals take the size first, so a failed read leaves the caller's two values as they
        // were, whereas an unknown signature sets both to -1.
        int w = 0;
        int h = 0;
        if (!Texture_GetQoifSize(blob, size, &w, &h))
            return false;
        *width = w;
        *height = h;
        return true;
    }
    *width = *height = -1;
    return false;
}

uint8_t* ImageDecode(const uint8_t* blob, uint32_t size, bool allowScaling, int32_t* width, int32_t* height)
{
    int w = -1;
    int h = -1;
    // While this stays null the caller gets -1 for both sides, even if a decoder had set w and h
    // before it failed.
    uint8_t* pixels = nullptr;
    if (IsPngBlob(blob, size)) {
        if (Texture_ReadPNG(blob, size, &w, &h, allowScaling) != nullptr)
            pixels = Texture_TakePNGCachePixels();
        // The pixels belong to the cache until Texture_TakePNGCachePixels hands them over, so the
        // take has to come before this call. A failed read comes through here as well.
        Texture_FreePNGCache();
    } else if (IsQoifBlob(blob, size)) {
        pixels = Texture_DecodeQoif(blob, size, &w, &h);
    }
    *width = pixels != nullptr ? w : -1;
    *height = pixels != nullptr ? h : -1;
    return pixels;
}
