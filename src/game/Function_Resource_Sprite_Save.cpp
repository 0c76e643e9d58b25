// Sprite frames written as PNG files into the save area: one frame, or every frame side by side.
// Only sprites that hold their frames as bitmaps (made or duplicated at run time) can be saved.
#include "game/Function_Resource_Routines.h"

#include "core/Console.h"
#include "gfx/Surface.h"
#include "gfx/TBitmap.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Copies the part of a 32-bit bitmap (blue, green, red, alpha) that fits into the area of width
// x height at out, a row being stride pixels apart, as the red, green, blue, alpha bytes the PNG
// writer takes. A bitmap of another size than the area never reads or writes past either.
void CopyAsRGBA(TBitmap& bitmap, uint8_t* out, int width, int height, size_t stride)
{
    int pitch = 0;
    const uint8_t* rows = bitmap.Lock(0, nullptr, &pitch);
    if (rows == nullptr)
        return;
    const int w = std::min(width, bitmap.GetWidth()), h = std::min(height, bitmap.GetHeight());
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = rows + size_t(y) * size_t(pitch);
        uint8_t* to = out + size_t(y) * stride * 4;
        for (int x = 0; x < w; ++x, in += 4, to += 4) {
            to[0] = in[2];
            to[1] = in[1];
            to[2] = in[0];
            to[3] = in[3];
        }
    }
}

RESOURCE_ROUTINE(F_SpriteSave)
{
    const CSprite* sprite = Sprite_Data(ZqGI32(args, 0));
    if (sprite == nullptr)
        return;
    if (sprite->kind == SPRITE_KIND_VECTOR) {
        RuntimeError("sprite_save: not supported for vector sprites");
        return;
    }
    const std::unique_ptr<TBitmap> bitmap(sprite->GetFrameBitmap(ZqGI32(args, 1)));
    if (bitmap == nullptr) {
        g_pDebugConsole->Printf("sprite_save() failed - no bitmap data available\n");
        return;
    }
    std::vector<uint8_t> pixels(size_t(sprite->width) * size_t(sprite->height) * 4, 0);
    CopyAsRGBA(*bitmap, pixels.data(), sprite->width, sprite->height, size_t(sprite->width));
    SurfaceSave(ZqGS(args, 2), pixels.data(), sprite->width, sprite->height);
}

// Frame i fills columns i x width to (i + 1) x width - 1; what a frame leaves uncovered stays
// opaque black.
RESOURCE_ROUTINE(F_SpriteSaveStrip)
{
    const CSprite* sprite = Sprite_Data(ZqGI32(args, 0));
    const char* name = ZqGS(args, 1);
    if (sprite == nullptr || name[0] == '\0' || sprite->frameCount < 1)
        return;
    if (sprite->kind == SPRITE_KIND_VECTOR) {
        RuntimeError("sprite_save_strip: not supported for vector sprites");
        return;
    }
    // Every frame is looked at before the strip is made: a skeleton sprite counts its frames in
    // the billions and holds no bitmap for the first.
    std::vector<std::unique_ptr<TBitmap>> frames;
    for (int32_t i = 0; i < sprite->frameCount; ++i) {
        frames.emplace_back(sprite->GetFrameBitmap(i));
        if (frames.back() == nullptr) {
            g_pDebugConsole->Printf("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
    }
    const size_t stripWidth = size_t(sprite->width) * frames.size();
    std::vector<uint8_t> strip(stripWidth * size_t(sprite->height) * 4, 0);
    for (size_t alpha = 3; alpha < strip.size(); alpha += 4)
        strip[alpha] = 0xFF;
    for (size_t i = 0; i < frames.size(); ++i)
        CopyAsRGBA(*frames[i], strip.data() + i * size_t(sprite->width) * 4, sprite->width, sprite->height, stripWidth);
    SurfaceSave(name, strip.data(), int(stripWidth), sprite->height);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"sprite_save_strip", F_SpriteSaveStrip},
    {"sprite_save", F_SpriteSave},
};

} // namespace

BuiltinRoutines ResourceSpriteSave_Routines()
{
    return kRoutines;
}
