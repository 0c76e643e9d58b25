// Surface built-ins of the graphics family: making, sizing, freeing and reading surfaces,
// choosing the render target, copying between surfaces and drawing them.
#include "draw/Function_Draw.h"

#include "game/Game_Header.h"
#include "game/Run_State.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "gfx/Surface.h"
#include "gfx/Texture_Table.h"
#include "game/Room.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/Remote_Debugger.h"
#include "vm/RuntimeError.h"

#include <cstdlib>

namespace {

// Only the result and the arguments get names. The two instances and the argument count stay
// unnamed, so a routine reads fixed argument positions and cannot tell how many were passed.
#define SURFACE_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

// Tint of the drawers that take no colour argument, so the surface keeps its own colours.
constexpr uint32_t kWhite = 0xFFFFFF;
// Upper bound for each side in surface_resize only; surface_create checks just the lower bound.
constexpr int32_t kLargestSide = 8192;

// Colours are read as signed 32-bit integers and reinterpreted bit for bit, so -1 becomes
// 0xFFFFFFFF.
uint32_t Colour(const RValue* args, int index)
{
    return uint32_t(ZqGI32(args, index));
}

// The surface of the first argument, or null after raising for a missing one.
const SurfaceEntry* SurfaceOrRaise(const RValue* args)
{
    const SurfaceEntry* surface = SurfaceGet(ZqGI32(args, 0));
    // The lookup result is returned even after raising, so each caller tests for null before it
    // touches the surface.
    if (surface == nullptr)
        RuntimeError("Trying to use non-existing surface.");
    return surface;
}

// The 1 x 1 read at (x, y): red in the low byte, alpha in the top one; 0 when nothing is read.
uint32_t ReadPixel(const SurfaceEntry* surface, int x, int y)
{
    // The region comes back in a heap buffer that belongs to this function and must be freed on
    // the way out.
    uint8_t* pixel = GetTextureRegionData(TextureGet(surface->texture), x, y, 1, 1);
    if (pixel == nullptr)
        return 0;
    // Bytes 0x10, 0x20, 0x30, 0xFF give 0xFF302010. Widening each byte to uint32_t first keeps the
    // alpha shift by 24 out of the sign bit of int.
    const uint32_t value = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 |
                           uint32_t(pixel[3]) << 24;
    std::free(pixel);
    return value;
}

// Reads the rectangle back from the surface's texture, hands it to SurfaceSave and frees the
// buffer. When no pixels can be read, nothing is written and no error is raised here. The
// rectangle is passed on without clipping.
void SaveRegion(const SurfaceEntry* surface, const char* name, int x, int y, int width, int height)
{
    uint8_t* pixels = GetTextureRegionData(TextureGet(surface->texture), x, y, width, height);
    if (pixels == nullptr)
        return;
    SurfaceSave(name, pixels, width, height);
    std::free(pixels);
}

// Copies a rectangle of one surface 1 : 1 into another. Blending is off, so the copy replaces the
// destination's pixels, alpha included.
void CopyRegion(int32_t destination, int x, int y, int32_t source, int sx, int sy, int width, int height)
{
    const SurfaceEntry* to = SurfaceGet(destination);
    const SurfaceEntry* from = SurfaceGet(source);
    // Both surfaces are checked before the target or any render state changes, so a missing one
    // leaves the drawing state as it was.
    if (to == nullptr || from == nullptr) {
        RuntimeError("Trying to use non-existing surface.");
        return;
    }
    // On failure the function leaves before PushGPUState, so neither the pop nor the target reset
    // below runs without its partner.
    if (!SurfaceSetTarget(0, destination))
        return;
    // The two state changes below must stay between this push and the pop, or later drawing would
    // run with blending and depth testing off.
    PushGPUState();
    StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
    // With the depth test on, depth values already in place could reject some of the copied
    // pixels.
    StateBlockSetRenderState(RS_ZTESTENABLE, 0);
    // The size record describes the destination, not the source: x and y are positions on that
    // surface.
    const GR_SizeRecord size{to->width, to->height};
    CopyTextureRegion(&size, x, y, TextureGet(from->texture), sx, sy, width, height);
    // Undone in reverse order of the setup: the render state first, then the target.
    PopGPUState();
    SurfaceResetTarget();
}

SURFACE_ROUTINE(F_SurfaceCreate)
{
    const int32_t width = ZqGI32(args, 0), height = ZqGI32(args, 1);
    // A size of 0 or less raises and leaves the result unset, so no id is handed out.
    if (width < 1 || height < 1) {
        RuntimeError("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    const int32_t id = SurfaceCreate(width, height, -1);
    if (Header_DebuggerNotesOn())
        Debug_LogEvent(4, "Create %ix%i surface (id %i)", width, height, id);
    // The id returned here is what the other surface routines take to find the surface again.
    RValue_SetReal(&result, id);
}

// Registered so that the name resolves, but a call does nothing except raise; the arguments are
// not read.
SURFACE_ROUTINE(F_SurfaceCreateExt)
{
    (void)result;
    (void)args;
    RuntimeError("surface_create_ext() not supported");
}

SURFACE_ROUTINE(F_SurfaceFree)
{
    (void)result;
    const int32_t id = ZqGI32(args, 0);
    // Negative ids are ignored without an error, so a script may free a variable that still holds
    // -1.
    if (id < 0)
        return;
    // A surface on the target stack has to outlive its use as a target, so this test must come
    // before the free.
    if (SurfaceIsOnStack(id)) {
        RuntimeError("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                     "surface stack.");
        return;
    }
    SurfaceFree(id, false);
    if (Header_DebuggerNotesOn())
        Debug_LogEvent(4, "Free surface (id %i)", id);
}

SURFACE_ROUTINE(F_SurfaceExists)
{
    // Truth values go back to the script as the reals 1 and 0, here and in the target routines
    // below.
    RValue_SetReal(&result, SurfaceExists(ZqGI32(args, 0)) ? 1 : 0);
}

// The id goes straight to the lookup. Unlike the pixel readers, this routine and the height one
// raise nothing themselves for a missing surface.
SURFACE_ROUTINE(F_SurfaceGetWidth)
{
    RValue_SetReal(&result, SurfaceGetWidth(ZqGI32(args, 0)));
}

SURFACE_ROUTINE(F_SurfaceGetHeight)
{
    RValue_SetReal(&result, SurfaceGetHeight(ZqGI32(args, 0)));
}

// The texture is returned as a pointer value rather than a real, so flags, kind and the 64-bit
// payload are set by hand. All three are needed for a complete value.
SURFACE_ROUTINE(F_SurfaceGetTexture)
{
    result.flags = 0;
    result.kind = VALUE_PTR;
    result.v64 = SurfaceGetTexture(ZqGI32(args, 0));
}

// The application surface only takes the size at the next frame draw.
SURFACE_ROUTINE(F_SurfaceResize)
{
    const int32_t id = ZqGI32(args, 0);
    const int32_t width = ZqGI32(args, 1), height = ZqGI32(args, 2);
    // Both limits are inclusive: 1 and 8192 pass, 0 and 8193 raise. The test runs before the
    // application surface is singled out, so a pending size obeys the same limits.
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) {
        RuntimeError("Invalid surface dimensions");
        return;
    }
    // This branch stores both sides and returns before the existence check. The 1 means that the
    // request was recorded, not that the surface already has the new size.
    if (id == g_ApplicationSurface) {
        g_ApplicationSurfacePendingWidth = width;
        g_ApplicationSurfacePendingHeight = height;
        RValue_SetReal(&result, 1);
        return;
    }
    if (!SurfaceExists(id)) {
        RuntimeError("Surface does not exist");
        return;
    }
    // A failed resize raises nothing here and leaves the result unset; only success returns 1.
    if (!SurfaceResize(id, width, height))
        return;
    if (Header_DebuggerNotesOn())
        Debug_LogEvent(4, "Resize surface to %ix%i (id %i)", width, height, id);
    RValue_SetReal(&result, 1);
}

// Uses slot 0, the same slot that CopyRegion uses for its destination. The result is 1 when the
// target was accepted and 0 otherwise.
SURFACE_ROUTINE(F_SurfaceSetTarget)
{
    RValue_SetReal(&result, SurfaceSetTarget(0, ZqGI32(args, 0)) ? 1 : 0);
}

// The slot comes first and the surface id second, so the surface is argument 1 here but argument 0
// in surface_set_target.
SURFACE_ROUTINE(F_SurfaceSetTargetExt)
{
    RValue_SetReal(&result, SurfaceSetTarget(ZqGI32(args, 0), ZqGI32(args, 1)) ? 1 : 0);
}

// Counterpart of the two setters above. It takes no arguments, so the script cannot name the
// surface to leave.
SURFACE_ROUTINE(F_SurfaceResetTarget)
{
    (void)args;
    RValue_SetReal(&result, SurfaceResetTarget() ? 1 : 0);
}

SURFACE_ROUTINE(F_SurfaceGetTarget)
{
    (void)args;
    RValue_SetReal(&result, SurfaceGetTarget());
}

SURFACE_ROUTINE(F_SurfaceGetTargetExt)
{
    RValue_SetReal(&result, SurfaceGetTargetExt(ZqGI32(args, 0)));
}

// The script's flag is the inverse of the stored one: passing true clears g_SurfaceDepthEnabled.
// The setting is global and holds until the next change, not for one surface.
SURFACE_ROUTINE(F_SurfaceDepthDisable)
{
    (void)result;
    g_SurfaceDepthEnabled = !ZqGB(args, 0);
}

// Inverts the flag back, so after surface_depth_disable(true) this returns 1.
SURFACE_ROUTINE(F_SurfaceGetDepthDisable)
{
    (void)args;
    RValue_SetReal(&result, g_SurfaceDepthEnabled ? 0 : 1);
}

// Returns the full 32-bit value as an unsigned number. An opaque red pixel, 0xFF0000FF, reads as
// 4278190335 instead of turning negative.
SURFACE_ROUTINE(F_SurfaceGetPixelExt)
{
    const SurfaceEntry* surface = SurfaceOrRaise(args);
    if (surface != nullptr)
        RValue_SetReal(&result, ReadPixel(surface, ZqGI32(args, 1), ZqGI32(args, 2)));
}

// Masks off the alpha byte, so the same opaque red pixel reads as 255. A fully transparent red
// pixel gives 255 as well.
SURFACE_ROUTINE(F_SurfaceGetPixel)
{
    const SurfaceEntry* surface = SurfaceOrRaise(args);
    if (surface != nullptr)
        RValue_SetReal(&result, ReadPixel(surface, ZqGI32(args, 1), ZqGI32(args, 2)) & 0xFFFFFFu);
}

// Takes the rectangle from the surface entry itself, so the saved image has the surface's current
// size.
SURFACE_ROUTINE(F_SurfaceSave)
{
    (void)result;
    const SurfaceEntry* surface = SurfaceOrRaise(args);
    if (surface != nullptr)
        SaveRegion(surface, ZqGS(args, 1), 0, 0, surface->width, surface->height);
}

// Arguments 2 to 5 are x, y, width and height, passed on as the script gave them.
SURFACE_ROUTINE(F_SurfaceSavePart)
{
    (void)result;
    const SurfaceEntry* surface = SurfaceOrRaise(args);
    if (surface != nullptr)
        SaveRegion(surface, ZqGS(args, 1), ZqGI32(args, 2), ZqGI32(args, 3), ZqGI32(args, 4), ZqGI32(args, 5));
}

SURFACE_ROUTINE(F_SurfaceCopy)
{
    (void)result;
    const int32_t source = ZqGI32(args, 3);
    // This lookup only supplies the size. A missing source yields 0 by 0 here, and CopyRegion then
    // repeats the lookup and raises before it uses that size.
    const SurfaceEntry* from = SurfaceGet(source);
    CopyRegion(ZqGI32(args, 0), ZqGI32(args, 1), ZqGI32(args, 2), source, 0, 0, from ? from->width : 0,
               from ? from->height : 0);
}

// The destination and its position come first, then the source with its corner and size. Swapping
// arguments 0 and 3 would reverse the copy.
SURFACE_ROUTINE(F_SurfaceCopyPart)
{
    (void)result;
    CopyRegion(ZqGI32(args, 0), ZqGI32(args, 1), ZqGI32(args, 2), ZqGI32(args, 3), ZqGI32(args, 4), ZqGI32(args, 5),
               ZqGI32(args, 6), ZqGI32(args, 7));
}

// The position is read as floats, so a surface can be drawn at fractional coordinates.
SURFACE_ROUTINE(F_DrawSurface)
{
    (void)result;
    if (SurfaceOrRaise(args) != nullptr)
        SurfaceDraw(ZqGI32(args, 0), ZqGF(args, 1), ZqGF(args, 2));
}

SURFACE_ROUTINE(F_DrawSurfaceExt)
{
    (void)result;
    if (SurfaceOrRaise(args) != nullptr)
        SurfaceDrawExt(ZqGI32(args, 0), ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5),
                       Colour(args, 6), ZqGF(args, 7));
}

// Takes fifteen arguments. Four separate colours sit at positions 10 to 13, and the last value
// follows them at 14.
SURFACE_ROUTINE(F_DrawSurfaceGeneral)
{
    (void)result;
    if (SurfaceOrRaise(args) != nullptr)
        SurfaceDrawGeneral(ZqGI32(args, 0), ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5),
                           ZqGF(args, 6), ZqGF(args, 7), ZqGF(args, 8), ZqGF(args, 9), Colour(args, 10),
                           Colour(args, 11), Colour(args, 12), Colour(args, 13), ZqGF(args, 14));
}

// The part drawers leave the surface check to the surface drawing, which raises the same message.
SURFACE_ROUTINE(F_DrawSurfacePart)
{
    (void)result;
    // Argument 0 is the surface, 1 to 6 are passed through in order. The two 1.0f, white and the
    // current draw alpha stand where the extended form reads arguments 7 to 10.
    SurfaceDrawPart(ZqGI32(args, 0), ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5),
                    ZqGF(args, 6), 1.0f, 1.0f, kWhite, GetDrawAlpha());
}

SURFACE_ROUTINE(F_DrawSurfacePartExt)
{
    (void)result;
    SurfaceDrawPart(ZqGI32(args, 0), ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5),
                    ZqGF(args, 6), ZqGF(args, 7), ZqGF(args, 8), Colour(args, 9), ZqGF(args, 10));
}

// Differs from the extended form below only in its tint and alpha: white and the current draw
// alpha instead of arguments 5 and 6.
SURFACE_ROUTINE(F_DrawSurfaceStretched)
{
    (void)result;
    if (SurfaceOrRaise(args) != nullptr)
        SurfaceDrawStretched(ZqGI32(args, 0), ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), kWhite,
                             GetDrawAlpha());
}

SURFACE_ROUTINE(F_DrawSurfaceStretchedExt)
{
    (void)result;
    if (SurfaceOrRaise(args) != nullptr)
        SurfaceDrawStretched(ZqGI32(args, 0), ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4),
                             Colour(args, 5), ZqGF(args, 6));
}

// Tiling covers the room, so without one there is nothing to cover and nothing is checked.
SURFACE_ROUTINE(F_DrawSurfaceTiled)
{
    (void)result;
    // The room test must stay first: it guards the m_pCurrentRoom reads below and, by short
    // circuit, skips the surface check.
    if (g_pCurrentRoom == nullptr || SurfaceOrRaise(args) == nullptr)
        return;
    // The covered area runs from 0, 0 to the room's width and height, taken from the current room
    // at the time of the call.
    SurfaceDrawTiled(ZqGI32(args, 0), ZqGF(args, 1), ZqGF(args, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f,
                     float(g_pCurrentRoom->m_width), float(g_pCurrentRoom->m_height), kWhite, GetDrawAlpha());
}

// Here the script supplies the two factors that the plain form fixes at 1, plus colour and alpha.
// The area covered is still the whole room.
SURFACE_ROUTINE(F_DrawSurfaceTiledExt)
{
    (void)result;
    if (g_pCurrentRoom == nullptr || SurfaceOrRaise(args) == nullptr)
        return;
    SurfaceDrawTiled(ZqGI32(args, 0), ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), true, true, 0.0f,
                     0.0f, float(g_pCurrentRoom->m_width), float(g_pCurrentRoom->m_height), Colour(args, 5),
                     ZqGF(args, 6));
}

#undef SURFACE_ROUTINE

// Binds each script name to its routine. A routine left out of this table is unreachable, since
// the routines are local to this file.
constexpr BuiltinRoutine kSurfaceRoutines[] = {
    {"surface_create", F_SurfaceCreate},
    {"surface_create_ext", F_SurfaceCreateExt},
    {"surface_resize", F_SurfaceResize},
    {"surface_free", F_SurfaceFree},
    {"surface_exists", F_SurfaceExists},
    {"surface_get_width", F_SurfaceGetWidth},
    {"surface_get_height", F_SurfaceGetHeight},
    {"surface_get_texture", F_SurfaceGetTexture},
    {"surface_get_target", F_SurfaceGetTarget},
    {"surface_set_target", F_SurfaceSetTarget},
    {"surface_get_target_ext", F_SurfaceGetTargetExt},
    {"surface_set_target_ext", F_SurfaceSetTargetExt},
    {"surface_reset_target", F_SurfaceResetTarget},
    {"surface_depth_disable", F_SurfaceDepthDisable},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable},
    {"draw_surface", F_DrawSurface},
    {"draw_surface_ext", F_DrawSurfaceExt},
    {"draw_surface_stretched", F_DrawSurfaceStretched},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt},
    {"draw_surface_part", F_DrawSurfacePart},
    {"draw_surface_part_ext", F_DrawSurfacePartExt},
    {"draw_surface_general", F_DrawSurfaceGeneral},
    {"draw_surface_tiled", F_DrawSurfaceTiled},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt},
    {"surface_save", F_SurfaceSave},
    {"surface_save_part", F_SurfaceSavePart},
    {"surface_getpixel", F_SurfaceGetPixel},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt},
    {"surface_copy", F_SurfaceCopy},
    {"surface_copy_part", F_SurfaceCopyPart},
};

} // namespace

// The table has static storage, so what is returned stays valid for the whole run.
BuiltinRoutines Surface_Routines()
{
    return kSurfaceRoutines;
}
