// The stand-in image of a sprite that has none of its own yet: a filled circle in the draw
// colour, drawn on a surface and read back.
#include "sprite/Sprite_Runtime.h"

#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Surface.h"
#include "gfx/TBitmap.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <memory>

namespace {

constexpr int kSide = 64;

} // namespace

int32_t Sprite_MakePlaceholder(int32_t index)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return -1;
    const int32_t surface = SurfaceCreate(kSide, kSide, -1);
    if (surface < 0)
        return -1;
    if (!SurfaceSetTarget(0, surface)) {
        SurfaceFree(surface, true);
        return -1;
    }
    // A new render target's contents are undefined; what the circle leaves must be transparent.
    ClearTargets(0, 1.0f, 0, 1);
    DrawCircle(kSide / 2.0f, kSide / 2.0f, kSide / 2.0f, 0);
    SurfaceResetTarget();
    const std::unique_ptr<TBitmap> bitmap(SurfaceGrabBitmap(surface, 0, 0, kSide, kSide));
    if (bitmap != nullptr)
        sprite->CreateFromBitmap(bitmap.get(), true, true, true, false, 0, 0, false);
    SurfaceFree(surface, true);
    return index;
}
