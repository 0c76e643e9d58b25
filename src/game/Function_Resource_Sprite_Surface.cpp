// Sprites from surfaces: a new sprite of a rectangle of a surface, or a frame added from one.
#include "game/Function_Resource.h"
#include "game/Function_Resource_Routines.h"

#include "gfx/Surface.h"
#include "gfx/TBitmap.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"

#include <memory>

namespace {

// The rectangle (x, y, width, height) at args[first + 1] of the surface at args[first].
std::unique_ptr<TBitmap> Grab(const RValue* args, int first)
{
    return std::unique_ptr<TBitmap>(SurfaceGrabBitmap(ZqGI32(args, first), ZqGI32(args, first + 1),
                                                      ZqGI32(args, first + 2), ZqGI32(args, first + 3),
                                                      ZqGI32(args, first + 4)));
}

// The new sprite is made first, so a missing surface still gives an empty sprite. An image
// without background removal keeps its own alpha.
RESOURCE_ROUTINE(F_SpriteCreateFromSurface)
{
    const int32_t index = Sprite_AddEmpty();
    RValue_SetReal(&result, index);
    const std::unique_ptr<TBitmap> bitmap = Grab(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (bitmap == nullptr || sprite == nullptr)
        return;
    if (argc == 11)
        sprite->CreateFromBitmap(bitmap.get(), Resource_FlagArg(args, 5), Resource_FlagArg(args, 6), Resource_FlagArg(args, 7), Resource_FlagArg(args, 8),
                                 ZqGI32(args, 9), ZqGI32(args, 10), true);
    else
        sprite->CreateFromBitmap(bitmap.get(), true, Resource_FlagArg(args, 5), Resource_FlagArg(args, 6), false, ZqGI32(args, 7),
                                 ZqGI32(args, 8), !Resource_FlagArg(args, 5));
}

RESOURCE_ROUTINE(F_SpriteAddFromSurface)
{
    const int32_t index = ZqGI32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return;
    if (sprite->kind == SPRITE_KIND_VECTOR) {
        RuntimeError("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    if (sprite->bitmaps == nullptr) {
        RuntimeError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    const std::unique_ptr<TBitmap> bitmap = Grab(args, 1);
    if (bitmap == nullptr)
        return;
    sprite->AddFromBitmap(bitmap.get(), Resource_FlagArg(args, 6), Resource_FlagArg(args, 7), !Resource_FlagArg(args, 6));
    Instances_SpriteChanged(index);
}

constexpr BuiltinRoutine kSpriteSurfaceRoutines[] = {
    {"sprite_create_from_surface", F_SpriteCreateFromSurface},
    {"sprite_add_from_surface", F_SpriteAddFromSurface},
};

} // namespace

BuiltinRoutines ResourceSpriteSurface_Routines()
{
    return kSpriteSurfaceRoutines;
}
