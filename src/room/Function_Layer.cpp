// Built-in family: layers, layer elements, tile maps and tiles, registered last in the platform group. The order fixes the ids.
#include "room/Function_Layer.h"
#include "vm/Function_Table.h"

#include "core/Memory_Manager.h"
#include "core/Game_Data.h"
#include "room/Background.h"
#include "room/Function_Layer_Args.h"
#include "room/Layer.h"
#include "game/Room.h"
#include "room/Room_Layers.h"
#include "room/Room_Draw.h"
#include "game/Instance.h"
#include "gfx/Function_Texture.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Texture_Table.h"
#include "core/Console.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Each entry pairs a script name with its argument count, as in layer_tilemap_create with 6:
// layer, x, y, tileset, width, height. Routines are matched to these entries by name and not by
// position, since kTilemapRoutines lists its names in another order. A new routine can therefore
// go anywhere in its own table, but a new entry placed here in the middle shifts those after it.
constexpr BuiltinSpec kLayerBuiltins[] = {
    {"layer_get_id", 1}, {"layer_get_id_at_depth", 1}, {"layer_get_depth", 1}, {"layer_create", 2},
    {"layer_destroy", 1}, {"layer_destroy_instances", 1}, {"layer_add_instance", 2},
    {"layer_has_instance", 2}, {"layer_set_visible", 2}, {"layer_get_visible", 1}, {"layer_exists", 1},
    {"layer_x", 2}, {"layer_y", 2}, {"layer_get_x", 1}, {"layer_get_y", 1}, {"layer_hspeed", 2},
    {"layer_vspeed", 2}, {"layer_get_hspeed", 1}, {"layer_get_vspeed", 1}, {"layer_script_begin", 2},
    {"layer_script_end", 2}, {"layer_shader", 2}, {"layer_get_script_begin", 1}, {"layer_get_script_end", 1},
    {"layer_get_shader", 1}, {"layer_set_target_room", 1}, {"layer_get_target_room", 0},
    {"layer_reset_target_room", 0}, {"layer_get_all", 0}, {"layer_get_all_elements", 1},
    {"layer_get_name", 1}, {"layer_depth", 2}, {"layer_get_element_layer", 1}, {"layer_get_element_type", 1},
    {"layer_element_move", 2}, {"layer_force_draw_depth", 2}, {"layer_is_draw_depth_forced", 0},
    {"layer_get_forced_depth", 0}, {"layer_background_get_id", 1}, {"layer_background_exists", 2},
    {"layer_background_create", 2}, {"layer_background_destroy", 1}, {"layer_background_visible", 2},
    {"layer_background_htiled", 2}, {"layer_background_vtiled", 2}, {"layer_background_xscale", 2},
    {"layer_background_yscale", 2}, {"layer_background_stretch", 2}, {"layer_background_blend", 2},
    {"layer_background_alpha", 2}, {"layer_background_index", 2}, {"layer_background_speed", 2},
    {"layer_background_sprite", 2}, {"layer_background_change", 2}, {"layer_background_get_visible", 1},
    {"layer_background_get_sprite", 1}, {"layer_background_get_htiled", 1},
    {"layer_background_get_vtiled", 1}, {"layer_background_get_xscale", 1},
    {"layer_background_get_yscale", 1}, {"layer_background_get_stretch", 1},
    {"layer_background_get_blend", 1}, {"layer_background_get_alpha", 1}, {"layer_background_get_index", 1},
    {"layer_background_get_speed", 1}, {"layer_sprite_get_id", 2}, {"layer_sprite_exists", 2},
    {"layer_sprite_create", 4}, {"layer_sprite_destroy", 1}, {"layer_sprite_change", 2},
    {"layer_sprite_index", 2}, {"layer_sprite_speed", 2}, {"layer_sprite_xscale", 2},
    {"layer_sprite_yscale", 2}, {"layer_sprite_angle", 2}, {"layer_sprite_blend", 2},
    {"layer_sprite_alpha", 2}, {"layer_sprite_x", 2}, {"layer_sprite_y", 2}, {"layer_sprite_get_sprite", 1},
    {"layer_sprite_get_index", 1}, {"layer_sprite_get_speed", 1}, {"layer_sprite_get_xscale", 1},
    {"layer_sprite_get_yscale", 1}, {"layer_sprite_get_angle", 1}, {"layer_sprite_get_blend", 1},
    {"layer_sprite_get_alpha", 1}, {"layer_sprite_get_x", 1}, {"layer_sprite_get_y", 1},
    {"instance_activate_layer", 1}, {"instance_deactivate_layer", 1}, {"layer_tilemap_get_id", 1},
    {"layer_tilemap_exists", 2}, {"layer_tilemap_create", 6}, {"layer_tilemap_destroy", 1},
    {"tilemap_tileset", 2}, {"tilemap_x", 2}, {"tilemap_y", 2}, {"tilemap_set", 4},
    {"tilemap_set_at_pixel", 4}, {"tileset_get_texture", 1}, {"tileset_get_uvs", 1}, {"tileset_get_name", 1},
    {"tilemap_get_tileset", 1}, {"tilemap_get_tile_width", 1}, {"tilemap_get_tile_height", 1},
    {"tilemap_get_width", 1}, {"tilemap_get_height", 1}, {"tilemap_set_width", 1}, {"tilemap_set_height", 1},
    {"tilemap_get_x", 1}, {"tilemap_get_y", 1}, {"tilemap_get", 3}, {"tilemap_get_at_pixel", 3},
    {"tilemap_get_cell_x_at_pixel", 3}, {"tilemap_get_cell_y_at_pixel", 3}, {"tilemap_clear", 2},
    {"draw_tilemap", 3}, {"draw_tile", 5}, {"tilemap_set_global_mask", 1}, {"tilemap_get_global_mask", 0},
    {"tilemap_set_mask", 2}, {"tilemap_get_mask", 1}, {"tilemap_get_frame", 1}, {"tile_set_empty", 1},
    {"tile_set_index", 2}, {"tile_set_flip", 2}, {"tile_set_mirror", 2}, {"tile_set_rotate", 2},
    {"tile_get_empty", 1}, {"tile_get_index", 1}, {"tile_get_flip", 1}, {"tile_get_mirror", 1},
    {"tile_get_rotate", 1}, {"layer_tile_exists", 2}, {"layer_tile_create", 8}, {"layer_tile_destroy", 1},
    {"layer_tile_change", 2}, {"layer_tile_xscale", 2}, {"layer_tile_yscale", 2}, {"layer_tile_blend", 2},
    {"layer_tile_alpha", 2}, {"layer_tile_x", 2}, {"layer_tile_y", 2}, {"layer_tile_region", 5},
    {"layer_tile_visible", 2}, {"layer_tile_get_sprite", 1}, {"layer_tile_get_xscale", 1},
    {"layer_tile_get_yscale", 1}, {"layer_tile_get_blend", 1}, {"layer_tile_get_alpha", 1},
    {"layer_tile_get_x", 1}, {"layer_tile_get_y", 1}, {"layer_tile_get_region", 1},
    {"layer_tile_get_visible", 1}, {"layer_instance_get_instance", 1}, {"layer_sequence_create", 4},
    {"layer_sequence_destroy", 1}, {"layer_sequence_exists", 2}, {"layer_sequence_x", 2},
    {"layer_sequence_y", 2}, {"layer_sequence_angle", 2}, {"layer_sequence_xscale", 2},
    {"layer_sequence_yscale", 2}, {"layer_sequence_headpos", 2}, {"layer_sequence_headdir", 2},
    {"layer_sequence_pause", 1}, {"layer_sequence_play", 1}, {"layer_sequence_speedscale", 2},
    {"layer_sequence_get_x", 1}, {"layer_sequence_get_y", 1}, {"layer_sequence_get_angle", 1},
    {"layer_sequence_get_xscale", 1}, {"layer_sequence_get_yscale", 1}, {"layer_sequence_get_headpos", 1},
    {"layer_sequence_get_headdir", 1}, {"layer_sequence_get_sequence", 1}, {"layer_sequence_get_instance", 1},
    {"layer_sequence_is_paused", 1}, {"layer_sequence_is_finished", 1}, {"layer_sequence_get_speedscale", 1},
    {"layer_sequence_get_length", 1}, {"sequence_instance_exists", 1},
};

// ---- tile maps and tile words ----

constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;

// Shared way for the routines below to write a numeric result. Integers and unsigned 32-bit words
// both fit a double exactly, so no tile word loses bits on the way out.
void SetNumber(RValue& result, double d) { RValue_SetReal(&result, d); }

// Gate that the routines run before they read their arguments. On a mismatch it raises and returns
// false, and the caller must then return at once, because args may hold fewer values than the
// routine would read.
bool CountIs(int argc, int needed, const char* name, const char* suffix = "")
{
    if (argc == needed)
        return true;
    // The suffix is appended as it stands, so tilemap_set can end its message with a newline while
    // the others keep the bare text.
    RuntimeError("%s() - wrong number of arguments%s", name, suffix);
    return false;
}

// A layer argument: a name (text) or an id, in the target room.
CLayer* LayerArg(CRoom* room, const RValue* args, int index)
{
    // A missing room gives the same null as a missing layer, so callers need one test for both.
    if (!room)
        return nullptr;
    // The value's kind decides the lookup: a string goes by layer name, and anything else is
    // converted to an integer and taken as an id. The text "3" is thus a name, while the number 3
    // is an id.
    if (RValue_Kind(&args[index]) == VALUE_STRING)
        return GetLayerFromName(room, RValue_GetString(&args[index]));
    return GetLayerFromID(room, ZqGI32(args, index));
}

// The tilemap element an argument names in the target room, null when it names none.
CLayerTilemapElement* TilemapArg(const RValue* args, int index, bool needLayer = false)
{
    // Script tilemap routines act on the target room, which can differ from the room now running;
    // F_LayerTilemapCreate compares the two.
    CRoom* room = GetLayerTargetRoom();
    const int32_t id = ZqGI32(args, index);
    if (!room)
        return nullptr;
    CLayerElement* e = GetLayerElementFromID(room, id, nullptr);
    // The type test is what makes the cast below valid, since element ids are shared with other
    // element types. needLayer also demands an owning layer; callers that go on to CellAtPixel
    // must set it, because that function reads the layer's offsets without a test.
    if (!e || e->m_type != eLayerElement_Tilemap || (needLayer && !e->m_pLayer))
        return nullptr;
    return static_cast<CLayerTilemapElement*>(e);
}

// A tile index bit counts in the range checks only when both the map's own mask and the global
// mask keep it. The mask is used for checking; the setters store the word unmasked.
uint32_t EffectiveMask(const CLayerTilemapElement* map) { return map->m_tileMask & g_TilemapGlobalMask; }

// The grid of a new tilemap; a size beyond 32 bits of cells, or a negative one, gives none.
void MakeCells(CLayerTilemapElement* map, int32_t width, int32_t height)
{
    // The size is written first and taken back if it proves invalid, so width, height and m_pTiles
    // agree when this returns. A zero-sized map gets no allocation here, and other routines test
    // m_pTiles for that case.
    map->m_mapWidth = width;
    map->m_mapHeight = height;
    // The product is taken in 64 bits because 32 would wrap. 65536 by 65536 is 4294967296, one
    // more than UINT32_MAX, and is refused; in 32 bits it would have come out as 0.
    const int64_t cells = int64_t(width) * int64_t(height);
    // Both signs are tested separately from the product, since -2 by -3 gives a harmless looking
    // 6.
    if (width < 0 || height < 0 || cells > int64_t(UINT32_MAX)) {
        map->m_mapWidth = map->m_mapHeight = 0;
        return;
    }
    if (cells > 0)
        map->m_pTiles = static_cast<uint32_t*>(MM_ALLOC(size_t(cells) * sizeof(uint32_t), true));
}

// Builds the element completely, position, tileset and cells included, before it is attached to
// the layer. The script gets the value AddElementToLayer returns, or -1 if the count or the layer
// is wrong.
void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 6, "layer_tilemap_create"))
        return;
    CRoom* room = GetLayerTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    // The layer is resolved before the element is made, so a failed lookup leaves no unattached
    // element behind.
    if (!layer) {
        RuntimeError("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    CLayerTilemapElement* map = NewTilemapElement();
    map->m_backgroundIndex = ZqGI32(args, 3);
    map->m_x = ZqGF(args, 1);
    map->m_y = ZqGF(args, 2);
    MakeCells(map, ZqGI32(args, 4), ZqGI32(args, 5));
    // The last argument is true just when the target room is also the running room, which tells
    // the attach step whether it is dealing with a live room or one being prepared.
    SetNumber(result, AddElementToLayer(room, layer, map, room == g_pCurrentRoom));
}

// Hands the id to the general element destroyer. The result is -1 in either case, so a script
// can't learn from it whether an element was removed.
void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 1, "layer_tilemap_destroy"))
        return;
    DestroyLayerElement(GetLayerTargetRoom(), ZqGI32(args, 0), true, false);
}

// Answers 1 only if the id belongs to a tilemap on the given layer. A tilemap that sits on another
// layer of the same room gives 0, because the walk covers this layer's element list alone.
void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, 0);
    if (!CountIs(argc, 2, "layer_tilemap_exists"))
        return;
    CLayer* layer = LayerArg(GetLayerTargetRoom(), args, 0);
    if (!layer) {
        g_pDebugConsole->Printf("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const int32_t id = ZqGI32(args, 1);
    // The search ends at the first element with this id, whatever its type. A sprite element with
    // the id leaves the result at 0.
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext)
        if (e->m_id == id) {
            if (e->m_type == eLayerElement_Tilemap)
                SetNumber(result, 1);
            return;
        }
}

// Finds a layer's tilemap through a naming rule: the element must carry the same name as the
// layer, compared without regard to case. A tilemap whose name differs, or that has none, is not
// found and the result stays -1.
void F_LayerTilemapGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 1, "layer_tilemap_get_id"))
        return;
    CLayer* layer = LayerArg(GetLayerTargetRoom(), args, 0);
    if (!layer) {
        g_pDebugConsole->Printf("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // A layer without a name has nothing to compare with, and strcasecmp must not be given a null
    // pointer.
    if (!layer->m_pName)
        return;
    // The first element with a matching name settles the search. If it is not a tilemap the result
    // is -1, even when a tilemap of that name follows later in the list.
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext)
        if (e->m_pName && strcasecmp(e->m_pName, layer->m_pName) == 0) {
            if (e->m_type == eLayerElement_Tilemap)
                SetNumber(result, e->m_id);
            return;
        }
}

// Common frame of the two-argument setters: count check, lookup, then the lambda, which reads the
// new value from args[1]. The result is -1 on success too, and an unknown tilemap is passed over
// without a message.
template <typename Set> void TilemapSetter(RValue& result, const char* name, int argc, RValue* args, Set set)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 2, name))
        return;
    if (CLayerTilemapElement* map = TilemapArg(args, 0))
        set(map, args);
}

// Stores the tileset index without looking it up. Routines that need the tileset call
// GetBackground again on each use, so a bad index first shows there, for instance as an error from
// tilemap_get_tile_width.
void F_TilemapTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapSetter(result, "tilemap_tileset", argc, args,
                  [](CLayerTilemapElement* m, const RValue* a) { m->m_backgroundIndex = ZqGI32(a, 1); });
}

// Sets the position relative to the layer; CellAtPixel adds the layer's offset to it.
void F_TilemapX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapSetter(result, "tilemap_x", argc, args, [](CLayerTilemapElement* m, const RValue* a) { m->m_x = ZqGF(a, 1); });
}

void F_TilemapY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapSetter(result, "tilemap_y", argc, args, [](CLayerTilemapElement* m, const RValue* a) { m->m_y = ZqGF(a, 1); });
}

// Replaces the map's mask without touching its cells. Later range checks in tilemap_set and
// tilemap_set_at_pixel use the new mask, but words already stored are not checked again.
void F_TilemapSetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 2, "tilemap_set_mask"))
        return;
    if (CLayerTilemapElement* map = TilemapArg(args, 0))
        map->m_tileMask = ZqGU32(args, 1);
    else
        g_pDebugConsole->Printf("tilemap_set_mask() - couldn't find specified tilemap\n");
}

// Returns the map's own mask, not the one combined with the global mask. It is unsigned, so a full
// mask reads as 4294967295 and can't be confused with the -1 of a failure.
void F_TilemapGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 1, "tilemap_get_mask"))
        return;
    if (CLayerTilemapElement* map = TilemapArg(args, 0))
        SetNumber(result, map->m_tileMask);
    else
        g_pDebugConsole->Printf("tilemap_set_mask() - couldn't find specified tilemap\n");
}

// Changes a value shared by all tilemaps, so it affects the range checks of each of them through
// EffectiveMask.
void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (CountIs(argc, 1, "tilemap_set_global_mask"))
        g_TilemapGlobalMask = ZqGU32(args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, g_TilemapGlobalMask);
}

// Stores one word at a column and row; the arguments come in the order map, word, column, row. The
// result is true only once the word has been written, and each refusal leaves it false.
void F_TilemapSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetBool(&result, false);
    if (!CountIs(argc, 4, "tilemap_set", "\n"))
        return;
    CLayerTilemapElement* map = TilemapArg(args, 0);
    if (!map) {
        g_pDebugConsole->Printf("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    // A map without cells is merely logged here, whereas tilemap_get and tilemap_clear raise an
    // error for it.
    if (!map->m_pTiles) {
        g_pDebugConsole->Printf("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const int32_t cx = ZqGI32(args, 2), cy = ZqGI32(args, 3);
    // A cell outside the grid is refused without a message. This test must stay ahead of the
    // write, as the flat index below would otherwise land in another row or beyond the array.
    if (cx < 0 || cx >= map->m_mapWidth || cy < 0 || cy >= map->m_mapHeight)
        return;
    const CBackground* tileset = GetBackground(map->m_backgroundIndex);
    const uint32_t word = uint32_t(ZqGI32(args, 1));
    // Only the index bits that survive the masks are compared, so mirror, flip and rotate bits
    // don't make a word look too large. With 64 tiles, index 63 passes and 64 is refused. If the
    // tileset can't be found there is no count to compare with, and the word is stored as given.
    if (tileset && int64_t(word & EffectiveMask(map) & TILE_INDEX_MASK) >= tileset->m_tileCount) {
        g_pDebugConsole->Printf("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // Cells lie row by row. In a map 10 wide, column 3 of row 2 is cell 2 * 10 + 3 = 23. The
    // size_t casts keep the product from overflowing a 32-bit int on large maps.
    map->m_pTiles[size_t(cy) * size_t(map->m_mapWidth) + size_t(cx)] = word;
    RValue_SetBool(&result, true);
}

// The cell under a pixel; false when the point lies outside the tilemap. Raises the errors of a
// tilemap without cells or without a tileset.
bool CellAtPixel(const char* name, CLayerTilemapElement* map, float px, float py, int32_t* column, int32_t* row)
{
    // The name also picks the message ending: only tilemap_set_at_pixel has a newline in its two
    // errors, hence the comparison here and below.
    if (!map->m_pTiles) {
        RuntimeError("%s() - tilemap element corrupted%s", name,
                     std::strcmp(name, "tilemap_set_at_pixel") == 0 ? "\n" : "");
        return false;
    }
    const CBackground* tileset = GetBackground(map->m_backgroundIndex);
    if (!tileset) {
        RuntimeError("%s() - could not find tileset for this map%s", name,
                     std::strcmp(name, "tilemap_set_at_pixel") == 0 ? "\n" : "");
        return false;
    }
    // The map's origin is its own position plus its layer's offset, so a scrolled layer moves the
    // cells under a fixed pixel. This reads m_pLayer, which the caller must have ensured through
    // needLayer.
    const float ox = map->m_x + map->m_pLayer->m_xoffset, oy = map->m_y + map->m_pLayer->m_yoffset;
    const float dx = px - ox, dy = py - oy;
    const int32_t tw = tileset->m_tileWidth, th = tileset->m_tileHeight;
    // The left and top edges belong to the map, the right and bottom ones don't. The test also
    // shields the divisions below: a tile size of 0 makes the limit 0, so no distance from zero up
    // gets past it.
    if (dx < 0.0f || dx >= float(map->m_mapWidth * tw) || dy < 0.0f || dy >= float(map->m_mapHeight * th))
        return false;
    // With the origin at 120 and tiles 16 wide, pixel 155 gives a distance of 35, then 2.1875, and
    // so column 2. Multiplying by a rounded reciprocal may push a point near the far edge up to
    // the next whole number, so callers that index the cells clamp first.
    const float fx = dx * (1.0f / float(tw)), fy = dy * (1.0f / float(th));
    *column = int32_t(std::floor(double(fx)));
    *row = int32_t(std::floor(double(fy)));
    return true;
}

// One body for three routines. Which 1 returns the column, 2 the row, and any other value the word
// stored in the cell. The result is still -1 when the pixel lies outside the map.
template <int Which> void PixelGetter(RValue& result, const char* name, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 3, name))
        return;
    CLayerTilemapElement* map = TilemapArg(args, 0, true);
    if (!map) {
        g_pDebugConsole->Printf("%s() - couldn't find specified tilemap\n", name);
        return;
    }
    int32_t column = 0, row = 0;
    // False covers both a point outside the map and an error already raised, so nothing further is
    // reported here.
    if (!CellAtPixel(name, map, ZqGF(args, 1), ZqGF(args, 2), &column, &row))
        return;
    if (Which == 1) {
        SetNumber(result, column);
    } else if (Which == 2) {
        SetNumber(result, row);
    } else {
        // Rounding in CellAtPixel could yield a column equal to the width, which would read from
        // the next row or past the array. The clamp brings it back to the last cell; the lower
        // bound doesn't exceed the upper, since a point can't be inside a map of width 0.
        column = std::clamp(column, 0, map->m_mapWidth - 1);
        row = std::clamp(row, 0, map->m_mapHeight - 1);
        // The word is written as an unsigned number, flag bits included and without any mask, so a
        // stored word never reads as the -1 of a failure.
        SetNumber(result, map->m_pTiles[size_t(row) * size_t(map->m_mapWidth) + size_t(column)]);
    }
}

void F_TilemapGetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PixelGetter<0>(result, "tilemap_get_at_pixel", argc, args);
}

void F_TilemapGetCellXAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PixelGetter<1>(result, "tilemap_get_cell_x_at_pixel", argc, args);
}

void F_TilemapGetCellYAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PixelGetter<2>(result, "tilemap_get_cell_y_at_pixel", argc, args);
}

// Pixel version of tilemap_set, with the arguments map, word, x, y. Unlike that routine it needs a
// tileset, as the tile size turns the pixel into a cell, and a missing one raises an error.
void F_TilemapSetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetBool(&result, false);
    if (!CountIs(argc, 4, "tilemap_set_at_pixel"))
        return;
    CLayerTilemapElement* map = TilemapArg(args, 0, true);
    if (!map) {
        g_pDebugConsole->Printf("tilemap_set_at_pixel() - couldn't find specified tilemap\n");
        return;
    }
    int32_t column = 0, row = 0;
    if (!CellAtPixel("tilemap_set_at_pixel", map, ZqGF(args, 2), ZqGF(args, 3), &column, &row))
        return;
    // The same guard as in PixelGetter, here protecting a write.
    column = std::clamp(column, 0, map->m_mapWidth - 1);
    row = std::clamp(row, 0, map->m_mapHeight - 1);
    const uint32_t word = uint32_t(ZqGI32(args, 1));
    // The tileset is used without a null test because CellAtPixel returns true only after finding
    // it under the same index.
    if (int64_t(word & EffectiveMask(map) & TILE_INDEX_MASK) >= GetBackground(map->m_backgroundIndex)->m_tileCount) {
        g_pDebugConsole->Printf("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    map->m_pTiles[size_t(row) * size_t(map->m_mapWidth) + size_t(column)] = word;
    RValue_SetBool(&result, true);
}

// Returns the raw word of a cell given by column and row, unsigned as in PixelGetter. Outside the
// grid the result stays -1 without a message, while a map with no cells raises an error.
void F_TilemapGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 3, "tilemap_get"))
        return;
    CLayerTilemapElement* map = TilemapArg(args, 0);
    if (!map) {
        g_pDebugConsole->Printf("tilemap_get() - couldn't find specified tilemap\n");
        return;
    }
    if (!map->m_pTiles) {
        RuntimeError("tilemap_get() - tilemap element corrupted");
        return;
    }
    const int32_t cx = ZqGI32(args, 1), cy = ZqGI32(args, 2);
    if (cx >= 0 && cx < map->m_mapWidth && cy >= 0 && cy < map->m_mapHeight)
        SetNumber(result, map->m_pTiles[size_t(cy) * size_t(map->m_mapWidth) + size_t(cx)]);
}

// Fills the whole grid with one word, taken as given with its flag bits. The result is -1 after a
// successful fill as well.
void F_TilemapClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 2, "tilemap_clear"))
        return;
    CLayerTilemapElement* map = TilemapArg(args, 0, true);
    if (!map)
        return;
    if (!map->m_pTiles) {
        RuntimeError("tilemap_clear() - tilemap element corrupted");
        return;
    }
    const uint32_t word = uint32_t(ZqGI32(args, 1));
    // The factors are widened before multiplying, since a grid may hold up to UINT32_MAX cells,
    // more than a signed 32-bit product can express.
    const size_t cells = size_t(map->m_mapWidth) * size_t(map->m_mapHeight);
    for (size_t i = 0; i < cells; ++i)
        map->m_pTiles[i] = word;
}

// Common frame of the one-argument getters: get runs only for a tilemap that was found, and
// otherwise the result stays -1. For positions this is ambiguous, as a map placed at x = -1 gives
// the same number.
template <typename Get> void TilemapGetter(RValue& result, const char* name, int argc, RValue* args, Get get)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 1, name))
        return;
    if (CLayerTilemapElement* map = TilemapArg(args, 0))
        SetNumber(result, get(map));
}

void F_TilemapGetTileset(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapGetter(r, "tilemap_get_tileset", argc, args, [](CLayerTilemapElement* m) { return double(m->m_backgroundIndex); });
}
void F_TilemapGetWidth(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapGetter(r, "tilemap_get_width", argc, args, [](CLayerTilemapElement* m) { return double(m->m_mapWidth); });
}
void F_TilemapGetHeight(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapGetter(r, "tilemap_get_height", argc, args, [](CLayerTilemapElement* m) { return double(m->m_mapHeight); });
}
void F_TilemapGetX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapGetter(r, "tilemap_get_x", argc, args, [](CLayerTilemapElement* m) { return double(m->m_x); });
}
void F_TilemapGetY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapGetter(r, "tilemap_get_y", argc, args, [](CLayerTilemapElement* m) { return double(m->m_y); });
}

// Written out instead of going through TilemapGetter because it logs a message when the tilemap
// isn't found.
void F_TilemapGetFrame(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 1, "tilemap_get_frame"))
        return;
    if (CLayerTilemapElement* map = TilemapArg(args, 0))
        SetNumber(result, map->m_frame);
    else
        g_pDebugConsole->Printf("tilemap_get_frame() - couldn't find specified tilemap\n");
}

// The tile size belongs to the tileset and not to the map, so it changes along with
// tilemap_tileset. An unknown map gives -1 quietly, but a map whose tileset is missing raises an
// error.
template <bool Width> void TileSize(RValue& result, int argc, RValue* args)
{
    const char* name = Width ? "tilemap_get_tile_width" : "tilemap_get_tile_height";
    SetNumber(result, -1);
    if (!CountIs(argc, 1, name))
        return;
    CLayerTilemapElement* map = TilemapArg(args, 0);
    if (!map)
        return;
    const CBackground* tileset = GetBackground(map->m_backgroundIndex);
    if (!tileset) {
        RuntimeError("%s() - could not find tileset for this map", name);
        return;
    }
    SetNumber(result, Width ? tileset->m_tileWidth : tileset->m_tileHeight);
}

void F_TilemapGetTileWidth(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { TileSize<true>(r, argc, args); }
void F_TilemapGetTileHeight(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { TileSize<false>(r, argc, args); }

// Replaces one dimension and passes the other on unchanged, so one body serves both routines.
// ResizeTilemapElement does the work on the cells.
template <bool Width> void Resize(RValue& result, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 2, Width ? "tilemap_set_width" : "tilemap_set_height"))
        return;
    CLayerTilemapElement* map = TilemapArg(args, 0);
    if (!map)
        return;
    const int32_t value = ZqGI32(args, 1);
    // A grid beyond 32 bits of cells is refused and the tilemap keeps its size.
    ResizeTilemapElement(map, Width ? value : map->m_mapWidth, Width ? map->m_mapHeight : value);
}

void F_TilemapSetWidth(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Resize<true>(r, argc, args); }
void F_TilemapSetHeight(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Resize<false>(r, argc, args); }

// ---- tile words ----

void SignedWord(RValue& result, uint32_t word) { SetNumber(result, double(int32_t(word))); }

// Clears the low 19 bits, which hold the tile index, and keeps the 13 above them. 0x1000002A
// becomes 0x10000000: an empty tile that still has its mirror bit. This works on a plain number,
// so the script must store the result with tilemap_set itself.
void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (CountIs(argc, 1, "tile_set_empty"))
        SignedWord(result, uint32_t(ZqGI32(args, 0)) & 0xFFF80000u);
}

// Drops the old index and puts the new one in its place: word 0x20000005 with index 9 gives
// 0x20000009. The new index is combined as given, so it has to lie within 0 to 0x7FFFF for the
// upper bits to stay as they were.
void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (CountIs(argc, 2, "tile_set_index"))
        SignedWord(result, (uint32_t(ZqGI32(args, 0)) & 0xFFF80000u) | uint32_t(ZqGI32(args, 1)));
}

// Returns the word with one flag switched on or off and the rest untouched. Setting the rotate bit
// on word 5 gives 0x40000005.
template <uint32_t Bit> void SetBit(RValue& result, const char* name, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 2, name))
        return;
    const uint32_t word = uint32_t(ZqGI32(args, 0));
    // The flag counts as on above one half, so 1 sets it while 0.5 and 0 clear it. The result goes
    // out as a signed number: a word with bit 31 set comes back negative.
    SignedWord(result, ZqGF(args, 1) > 0.5f ? (word | Bit) : (word & ~Bit));
}

// Mirror, flip and rotate are bits 28, 29 and 30. The getters shift by these same numbers, so a
// change here must be made there too.
void F_TileSetMirror(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { SetBit<0x10000000u>(r, "tile_set_mirror", argc, args); }
void F_TileSetFlip(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { SetBit<0x20000000u>(r, "tile_set_flip", argc, args); }
void F_TileSetRotate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { SetBit<0x40000000u>(r, "tile_set_rotate", argc, args); }

// Common frame of the word getters. They need no room or tilemap, since everything they report is
// held in the number passed in.
template <typename Get> void TileGetter(RValue& result, const char* name, int argc, RValue* args, Get get)
{
    SetNumber(result, -1);
    if (CountIs(argc, 1, name))
        SetNumber(result, get(uint32_t(ZqGI32(args, 0))));
}

// Index 0 means no tile. The flag bits are left out of the test, so 0x10000000 is still empty,
// which fits what tile_set_empty produces.
void F_TileGetEmpty(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TileGetter(r, "tilemap_tile_get_empty", argc, args, [](uint32_t w) { return (w & TILE_INDEX_MASK) == 0 ? 1.0 : 0.0; });
}
void F_TileGetIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TileGetter(r, "tilemap_tile_get_index", argc, args, [](uint32_t w) { return double(w & TILE_INDEX_MASK); });
}
// Shifts the bit down to give 0 or 1. For 0x30000000 both this and the flip getter return 1.
void F_TileGetMirror(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TileGetter(r, "tilemap_tile_get_mirror", argc, args, [](uint32_t w) { return double((w >> 28) & 1); });
}
void F_TileGetFlip(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TileGetter(r, "tilemap_tile_get_flip", argc, args, [](uint32_t w) { return double((w >> 29) & 1); });
}
void F_TileGetRotate(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    TileGetter(r, "tilemap_tile_get_rotate", argc, args, [](uint32_t w) { return double((w >> 30) & 1); });
}

void F_TilesetGetName(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetString(&r, Background_GetName(ZqGI32(args, 0)));
}

// The tileset of the first argument, or null after raising for a missing one.
CBackground* TilesetOrRaise(const RValue* args)
{
    const int32_t index = ZqGI32(args, 0);
    if (!BackgroundExists(index)) {
        RuntimeError("Trying to get texture from non-existing background.");
        return nullptr;
    }
    return GetBackground(index);
}

// Gives scripts a handle to the tileset's texture. For an unknown tileset the error has been
// raised by TilesetOrRaise and the result is left as it came in.
void F_TilesetGetTexture(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    const CBackground* tileset = TilesetOrRaise(args);
    if (!tileset)
        return;
    const BackgroundImage image = tileset->GetTPE();
    // The value is put together field by field, so the flags are reset as well; otherwise those of
    // an earlier value would stay on the new pointer.
    r.flags = 0;
    r.kind = VALUE_PTR;
    // A tileset with a texture page entry yields that entry as the handle, and one without yields
    // its texture value. The const_cast is there because the conversion takes a pointer to
    // non-const.
    r.v64 = image.entry ? TexturePageEntry_ToScriptValue(const_cast<TexturePageEntry*>(image.entry)) : image.texture;
}

void F_TilesetGetUVs(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    const CBackground* tileset = TilesetOrRaise(args);
    if (tileset)
        TexturePageEntry_UVsResult(r, tileset->GetTPE().entry);
}

// The depth a script's draw_tilemap and draw_tile draw at: the caller's, else the current one.
float CallerDepth(CInstance* self)
{
    return GetInstanceDepth(self ? AsObject(self) : nullptr);
}

// Draws a tilemap at a position given by the script, at the depth of the calling instance. The
// null stands where no layer is supplied, so only the map itself has to exist and not its owning
// layer.
void F_DrawTilemap(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 3, "draw_tilemap"))
        return;
    CLayerTilemapElement* map = TilemapArg(args, 0);
    if (!map) {
        g_pDebugConsole->Printf("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    // The cells must be present before drawing starts; a map of size 0 by 0 ends here with an
    // error.
    if (!map->m_pTiles) {
        RuntimeError("draw_tilemap() - tilemap element corrupted");
        return;
    }
    DrawTilemap(g_VisibleBounds, nullptr, map, ZqGF(args, 1), ZqGF(args, 2), CallerDepth(self));
}

// Draws a single tile straight from a tileset, with no tilemap involved. Its first argument is
// therefore a tileset index and not an element id.
void F_DrawTile(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (!CountIs(argc, 5, "draw_tile"))
        return;
    CBackground* tileset = GetBackground(ZqGI32(args, 0));
    if (!tileset) {
        g_pDebugConsole->Printf("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t word = uint32_t(ZqGI32(args, 1));
    // The check uses the bare index bits, since there is no map whose mask could apply. Flags in
    // the upper bits don't count towards the limit.
    if (int64_t(word & TILE_INDEX_MASK) >= int64_t(tileset->m_tileCount)) {
        g_pDebugConsole->Printf("draw_tile() - tile index outside tile set count\n");
        return;
    }
    DrawTile(g_VisibleBounds, tileset, word, ZqGI32(args, 2), ZqGF(args, 3), ZqGF(args, 4), CallerDepth(self));
}

// Binds the tileset, tilemap and tile names to the routines above. A name must be spelled exactly
// as in kLayerBuiltins, as the name is the link between the two tables.
constexpr BuiltinRoutine kTilemapRoutines[] = {
    {"tileset_get_name", F_TilesetGetName}, {"tileset_get_texture", F_TilesetGetTexture},
    {"tileset_get_uvs", F_TilesetGetUVs},
    {"layer_tilemap_get_id", F_LayerTilemapGetId}, {"layer_tilemap_exists", F_LayerTilemapExists},
    {"layer_tilemap_create", F_LayerTilemapCreate}, {"layer_tilemap_destroy", F_LayerTilemapDestroy},
    {"tilemap_tileset", F_TilemapTileset}, {"tilemap_x", F_TilemapX}, {"tilemap_y", F_TilemapY},
    {"tilemap_set", F_TilemapSet}, {"tilemap_set_at_pixel", F_TilemapSetAtPixel},
    {"tilemap_get_tileset", F_TilemapGetTileset}, {"tilemap_get_tile_width", F_TilemapGetTileWidth},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight}, {"tilemap_get_width", F_TilemapGetWidth},
    {"tilemap_get_height", F_TilemapGetHeight}, {"tilemap_set_width", F_TilemapSetWidth},
    {"tilemap_set_height", F_TilemapSetHeight}, {"tilemap_get_x", F_TilemapGetX}, {"tilemap_get_y", F_TilemapGetY},
    {"tilemap_get", F_TilemapGet}, {"tilemap_get_at_pixel", F_TilemapGetAtPixel},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel}, {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel},
    {"tilemap_clear", F_TilemapClear}, {"tilemap_set_global_mask", F_TilemapSetGlobalMask},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask}, {"tilemap_set_mask", F_TilemapSetMask},
    {"tilemap_get_mask", F_TilemapGetMask}, {"tilemap_get_frame", F_TilemapGetFrame},
    {"tile_set_empty", F_TileSetEmpty}, {"tile_set_index", F_TileSetIndex}, {"tile_set_flip", F_TileSetFlip},
    {"tile_set_mirror", F_TileSetMirror}, {"tile_set_rotate", F_TileSetRotate}, {"tile_get_empty", F_TileGetEmpty},
    {"tile_get_index", F_TileGetIndex}, {"tile_get_flip", F_TileGetFlip}, {"tile_get_mirror", F_TileGetMirror},
    {"tile_get_rotate", F_TileGetRotate}, {"draw_tilemap", F_DrawTilemap}, {"draw_tile", F_DrawTile},
};

} // namespace

// Joins the one list of names with routines from several tables. The layer, background, sprite and
// tile routines come from their own functions, and the sequence routines are handed in by the
// caller, so this file needs no knowledge of how they are built.
void RegisterLayerBuiltins(BuiltinRoutines sequenceRoutines)
{
    FUNCTION_ADD_TABLE(kLayerBuiltins, kTilemapRoutines, LayerGeneral_Routines(), LayerBackground_Routines(),
                       LayerSprite_Routines(), LayerTile_Routines(), sequenceRoutines);
}
