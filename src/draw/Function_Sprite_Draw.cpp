// Sprite drawing built-ins. The frame is read first, then the sprite, then the other arguments
// from the last to the first, so a wrong type in a later argument is the one a script hears about.
#include "draw/Function_Draw.h"

#include "game/Instance.h"
#include "gfx/Graphics_Primitive.h"
#include "game/Room.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"

#include <cmath>

namespace {

// The result has no name here, so a drawing routine made with this macro cannot set one; the only
// outcomes are drawing, an error or a quiet return.
#define SPRITE_ROUTINE(name) void name(RValue&, CInstance* self, CInstance*, int, RValue* args)

constexpr uint32_t kWhite = 0xFFFFFF;

// A negative frame stands for the caller's current frame.
int FrameArgument(CInstance* self, const RValue* args)
{
    const int frame = ZqGI32(args, 1);
    if (frame >= 0)
        return frame;
    // The image index can have a fraction, and floor rounds it down even below zero: 2.7 gives 2
    // and -0.5 gives -1, where a plain cast would give 0. A caller that is not an instance gets
    // frame 0.
    CInstance* inst = InstanceOf(self);
    return inst != nullptr ? int(std::floor(inst->GetImageIndex())) : 0;
}

// Asks Sprite_Exists before fetching. A null return means that the error has already been raised,
// so callers just leave.
CSprite* SpriteOrRaise(int index)
{
    CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    if (sprite == nullptr)
        RuntimeError("Trying to draw non-existing sprite.");
    return sprite;
}

// The frame, then the sprite; null after raising for a missing sprite.
CSprite* Resolve(CInstance* self, const RValue* args, int* frame)
{
    *frame = FrameArgument(self, args);
    // The frame is already stored at this point, so a bad frame argument is met before a missing
    // sprite.
    return SpriteOrRaise(ZqGI32(args, 0));
}

// Operations that cut or reshape a frame work on bitmaps only.
bool Refused(const CSprite* sprite, const char* builtin)
{
    // The built-in's name is passed in for the message. True means that the error has been raised
    // and the caller must not draw; sprites of the remaining kinds pass.
    if (sprite->kind == SPRITE_KIND_VECTOR) {
        RuntimeError("%s: not supported for vector sprites", builtin);
        return true;
    }
    if (sprite->kind == SPRITE_KIND_SKELETON) {
        RuntimeError("%s: not supported for skeleton based sprites", builtin);
        return true;
    }
    return false;
}

uint32_t Colour(const RValue* args, int index)
{
    return uint32_t(ZqGI32(args, index));
}

// Takes everything from the calling instance and nothing from args. A caller that is not an
// instance draws nothing and raises nothing, while an instance without a valid sprite does raise.
SPRITE_ROUTINE(F_DrawSelf)
{
    CInstance* inst = InstanceOf(self);
    if (inst == nullptr)
        return;
    CSprite* sprite = SpriteOrRaise(inst->i_spriteindex);
    if (sprite == nullptr)
        return;
    // Set just around the draw call, so code reached from Draw can find the instance being drawn.
    // It must be null again afterwards, or a later draw with no instance of its own would still
    // see this one.
    g_pSkeletonDrawInstance = inst;
    // The image index goes in with its fraction, whereas the built-ins that take a frame argument
    // pass a whole number.
    sprite->Draw(inst->GetImageIndex(), inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley,
                 inst->i_imageangle, uint32_t(inst->i_imageblend), inst->i_imagealpha);
    g_pSkeletonDrawInstance = nullptr;
}

SPRITE_ROUTINE(F_DrawSprite)
{
    int frame;
    CSprite* sprite = Resolve(self, args, &frame);
    if (sprite == nullptr)
        return;
    // The arguments are read into locals, last one first, because C++ leaves the order in which
    // call arguments are evaluated open. Reading them inside the call would lose the order the
    // script's errors depend on. The routines below do the same.
    const float y = ZqGF(args, 3);
    const float x = ZqGF(args, 2);
    sprite->DrawSimple(frame, x, y);
}

SPRITE_ROUTINE(F_DrawSpriteExt)
{
    int frame;
    CSprite* sprite = Resolve(self, args, &frame);
    if (sprite == nullptr)
        return;
    const float alpha = ZqGF(args, 8);
    const uint32_t colour = Colour(args, 7);
    const float angle = ZqGF(args, 6);
    const float yscale = ZqGF(args, 5);
    const float xscale = ZqGF(args, 4);
    const float y = ZqGF(args, 3);
    const float x = ZqGF(args, 2);
    sprite->Draw(float(frame), x, y, xscale, yscale, angle, colour, alpha);
}

SPRITE_ROUTINE(F_DrawSpriteGeneral)
{
    int frame;
    CSprite* sprite = Resolve(self, args, &frame);
    // The null test has to come first, since Refused reads the sprite's kind. Both checks come
    // before the remaining arguments are read, so a refused sprite hides a wrong type further on.
    if (sprite == nullptr || Refused(sprite, "draw_sprite_general"))
        return;
    const float alpha = ZqGF(args, 15);
    // Read from 14 down to 11 but passed as c1 to c4, so argument 11 is the first colour in the
    // call.
    const uint32_t c4 = Colour(args, 14);
    const uint32_t c3 = Colour(args, 13);
    const uint32_t c2 = Colour(args, 12);
    const uint32_t c1 = Colour(args, 11);
    const float angle = ZqGF(args, 10);
    const float yscale = ZqGF(args, 9);
    const float xscale = ZqGF(args, 8);
    const float y = ZqGF(args, 7);
    const float x = ZqGF(args, 6);
    const float height = ZqGF(args, 5);
    const float width = ZqGF(args, 4);
    const float top = ZqGF(args, 3);
    const float left = ZqGF(args, 2);
    sprite->DrawGeneral(frame, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

SPRITE_ROUTINE(F_DrawSpritePart)
{
    int frame;
    CSprite* sprite = Resolve(self, args, &frame);
    if (sprite == nullptr || Refused(sprite, "draw_sprite_part"))
        return;
    const float y = ZqGF(args, 7);
    const float x = ZqGF(args, 6);
    const float height = ZqGF(args, 5);
    const float width = ZqGF(args, 4);
    const float top = ZqGF(args, 3);
    const float left = ZqGF(args, 2);
    // The short form fixes both scales at 1 and the colour at white, and takes the current draw
    // alpha; draw_sprite_part_ext reads all four from its arguments.
    sprite->DrawPart(frame, left, top, width, height, x, y, 1, 1, kWhite, GetDrawAlpha());
}

SPRITE_ROUTINE(F_DrawSpritePartExt)
{
    int frame;
    CSprite* sprite = Resolve(self, args, &frame);
    if (sprite == nullptr || Refused(sprite, "draw_sprite_part_ext"))
        return;
    const float alpha = ZqGF(args, 11);
    const uint32_t colour = Colour(args, 10);
    const float yscale = ZqGF(args, 9);
    const float xscale = ZqGF(args, 8);
    const float y = ZqGF(args, 7);
    const float x = ZqGF(args, 6);
    const float height = ZqGF(args, 5);
    const float width = ZqGF(args, 4);
    const float top = ZqGF(args, 3);
    const float left = ZqGF(args, 2);
    sprite->DrawPart(frame, left, top, width, height, x, y, xscale, yscale, colour, alpha);
}

// The sprite first, its corners from the last, and the frame last of all, taken as given: a
// negative frame counts back from the sprite's last frame.
SPRITE_ROUTINE(F_DrawSpritePos)
{
    CSprite* sprite = SpriteOrRaise(ZqGI32(args, 0));
    if (sprite == nullptr || Refused(sprite, "draw_sprite_pos"))
        return;
    // Holds eight corner coordinates and then the alpha, in argument order: v[0] is argument 2 and
    // v[8] is argument 10.
    float v[9];
    for (int i = 8; i >= 0; --i)
        v[i] = ZqGF(args, 2 + i);
    // Read directly and not through FrameArgument, so a negative number here does not turn into
    // the caller's frame.
    const int frame = ZqGI32(args, 1);
    sprite->DrawPos(frame, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], kWhite, v[8]);
}

// There is no call to Refused, so vector and skeleton sprites reach DrawStretched as well.
SPRITE_ROUTINE(F_DrawSpriteStretched)
{
    int frame;
    CSprite* sprite = Resolve(self, args, &frame);
    if (sprite == nullptr)
        return;
    const float height = ZqGF(args, 5);
    const float width = ZqGF(args, 4);
    const float y = ZqGF(args, 3);
    const float x = ZqGF(args, 2);
    sprite->DrawStretched(frame, x, y, width, height, kWhite, GetDrawAlpha());
}

SPRITE_ROUTINE(F_DrawSpriteStretchedExt)
{
    int frame;
    CSprite* sprite = Resolve(self, args, &frame);
    if (sprite == nullptr)
        return;
    const float alpha = ZqGF(args, 7);
    const uint32_t colour = Colour(args, 6);
    const float height = ZqGF(args, 5);
    const float width = ZqGF(args, 4);
    const float y = ZqGF(args, 3);
    const float x = ZqGF(args, 2);
    // Colour and alpha come from the script here, so the current draw alpha that the short form
    // uses plays no part.
    sprite->DrawStretched(frame, x, y, width, height, colour, alpha);
}

// Tiling covers the room, so without one there is nothing to cover and nothing is read.
SPRITE_ROUTINE(F_DrawSpriteTiled)
{
    if (g_pCurrentRoom == nullptr)
        return;
    int frame;
    CSprite* sprite = Resolve(self, args, &frame);
    if (sprite == nullptr)
        return;
    const float y = ZqGF(args, 3);
    const float x = ZqGF(args, 2);
    // The area to cover runs from 0, 0 to the room's width and height, while x and y place the
    // pattern and do not bound it.
    sprite->DrawTiled(frame, x, y, 1, 1, true, true, 0, 0, float(g_pCurrentRoom->m_width),
                      float(g_pCurrentRoom->m_height), kWhite, GetDrawAlpha());
}

SPRITE_ROUTINE(F_DrawSpriteTiledExt)
{
    // Tested before any argument is read, as in the short form, so without a room even a missing
    // sprite raises no error.
    if (g_pCurrentRoom == nullptr)
        return;
    int frame;
    CSprite* sprite = Resolve(self, args, &frame);
    if (sprite == nullptr)
        return;
    const float alpha = ZqGF(args, 7);
    const uint32_t colour = Colour(args, 6);
    const float yscale = ZqGF(args, 5);
    const float xscale = ZqGF(args, 4);
    const float y = ZqGF(args, 3);
    const float x = ZqGF(args, 2);
    sprite->DrawTiled(frame, x, y, xscale, yscale, true, true, 0, 0, float(g_pCurrentRoom->m_width),
                      float(g_pCurrentRoom->m_height), colour, alpha);
}

#undef SPRITE_ROUTINE

// Ties script names to routines; a routine above can be called from a script only by the name it
// has here.
constexpr BuiltinRoutine kSpriteDrawRoutines[] = {
    {"draw_self", F_DrawSelf},
    {"draw_sprite", F_DrawSprite},
    {"draw_sprite_ext", F_DrawSpriteExt},
    {"draw_sprite_general", F_DrawSpriteGeneral},
    {"draw_sprite_part", F_DrawSpritePart},
    {"draw_sprite_part_ext", F_DrawSpritePartExt},
    {"draw_sprite_pos", F_DrawSpritePos},
    {"draw_sprite_stretched", F_DrawSpriteStretched},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt},
    {"draw_sprite_tiled", F_DrawSpriteTiled},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt},
};

} // namespace

// Returns the static table, which outlives the call.
BuiltinRoutines SpriteDraw_Routines()
{
    return kSpriteDrawRoutines;
}
