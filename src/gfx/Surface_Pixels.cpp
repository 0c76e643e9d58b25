// Reading surface pixels back (whole, or a rectangle into a bitmap), uploading them, and writing
// pixels as PNG files into the save area. libpng reports errors by long-jumping back to the
// frame that set the jump, so the writer keeps nothing there that needs a destructor.
#include "gfx/Surface.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/LoadSaveFOpen.h"
#include "data/Save_Area.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/TBitmap.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <string>

namespace {

// Null covers both an id without a record and a record whose texture index finds nothing, so
// callers need one test only.
GR_Texture* SurfaceTexture(int32_t id)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    return surface != nullptr ? TextureGet(surface->texture) : nullptr;
}

// The io pointer is the LoadSaveFile given to png_set_write_fn. With an element size of 1, the
// count passed on is the length in bytes.
void WriteToFile(png_structp png, png_bytep data, size_t length)
{
    LoadSaveFile_Write(static_cast<LoadSaveFile*>(png_get_io_ptr(png)), data, 1, int32_t(length));
}

// Given a null flush callback, libpng can fall back to its own, which treats the io pointer as a C
// FILE; this empty one prevents that.
void FlushNothing(png_structp) {}

// The PNG stream of one save. Each stage sets its own jump so that an error names the stage.
bool WritePNG(LoadSaveFile* file, const uint8_t* pixels, int width, int height, png_bytep* rows)
{
    // Passing the running library's own version string satisfies libpng's check of the caller's
    // version.
    png_structp png = png_create_write_struct(png_get_libpng_ver(nullptr), nullptr, nullptr, nullptr);
    if (png == nullptr) {
        g_pDebugConsole->Printf("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        g_pDebugConsole->Printf("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Volatile because it is a local that changes after setjmp; without it, its value after a long
    // jump could be indeterminate.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png))) {
        g_pDebugConsole->Printf("[write_png_file] Error during init_io\n");
        goto done;
    }
    png_set_write_fn(png, file, WriteToFile, FlushNothing);

    // Setting the jump again replaces the previous target, so from here on errors land in this
    // block. Each must be set before the calls it covers.
    if (setjmp(png_jmpbuf(png))) {
        g_pDebugConsole->Printf("[write_png_file] Error during writing header\n");
        goto done;
    }
    // 8 bits in each of four channels, which matches the 4 bytes per pixel used for the row
    // pointers below.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    if (setjmp(png_jmpbuf(png))) {
        g_pDebugConsole->Printf("[write_png_file] Error during writing bytes");
        goto done;
    }
    // Rows point straight into the caller's pixels without a copy. At width 10, row 2 starts at
    // byte 2 * 10 * 4 = 80. The cast only satisfies libpng's type.
    for (int i = 0; i < height; ++i)
        rows[i] = const_cast<png_bytep>(pixels + size_t(i) * size_t(width) * 4);
    png_write_image(png, rows);

    if (setjmp(png_jmpbuf(png))) {
        g_pDebugConsole->Printf("[write_png_file] Error during end of write");
        goto done;
    }
    png_write_end(png, nullptr);
    ok = true;
// Success and the failed stages meet here, so both PNG structures are destroyed once. The row
// array and the file belong to SurfaceSave.
done:
    png_destroy_write_struct(&png, &info);
    return ok;
}

} // namespace

TBitmap* SurfaceGrabBitmap(int32_t id, int x, int y, int width, int height)
{
    if (!GraphicsHasDevice())
        return nullptr;
    GR_Texture* texture = SurfaceTexture(id);
    if (texture == nullptr || width <= 0 || height <= 0)
        return nullptr;
    // Draws still queued for the surface must reach its texture before it is read.
    FlushVerts();
    // Only a report: the grab carries on. The sums are done in 64 bits because x + width could
    // overflow an int for a large x.
    if (x < 0 || y < 0 || int64_t(x) + width > texture->width || int64_t(y) + height > texture->height)
        g_pDebugConsole->Printf("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                                width, height);
    // The read clips the rectangle to the texture and leaves the pixels outside it 0.
    uint8_t* pixels = GetTextureRegionData(texture, x, y, width, height);
    // A failed read still yields a bitmap of the requested size, filled from this substitute
    // block.
    if (pixels == nullptr)
        pixels = static_cast<uint8_t*>(MM_ALLOC(size_t(width) * size_t(height) * 4, true));
    TBitmap* bitmap = TBitmap_New();
    bitmap->SetFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    // The read gives bytes red, green, blue, alpha; a 32-bit bitmap holds blue, green, red, alpha.
    uint8_t* rows = nullptr;
    int pitch = 0;
    // Source rows are tightly packed, while bitmap rows are spaced by the pitch that Lock returns,
    // so the two offsets are computed separately.
    if (bitmap->Lock(0, &rows, &pitch) != nullptr && pixels != nullptr)
        for (int i = 0; i < height; ++i) {
            const uint8_t* in = pixels + size_t(i) * size_t(width) * 4;
            uint8_t* out = rows + size_t(i) * size_t(pitch);
            for (int x = 0; x < width; ++x, in += 4, out += 4) {
                // Swaps red and blue: input bytes 10, 20, 30, 255 become 30, 20, 10, 255.
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        }
    bitmap->Unlock(0);
    MM_FREE(pixels);
    return bitmap;
}

bool SurfaceSave(const char* name, const uint8_t* pixels, int width, int height)
{
    if (name == nullptr || pixels == nullptr || width <= 0 || height <= 0)
        return false;
    const std::string path = ResolveSavePath(name);
    if (path.empty())
        return false;
    // The name may include folders that do not exist yet, and opening for writing would not create
    // them.
    CreateDirectoryForFile(path.c_str());
    LoadSaveFile* file = LoadSaveFile_Open(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // The row array is allocated here, outside the function that libpng jumps back into, so it is
    // released whichever stage fails.
    png_bytep* rows = static_cast<png_bytep*>(MM_ALLOC(sizeof(png_bytep) * size_t(height), true));
    const bool ok = rows != nullptr && WritePNG(file, pixels, width, height, rows);
    MM_FREE(rows);
    // Close comes first in the condition so that it runs even when the PNG failed; a failed close
    // also makes the save fail.
    return LoadSaveFile_Close(file) && ok;
}

uint8_t* Surface_ReadPixels(int32_t id)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    GR_Texture* texture = SurfaceTexture(id);
    // A texture is found only through a record, so surface cannot be null on the branch that reads
    // its size.
    return texture != nullptr ? GetTextureRegionData(texture, 0, 0, surface->width, surface->height) : nullptr;
}

void Surface_WritePixels(int32_t id, const uint8_t* bytes)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    GR_Texture* texture = SurfaceTexture(id);
    // The byte block must hold the record's full width x height x 4 bytes; an id without a texture
    // is ignored.
    if (texture != nullptr)
        UploadTextureRegion(bytes, texture, 0, 0, surface->width, surface->height);
}
