// PNG pages and images through libpng. libpng reports errors by long-jumping back to the frame
// that set the jump; the functions that set it hold nothing that needs a destructor, and every
// buffer is released on the way out before anything else is reported.
#include "gfx/Image_Decode.h"

#include "core/Memory_Manager.h"
#include "core/Console.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

// How far Texture_ReadPNG shrinks a page, in halvings: 4 halves twice, 3 halves once, and anything
// below 2 leaves the page at full size.
int32_t g_TextureGlobalScale = 1;

namespace {

// The state of one decode. It lies on the heap and starts zero-filled, so after a libpng jump Fail
// can still tell from the pointers which parts exist.
struct PNGDecodeCache
{
    bool failed;
    const uint8_t* blob;
    uint32_t size;
    int width;
    int height;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    uint8_t* pixels;
    png_bytep* rows;
    uint32_t position; // read position in the blob
};

// The single decode slot. While it is filled, Texture_ReadPNG returns its contents whatever blob
// it is given, so the cache must be freed between two images.
PNGDecodeCache* g_pPNGCache = nullptr;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void ReadFromBlob(png_structp png, png_bytep out, size_t length)
{
    PNGDecodeCache* cache = static_cast<PNGDecodeCache*>(png_get_io_ptr(png));
    // The position starts at 8 in a blob of at least 8 bytes and does not pass the size, so the
    // subtraction cannot wrap. png_error does not return; it jumps back into SetUp.
    if (length > cache->size - cache->position) {
        png_error(png, "read past the end of the image");
        return;
    }
    std::memcpy(out, cache->blob + cache->position, length);
    cache->position += static_cast<uint32_t>(length);
}

void DestroyStructures(PNGDecodeCache* cache)
{
    if (cache->png != nullptr)
        png_destroy_read_struct(&cache->png, cache->info != nullptr ? &cache->info : nullptr,
                                cache->endInfo != nullptr ? &cache->endInfo : nullptr);
    cache->png = nullptr;
    cache->info = nullptr;
    cache->endInfo = nullptr;
}

void FreeBuffers(PNGDecodeCache* cache)
{
    MM_FREE(cache->rows);
    MM_FREE(cache->pixels);
    cache->rows = nullptr;
    cache->pixels = nullptr;
}

// Releases everything the cache holds but not the cache itself, which the caller still has to
// free. It returns false so that SetUp can end with it directly.
bool Fail(PNGDecodeCache* cache)
{
    DestroyStructures(cache);
    FreeBuffers(cache);
    cache->failed = true;
    g_pDebugConsole->Printf("ReadPNG :: a PNG error occured\n");
    return false;
}

// Reads the header and asks for 8-bit RGBA rows: grey is widened to RGB, sub-8-bit grey is
// scaled to 8 bits, 16-bit channels keep their high byte, palettes become RGB (their
// transparency becoming alpha), and an opaque alpha byte is added where there is none. The
// transparency chunk of grey and RGB images is not applied.
bool SetUp(PNGDecodeCache* cache, bool readPixels)
{
    // A null blob is stopped here as well, because NewCache gives it size 0 and the comparison is
    // then skipped.
    if (cache->size < 8 || std::memcmp(cache->blob, kSignature, 8) != 0) {
        g_pDebugConsole->Printf("Not a PNG\n");
        return Fail(cache);
    }
    // Passing the library's own version string satisfies its version check. With no error handlers
    // given, libpng falls back on its default, which jumps to the point set below.
    cache->png = png_create_read_struct(png_get_libpng_ver(nullptr), nullptr, nullptr, nullptr);
    if (cache->png == nullptr)
        return Fail(cache);
    cache->info = png_create_info_struct(cache->png);
    cache->endInfo = png_create_info_struct(cache->png);
    if (cache->info == nullptr || cache->endInfo == nullptr)
        return Fail(cache);
    // Errors in the libpng calls below come back here, including those raised by ReadFromBlob. The
    // jump is valid only while this function is running, so the whole decode happens inside it.
    if (setjmp(png_jmpbuf(cache->png)))
        return Fail(cache);
    // The signature has been compared already, so reading starts after it and png_set_sig_bytes
    // tells libpng not to expect those 8 bytes.
    cache->position = 8;
    png_set_read_fn(cache->png, cache, ReadFromBlob);
    png_set_sig_bytes(cache->png, 8);
    // Pages larger than any device texture are refused before their rows are allocated.
    png_set_user_limits(cache->png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    png_read_info(cache->png, cache->info);

    const int depth = png_get_bit_depth(cache->png, cache->info);
    const int type = png_get_color_type(cache->png, cache->info);
    bool paletteAlpha = false;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        paletteAlpha = png_get_tRNS(cache->png, cache->info, &alpha, &count, &colour) != 0 && count > 0;
    }
    // A grey or RGB image's transparency chunk names one see-through colour: it becomes alpha.
    const bool keyAlpha = (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB) &&
                          png_get_valid(cache->png, cache->info, PNG_INFO_tRNS) != 0;
    // Pixels of the key colour become fully transparent and the rest opaque, which supplies the
    // fourth channel.
    if (keyAlpha)
        png_set_tRNS_to_alpha(cache->png);
    if (depth == 16)
        png_set_strip_16(cache->png);
    if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
        png_set_expand_gray_1_2_4_to_8(cache->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(cache->png);
    // Only images that get no alpha from elsewhere are filled, so that each kind ends with four
    // channels.
    if (((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB) && !keyAlpha) ||
        (type == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
        png_set_filler(cache->png, 0xFF, PNG_FILLER_AFTER);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int headerDepth = 0;
    int headerType = 0;
    png_get_IHDR(cache->png, cache->info, &width, &height, &headerDepth, &headerType, nullptr, nullptr, nullptr);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(cache->png);
    png_set_interlace_handling(cache->png);
    // Settles the row layout from the transformations requested above, so they must come before it
    // and png_get_rowbytes after it.
    png_read_update_info(cache->png, cache->info);
    cache->width = static_cast<int>(width);
    cache->height = static_cast<int>(height);
    const size_t rowBytes = png_get_rowbytes(cache->png, cache->info);
    // The row pointers, the halving and the callers' buffer size all rest on four bytes a pixel: a
    // width of 100 must give 400.
    if (rowBytes != static_cast<size_t>(width) * 4)
        return Fail(cache);
    // A size query ends before any pixel memory is allocated; the libpng structures stay in the
    // cache until it is freed.
    if (!readPixels)
        return true;

    if (cache->pixels == nullptr)
        cache->pixels = static_cast<uint8_t*>(MM_ALLOC(rowBytes * height, false));
    cache->rows = static_cast<png_bytep*>(MM_ALLOC(sizeof(png_bytep) * height, false));
    if (cache->pixels == nullptr || cache->rows == nullptr)
        return Fail(cache);
    // The rows lie one after another without padding, so the buffer can be used as one image of
    // width * 4 bytes a row.
    for (png_uint_32 i = 0; i < height; ++i)
        cache->rows[i] = cache->pixels + i * rowBytes;
    png_read_image(cache->png, cache->rows);
    return true;
}

PNGDecodeCache* NewCache(const uint8_t* blob, uint32_t size)
{
    PNGDecodeCache* cache = static_cast<PNGDecodeCache*>(MM_ALLOC(sizeof(PNGDecodeCache), true));
    if (cache != nullptr) {
        cache->blob = blob;
        cache->size = blob != nullptr ? size : 0;
    }
    return cache;
}

bool ReadPNG(PNGDecodeCache* cache)
{
    return SetUp(cache, true);
}

bool ReadPNGInfo(PNGDecodeCache* cache)
{
    return SetUp(cache, false);
}

} // namespace

// Each output pixel is the average of a 2 by 2 block in the source. A source narrower or lower
// than 2 has no such block, and dest is then left untouched.
void HalfTextureRGBA(int destWidth, int destHeight, uint8_t* dest, int sourceWidth, int sourceHeight, const uint8_t* source)
{
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth < 2 || sourceHeight < 2)
        return;
    // Source rows per output row in 16.16 fixed point: 5 rows to 2 give 163840, or 2.5, so output
    // row 1 starts at source row 2.
    const uint32_t stepY = static_cast<uint32_t>((static_cast<uint64_t>(sourceHeight) << 16) / static_cast<uint64_t>(destHeight));
    const uint32_t stepX = static_cast<uint32_t>((static_cast<uint64_t>(sourceWidth) << 16) / static_cast<uint64_t>(destWidth));
    const size_t stride = static_cast<size_t>(sourceWidth) * 4;
    for (int y = 0; y < destHeight; ++y) {
        size_t sy = (static_cast<uint64_t>(y) * stepY) >> 16;
        // Moves the block back when its second row would fall outside the source; the columns are
        // treated the same way below.
        if (sy + 1 >= static_cast<size_t>(sourceHeight))
            sy = static_cast<size_t>(sourceHeight) - 2;
        for (int x = 0; x < destWidth; ++x) {
            size_t sx = (static_cast<uint64_t>(x) * stepX) >> 16;
            if (sx + 1 >= static_cast<size_t>(sourceWidth))
                sx = static_cast<size_t>(sourceWidth) - 2;
            const uint8_t* a = source + sy * stride + sx * 4;
            const uint8_t* b = a + stride;
            uint8_t* out = dest + (static_cast<size_t>(y) * destWidth + x) * 4;
            // Four bytes add up to at most 1020, so the quarter fits in a byte; the fraction is
            // dropped.
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
        }
    }
}

// The pixels returned belong to the cache until Texture_TakePNGCachePixels hands them over.
// Scaling happens only when the image is decoded, so a second call on a filled cache returns the
// reduced size unchanged.
uint8_t* Texture_ReadPNG(const uint8_t* blob, uint32_t size, int* width, int* height, bool allowScaling)
{
    uint32_t factor = allowScaling && g_TextureGlobalScale > 0 ? static_cast<uint32_t>(g_TextureGlobalScale) : 1u;
    if (g_pPNGCache == nullptr) {
        g_pPNGCache = NewCache(blob, size);
        // SetUp has already released the structures and buffers on failure, so only the cache is
        // left to free.
        if (g_pPNGCache == nullptr || !ReadPNG(g_pPNGCache)) {
            MM_FREE(g_pPNGCache);
            g_pPNGCache = nullptr;
            *width = *height = -1;
            return nullptr;
        }
        PNGDecodeCache* cache = g_pPNGCache;
        while (factor >= 2 && cache->width >= 2 && cache->height >= 2) {
            // Shrinking in place works because output pixels are written at or before the position
            // being read, and the later blocks start further on. A factor of 4 takes 64 by 32 to
            // 16 by 8.
            HalfTextureRGBA(cache->width / 2, cache->height / 2, cache->pixels, cache->width, cache->height, cache->pixels);
            cache->width /= 2;
            cache->height /= 2;
            factor /= 2;
        }
    }
    *width = g_pPNGCache->width;
    *height = g_pPNGCache->height;
    return g_pPNGCache->pixels;
}

// Decodes only the header, or uses the size in a filled cache. The cache is released before
// returning in either case, so pixels from an earlier Texture_ReadPNG must be taken first.
bool Texture_GetPNGSize(const uint8_t* blob, uint32_t size, int* width, int* height)
{
    bool ok = true;
    if (g_pPNGCache == nullptr) {
        g_pPNGCache = NewCache(blob, size);
        ok = g_pPNGCache != nullptr && ReadPNGInfo(g_pPNGCache);
    }
    if (ok) {
        *width = g_pPNGCache->width;
        *height = g_pPNGCache->height;
    } else {
        *width = *height = -1;
    }
    if (g_pPNGCache != nullptr && !ok) {
        MM_FREE(g_pPNGCache);
        g_pPNGCache = nullptr;
    }
    Texture_FreePNGCache();
    return ok;
}

int Texture_FreePNGCache()
{
    if (g_pPNGCache == nullptr)
        return 0;
    DestroyStructures(g_pPNGCache);
    FreeBuffers(g_pPNGCache);
    MM_FREE(g_pPNGCache);
    g_pPNGCache = nullptr;
    return 0;
}

// Passes ownership of the pixels to the caller. Clearing the field keeps Texture_FreePNGCache from
// freeing them; that call is still needed for the rest of the cache.
uint8_t* Texture_TakePNGCachePixels()
{
    if (g_pPNGCache == nullptr)
        return nullptr;
    uint8_t* pixels = g_pPNGCache->pixels;
    g_pPNGCache->pixels = nullptr;
    return pixels;
}
