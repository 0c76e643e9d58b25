// The legacy tile element built-ins: single tiles cut from a sprite's image and placed on layers.
#include "room/Function_Layer_Args.h"

#include "core/Console.h"
#include "game/Room.h"
#include "vm/Function_Math.h"
#include "vm/RuntimeError.h"

#include <cmath>

namespace {

// Lets scripts create single-tile elements, read and change their fields and source rectangle,
// test for them and destroy them. Routines work in the room GetLayerTargetRoom returns and write a
// fallback result before any check, so an early return leaves a defined value. One-field calls are
// generated by macros over TileSetter and TileGetter, which check their count through QuotedCount;
// the handwritten routines use LayerArgCount or, for layer_tile_exists, a check of their own.
// kTileRoutines maps script names to routines, and LayerTile_Routines exposes it.
CLayerTileElement* TileArg(const RValue* args)
{
    return LayerElementOf<CLayerTileElement>(GetLayerTargetRoom(), args, 0, eLayerElement_Tile);
}

// Most of this family quote their name in the count message.
bool QuotedCount(int argc, int needed, const char* name)
{
    // The count must match exactly: three arguments to layer_tile_x, which needs two, raise the
    // error just as one does.
    if (argc == needed)
        return true;
    RuntimeError("\"%s\"() - wrong number of arguments", name);
    return false;
}

// Takes no preset, unlike the sprite setter: the result is -1 for a wrong count, a missing tile
// and a completed store alike.
template <typename Store> void TileSetter(RValue& result, int argc, RValue* args, const char* name, Store store)
{
    LayerResult(result, -1);
    if (!QuotedCount(argc, 2, name))
        return;
    if (CLayerTileElement* e = TileArg(args))
        store(*e, args);
}

// A wrong count gives -1, while a right count with no matching tile gives the preset, such as 1
// for layer_tile_get_yscale.
template <typename Read> void TileGetter(RValue& result, int argc, RValue* args, const char* name, double preset, Read read)
{
    LayerResult(result, -1);
    if (!QuotedCount(argc, 1, name))
        return;
    LayerResult(result, preset);
    if (CLayerTileElement* e = TileArg(args))
        LayerResult(result, read(*e));
}

// In a body, e is the tile found from a[0] and a[1] is the new value. The lambda captures nothing,
// so a body can't use the routine's own parameters.
#define TILE_SET(fn, name, body)                                                                       \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args)                                 \
    {                                                                                                  \
        TileSetter(r, argc, args, name, [](CLayerTileElement& e, const RValue* a) { body; });          \
    }
// Widens the field to double for the script. The blend getter converts to uint32_t first, so the
// default m_blend of -1 reads as 4294967295; a colour of 16777215 fits a float exactly and comes
// back as it was set.
#define TILE_GET(fn, name, preset, expr)                                                               \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args)                                 \
    {                                                                                                  \
        TileGetter(r, argc, args, name, preset, [](const CLayerTileElement& e) { return double(expr); }); \
    }

// Replaces the sprite index alone; the source rectangle in m_xo, m_yo, m_w and m_h stays as it
// was.
TILE_SET(F_Change, "layer_tile_change", e.m_index = ZqGI32(a, 1))
TILE_SET(F_X, "layer_tile_x", e.m_x = ZqGF(a, 1))
TILE_SET(F_Y, "layer_tile_y", e.m_y = ZqGF(a, 1))
TILE_SET(F_XScale, "layer_tile_xscale", e.m_xscale = ZqGF(a, 1))
TILE_SET(F_YScale, "layer_tile_yscale", e.m_yscale = ZqGF(a, 1))
TILE_SET(F_Alpha, "layer_tile_alpha", e.m_alpha = ZqGF(a, 1))
// A value that is not a number counts as not 0.
TILE_SET(F_Visible, "layer_tile_visible", e.m_visible = !(ZqGF(a, 1) == 0.0f))
// The colour goes through a float: 4294967295 rounds up to 2^32, whose low 32 bits are 0.
TILE_SET(F_Blend, "layer_tile_blend", e.m_blend = int32_t(uint32_t(uint64_t(int64_t(std::trunc(double(ZqGF(a, 1))))))))

TILE_GET(F_GetSprite, "layer_tile_get_sprite", -1, e.m_index)
TILE_GET(F_GetVisible, "layer_tile_get_visible", 0, e.m_visible ? 1 : 0)
TILE_GET(F_GetX, "layer_tile_get_x", 0, e.m_x)
TILE_GET(F_GetY, "layer_tile_get_y", 0, e.m_y)
TILE_GET(F_GetXScale, "layer_tile_get_xscale", 1, e.m_xscale)
TILE_GET(F_GetYScale, "layer_tile_get_yscale", 1, e.m_yscale)
TILE_GET(F_GetBlend, "layer_tile_get_blend", 0, uint32_t(e.m_blend))
TILE_GET(F_GetAlpha, "layer_tile_get_alpha", 0, e.m_alpha)

#undef TILE_SET
#undef TILE_GET

void F_Region(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 5, "layer_tile_region"))
        return;
    if (CLayerTileElement* e = TileArg(args)) {
        // The order is left, top, width, height of the part cut from the image, as whole numbers.
        // The tile's place and scale are separate fields and don't change.
        e->m_xo = ZqGI32(args, 1);
        e->m_yo = ZqGI32(args, 2);
        e->m_w = ZqGI32(args, 3);
        e->m_h = ZqGI32(args, 4);
    }
}

void F_GetRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 1, "layer_tile_get_region"))
        return;
    // Gives the values in the order layer_tile_region takes them: after setting 16, 0, 32, 32 the
    // array is 16, 0, 32, 32. With no matching tile the result stays -1 and no array is made, so
    // scripts can tell the two apart. The 4 must agree with the number of values after it.
    if (CLayerTileElement* e = TileArg(args))
        CreateRealArray(&result, 4, double(e->m_xo), double(e->m_yo), double(e->m_w), double(e->m_h));
}

// A missing layer only writes a console line.
void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 8, "layer_tile_create"))
        return;
    CRoom* room = GetLayerTargetRoom();
    CLayer* layer = LayerFromArg(room, args, 0);
    // Tested before NewTileElement, so no pooled record is taken for a layer that isn't there.
    if (!layer) {
        g_pDebugConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // Arguments run layer, x, y, sprite, then source left, top, width and height. Scale, blend and
    // alpha keep the element's defaults.
    CLayerTileElement* e = NewTileElement();
    e->m_index = ZqGI32(args, 3);
    e->m_x = ZqGF(args, 1);
    e->m_y = ZqGF(args, 2);
    e->m_xo = ZqGI32(args, 4);
    e->m_yo = ZqGI32(args, 5);
    e->m_w = ZqGI32(args, 6);
    e->m_h = ZqGI32(args, 7);
    // CLayerTileElement starts with m_visible false, so without this a new tile would report 0
    // from layer_tile_get_visible.
    e->m_visible = true;
    // Replaces the -1 with what AddElementToLayer returns. The last argument says whether the
    // target room is the current one.
    LayerResult(result, AddElementToLayer(room, layer, e, room == g_pCurrentRoom));
}

void F_Destroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Remains the result after a successful destroy too.
    LayerResult(result, -1);
    if (LayerArgCount(argc, 1, "layer_tile_destroy"))
        DestroyLayerElement(GetLayerTargetRoom(), ZqGI32(args, 0), true, false);
}

// With one argument any element of that id counts; with a layer, only a tile element on it.
void F_Exists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, 0);
    // Two counts are valid here, so QuotedCount and its single needed number don't fit. A wrong
    // count leaves the result at 0.
    if (argc != 1 && argc != 2) {
        RuntimeError("layer_tile_exists() - takes one or two parameters");
        return;
    }
    CRoom* room = GetLayerTargetRoom();
    if (argc == 1) {
        const int32_t id = ZqGI32(args, 0);
        if (GetLayerElementFromID(room, id, nullptr))
            LayerResult(result, 1);
        return;
    }
    // The element id moves from argument 0 to argument 1 in this form, because the layer comes
    // first.
    CLayerElement* e = LayerElementOnLayer(LayerFromArg(room, args, 0), args, 1);
    if (e && e->m_type == eLayerElement_Tile)
        LayerResult(result, 1);
}

// The script names are repeated in the macro uses and count checks for error messages; keep both
// spellings the same.
constexpr BuiltinRoutine kTileRoutines[] = {
    {"layer_tile_exists", F_Exists}, {"layer_tile_create", F_Create}, {"layer_tile_destroy", F_Destroy},
    {"layer_tile_change", F_Change}, {"layer_tile_xscale", F_XScale}, {"layer_tile_yscale", F_YScale},
    {"layer_tile_blend", F_Blend}, {"layer_tile_alpha", F_Alpha}, {"layer_tile_x", F_X}, {"layer_tile_y", F_Y},
    {"layer_tile_region", F_Region}, {"layer_tile_visible", F_Visible}, {"layer_tile_get_sprite", F_GetSprite},
    {"layer_tile_get_xscale", F_GetXScale}, {"layer_tile_get_yscale", F_GetYScale},
    {"layer_tile_get_blend", F_GetBlend}, {"layer_tile_get_alpha", F_GetAlpha}, {"layer_tile_get_x", F_GetX},
    {"layer_tile_get_y", F_GetY}, {"layer_tile_get_region", F_GetRegion}, {"layer_tile_get_visible", F_GetVisible},
};

} // namespace

BuiltinRoutines LayerTile_Routines() { return kTileRoutines; }
