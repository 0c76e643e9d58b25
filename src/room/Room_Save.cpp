// The room record of a saved game, value by value, and the saved-layer writer inside it.
#include "room/Room_Save.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"
#include "data/Saved_Values.h"
#include "game/Collision_Tree.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Saved_Game.h"
#include "room/Camera.h"
#include "room/Layer.h"
#include "game/Room.h"
#include "room/Room_Draw.h"
#include "room/Room_Layers.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The smallest records the bytes left must hold for a count to be believed.
constexpr int64_t SAVED_TILE_SIZE = 14 * 4;
// A layer: twelve values, its name (one byte at least) and four empty groups.
constexpr int64_t SAVED_LAYER_SIZE = 12 * 4 + 1 + 4 * 4;
// Id, flags, object, sprite, six image values, blend, mask, depth, thirteen motion values, the
// box, persistence, twelve alarms, the path flag, the layer and the variable count.
constexpr int64_t SAVED_INSTANCE_SIZE = 46 * 4;

// A script or effect as a saved number: a method (or no effect) has no number and is saved as -1.
int32_t SavedScriptNumber(const RValue& v)
{
    // The kind decides which member of the value is valid, so each case reads its own.
    switch (RValue_Kind(&v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Fractions are cut off, and NaN or an infinity becomes -1 because neither has an integer
        // value.
        return std::isfinite(v.val) ? int32_t(v.val) : -1;
    case VALUE_INT32: return v.v32;
    // Only the low 32 bits fit in the record.
    case VALUE_INT64: return int32_t(v.v64);
    default: return -1;
    }
}

// The view rectangle is saved in whole pixels, truncated toward zero.
int32_t TruncatedToS32(float f)
{
    // The test is negated so that NaN, for which every comparison is false, also lands here. 3e9
    // becomes the largest int32, -3e9 the smallest and NaN 0; converting any of them directly
    // would be undefined.
    if (!(std::fabs(f) < 2147483648.0f))
        return f > 0.0f ? std::numeric_limits<int32_t>::max() : (f < 0.0f ? std::numeric_limits<int32_t>::min() : 0);
    return int32_t(f);
}

// A saved text the room owns; the one-character text of byte 4 stands for none.
char* OwnedText(const std::string& text)
{
    // An empty text is different: it is copied below as an empty string, not turned into null.
    if (text == "\x04")
        return nullptr;
    // Taken from the memory manager because RoomReadState releases these texts with MM_FREE; the
    // extra byte holds the terminator.
    char* copy = static_cast<char*>(MM_ALLOC(text.size() + 1, false));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Collects a layer's elements of one type so that their number can be written ahead of them. The
// cast trusts m_type alone, so the type passed must belong to E.
template <typename E> std::vector<const E*> ElementsOfType(const CLayer* layer, int32_t type)
{
    std::vector<const E*> found;
    // The walk runs from tail to head, so each saved group lists the layer's last element first.
    for (const CLayerElement* e = layer->m_elementsTail; e; e = e->m_pPrev)
        if (e->m_type == type)
            found.push_back(static_cast<const E*>(e));
    return found;
}

// The count goes first and the reader takes exactly that many records, so list.count must agree
// with the number of linked instances.
void WriteInstances(const InstanceChain& list, IBuffer* buffer)
{
    SavedPutS32(buffer, list.count);
    for (CInstance* inst = list.head; inst; inst = inst->m_pNextDepth)
        inst->Serialise(buffer);
}

// Frees an instance that was never entered anywhere but its object type's lists.
void DiscardUnread(CInstance* inst)
{
    // Detaching has to come before the delete, or the object type's lists would keep a pointer to
    // freed memory.
    inst->Detach();
    delete inst;
}

// Reads one counted list of instances into the room; false at the first refused record.
bool ReadInstances(CRoom* room, IBuffer* buffer, bool deactivated)
{
    SavedReader in{buffer};
    // The count is checked against the smallest possible record, 46 * 4 = 184 bytes: with 1000
    // bytes left, at most 5 instances are believable.
    const int32_t count = in.Count(SAVED_INSTANCE_SIZE);
    if (!in.ok)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        // Records can be longer than the minimum because they carry variables, so the first ones
        // may use up the bytes that made the count believable. The room left is therefore checked
        // again for each.
        if (in.Left() < SAVED_INSTANCE_SIZE)
            return false;
        // The zeros are placeholders until Deserialise fills in the saved values.
        CInstance* inst = NewInstanceObject(0.0f, 0.0f, 0, 0, false);
        if (!inst->Deserialise(buffer, false)) {
            DiscardUnread(inst);
            return false;
        }
        // The collector learns of the instance only after its record was accepted, so
        // DiscardUnread never deletes one the collector already holds.
        if (g_GCEnabled)
            GCContainerAdd(AsObject(inst));
        // The record itself does not say which chain it belongs to; the caller does. A deactivated
        // instance also gets the flag for that chain, and appending keeps the saved order.
        if (deactivated) {
            inst->m_instFlags |= INST_IN_DEACTIVATED_LIST;
            InstanceChain_Append(room->m_deactivated, inst);
        } else {
            RoomAddActive(room->m_active, inst);
        }
    }
    return true;
}

} // namespace

// Writes twelve values and the name, then four groups in fixed order: backgrounds, tilemaps,
// sprites and tiles, each led by its count. Nothing marks the fields, so ReadRoomLayer must take
// them in this same order and any change has to be made on both sides. Elements of other types are
// not written; instances are saved in lists of their own.
void WriteRoomLayer(const CLayer* layer, IBuffer* buffer)
{
    SavedPutS32(buffer, layer->m_id);
    SavedPutText(buffer, layer->m_pName);
    SavedPutS32(buffer, layer->m_depth);
    for (float f : {layer->m_xoffset, layer->m_yoffset, layer->m_hspeed, layer->m_vspeed})
        SavedPutF32(buffer, f);
    SavedPutFlag(buffer, layer->m_visible);
    SavedPutFlag(buffer, layer->m_dynamic);
    // Scripts that are methods are saved as -1, so a method set on the layer does not come back on
    // loading.
    SavedPutS32(buffer, SavedScriptNumber(layer->m_beginScript));
    SavedPutS32(buffer, SavedScriptNumber(layer->m_endScript));
    SavedPutS32(buffer, SavedScriptNumber(layer->m_effect));
    SavedPutS32(buffer, layer->m_shaderID);

    // Elements without background data are filtered out before counting; otherwise the count would
    // promise more records than follow.
    std::vector<const CLayerBackgroundElement*> backgrounds;
    for (const CLayerBackgroundElement* e : ElementsOfType<CLayerBackgroundElement>(layer, eLayerElement_Background))
        if (e->m_pBackground)
            backgrounds.push_back(e);
    SavedPutS32(buffer, int32_t(backgrounds.size()));
    for (const CLayerBackgroundElement* e : backgrounds) {
        const LayerBackgroundData& d = *e->m_pBackground;
        SavedPutFlag(buffer, d.visible);
        SavedPutFlag(buffer, d.foreground);
        SavedPutS32(buffer, d.spriteIndex);
        SavedPutFlag(buffer, d.htiled);
        SavedPutFlag(buffer, d.vtiled);
        SavedPutF32(buffer, d.xscale);
        SavedPutF32(buffer, d.yscale);
        SavedPutFlag(buffer, d.stretch);
        SavedPutS32(buffer, d.blend);
        SavedPutF32(buffer, d.alpha);
        SavedPutF32(buffer, d.imageIndex);
        SavedPutF32(buffer, d.imageSpeed);
        SavedPutS32(buffer, d.speedType);
    }

    const auto tilemaps = ElementsOfType<CLayerTilemapElement>(layer, eLayerElement_Tilemap);
    SavedPutS32(buffer, int32_t(tilemaps.size()));
    for (const CLayerTilemapElement* e : tilemaps) {
        // A grid that was never made holds no words: it is saved as an empty one.
        const bool hasGrid = e->m_pTiles && e->m_mapWidth > 0 && e->m_mapHeight > 0;
        SavedPutS32(buffer, e->m_backgroundIndex);
        SavedPutText(buffer, e->m_pName);
        SavedPutF32(buffer, e->m_x);
        SavedPutF32(buffer, e->m_y);
        // A missing grid is written with both sizes 0, so the reader expects no cells after the
        // frame.
        SavedPutS32(buffer, hasGrid ? e->m_mapWidth : 0);
        SavedPutS32(buffer, hasGrid ? e->m_mapHeight : 0);
        SavedPutF32(buffer, e->m_frame);
        if (hasGrid) {
            // Multiplied in 64 bits, since 70000 by 70000 cells would overflow 32.
            const int64_t cells = int64_t(e->m_mapWidth) * e->m_mapHeight;
            for (int64_t i = 0; i < cells; ++i)
                SavedPutU32(buffer, e->m_pTiles[i]);
        }
        // The mask follows the cells and is written for an empty grid too.
        SavedPutU32(buffer, e->m_tileMask);
    }

    const auto sprites = ElementsOfType<CLayerSpriteElement>(layer, eLayerElement_Sprite);
    SavedPutS32(buffer, int32_t(sprites.size()));
    for (const CLayerSpriteElement* e : sprites) {
        SavedPutS32(buffer, e->m_spriteIndex);
        SavedPutF32(buffer, e->m_imageSpeed);
        SavedPutS32(buffer, e->m_speedType);
        SavedPutF32(buffer, e->m_imageScaleX);
        SavedPutF32(buffer, e->m_imageScaleY);
        SavedPutF32(buffer, e->m_imageAngle);
        // The cast keeps the bits: a blend of -1 is written as 4294967295 and becomes -1 again
        // when read as signed.
        SavedPutU32(buffer, uint32_t(e->m_imageBlend));
        SavedPutF32(buffer, e->m_imageAlpha);
        SavedPutF32(buffer, e->m_x);
        SavedPutF32(buffer, e->m_y);
    }

    const auto tiles = ElementsOfType<CLayerTileElement>(layer, eLayerElement_Tile);
    SavedPutS32(buffer, int32_t(tiles.size()));
    for (const CLayerTileElement* e : tiles) {
        SavedPutFlag(buffer, e->m_visible);
        SavedPutS32(buffer, e->m_index);
        SavedPutF32(buffer, e->m_x);
        SavedPutF32(buffer, e->m_y);
        SavedPutS32(buffer, e->m_w);
        SavedPutS32(buffer, e->m_h);
        SavedPutF32(buffer, e->m_xscale);
        SavedPutF32(buffer, e->m_yscale);
        SavedPutF32(buffer, e->m_reserved);
        SavedPutU32(buffer, uint32_t(e->m_blend));
        SavedPutF32(buffer, e->m_alpha);
        SavedPutS32(buffer, e->m_xo);
        SavedPutS32(buffer, e->m_yo);
    }
}

// Writes the room as a plain run of values without names or tags. RoomReadState reads them back in
// the same order, so a field added, removed or moved here must change there as well, along with
// the minimum record sizes above.
void CRoom::Serialise(IBuffer* buffer)
{
    // Raised before the first value goes into the buffer.
    if (m_physics)
        RuntimeError("ERROR: game_save unavailable for rooms using physics");
    SavedPutText(buffer, m_pCaption);
    SavedPutS32(buffer, m_width);
    SavedPutS32(buffer, m_height);
    SavedPutS32(buffer, m_speed);
    SavedPutFlag(buffer, m_persistent);
    SavedPutU32(buffer, uint32_t(m_colour));
    SavedPutFlag(buffer, m_showColour);
    SavedPutText(buffer, m_pCreationCodeName);
    // No count is written for the backgrounds or for the views below: the reader expects exactly
    // eight of each.
    for (const RoomBackground& b : m_backgrounds) {
        SavedPutFlag(buffer, b.visible);
        SavedPutFlag(buffer, b.foreground);
        SavedPutS32(buffer, b.index);
        SavedPutF32(buffer, b.x);
        SavedPutF32(buffer, b.y);
        SavedPutFlag(buffer, b.htiled);
        SavedPutFlag(buffer, b.vtiled);
        for (float f : {b.hspeed, b.vspeed, b.xscale, b.yscale})
            SavedPutF32(buffer, f);
        SavedPutS32(buffer, b.blend);
        SavedPutF32(buffer, b.alpha);
    }
    SavedPutFlag(buffer, m_viewsEnabled);
    for (const RoomView& v : m_views) {
        SavedPutFlag(buffer, v.visible);
        // View positions lose their fraction here: an x of 10.75 is saved as 10 and loads as 10.0.
        for (float f : {v.x, v.y, v.width, v.height})
            SavedPutS32(buffer, TruncatedToS32(f));
        for (int32_t i : {v.portX, v.portY, v.portWidth, v.portHeight})
            SavedPutS32(buffer, i);
        SavedPutF32(buffer, v.angle);
        for (int32_t i : {v.borderX, v.borderY, v.hspeed, v.vspeed, v.object, v.surface, v.camera})
            SavedPutS32(buffer, i);
    }
    // Each tile takes fourteen values of four bytes, the 56 bytes of SAVED_TILE_SIZE that the
    // reader uses to judge this count.
    SavedPutS32(buffer, int32_t(m_tiles.size()));
    for (const RoomTile& t : m_tiles) {
        SavedPutF32(buffer, t.x);
        SavedPutF32(buffer, t.y);
        for (int32_t i : {t.background, t.sourceX, t.sourceY, t.width, t.height})
            SavedPutS32(buffer, i);
        SavedPutF32(buffer, t.depth);
        SavedPutS32(buffer, t.id);
        SavedPutF32(buffer, t.xscale);
        SavedPutF32(buffer, t.yscale);
        SavedPutS32(buffer, t.blend);
        SavedPutF32(buffer, t.alpha);
        SavedPutFlag(buffer, t.visible);
    }
    // The count comes from m_layerCount but the records from the links, so the two must agree or
    // the reader loses its place.
    SavedPutS32(buffer, m_layerCount);
    for (const CLayer* layer = m_layersHead; layer; layer = layer->m_pNext)
        WriteRoomLayer(layer, buffer);
    // Active instances come first, deactivated ones second; only this order tells the reader which
    // list is which.
    WriteInstances(m_active, buffer);
    WriteInstances(m_deactivated, buffer);
}

// Works in two stages. The plain values and tiles are read into locals and stored together once
// all were readable; layers and instances are then read straight into the room. With
// registerInstances false the caller must register the instances later, as EnterLoadedRoom does. A
// null room or buffer gives false.
bool RoomReadState(CRoom* room, IBuffer* buffer, bool registerInstances)
{
    if (!room || !buffer)
        return false;
    // The reads below are not checked one by one; in.ok is tested once, before anything is stored
    // in the room.
    SavedReader in{buffer};
    const std::string caption = in.Text();
    const int32_t width = in.S32(), height = in.S32(), speed = in.S32();
    const bool persistent = in.Flag();
    const uint32_t colour = in.U32();
    const bool showColour = in.Flag();
    const std::string creationCodeName = in.Text();
    RoomBackground backgrounds[8];
    for (RoomBackground& b : backgrounds) {
        b.visible = in.Flag();
        b.foreground = in.Flag();
        b.index = in.S32();
        b.x = in.F32();
        b.y = in.F32();
        b.htiled = in.Flag();
        b.vtiled = in.Flag();
        b.hspeed = in.F32();
        b.vspeed = in.F32();
        b.xscale = in.F32();
        b.yscale = in.F32();
        b.blend = in.S32();
        b.alpha = in.F32();
    }
    const bool viewsEnabled = in.Flag();
    RoomView views[8];
    for (RoomView& v : views) {
        v.visible = in.Flag();
        v.x = float(in.S32());
        v.y = float(in.S32());
        v.width = float(in.S32());
        v.height = float(in.S32());
        v.portX = in.S32();
        v.portY = in.S32();
        v.portWidth = in.S32();
        v.portHeight = in.S32();
        v.angle = in.F32();
        v.borderX = in.S32();
        v.borderY = in.S32();
        v.hspeed = in.S32();
        v.vspeed = in.S32();
        v.object = in.S32();
        v.surface = in.S32();
        v.camera = in.S32();
    }
    // A count the remaining bytes cannot hold is refused before memory is reserved for it: 560
    // bytes allow at most 10 tiles.
    const int32_t tileCount = in.Count(SAVED_TILE_SIZE);
    std::vector<RoomTile> tiles;
    tiles.reserve(size_t(tileCount));
    // Stops at the first failed read instead of filling the list with meaningless tiles.
    for (int32_t i = 0; i < tileCount && in.ok; ++i) {
        RoomTile t;
        t.x = in.F32();
        t.y = in.F32();
        t.background = in.S32();
        t.sourceX = in.S32();
        t.sourceY = in.S32();
        t.width = in.S32();
        t.height = in.S32();
        t.depth = in.F32();
        t.id = in.S32();
        t.xscale = in.F32();
        t.yscale = in.F32();
        t.blend = in.S32();
        t.alpha = in.F32();
        t.visible = in.Flag();
        tiles.push_back(t);
    }
    const int32_t layerCount = in.Count(SAVED_LAYER_SIZE);
    // The last point at which a refused record leaves the room exactly as it was.
    if (!in.ok)
        return false;

    // The room owns its texts, so the old one is released before the pointer is replaced, here and
    // for the creation code name.
    MM_FREE(room->m_pCaption);
    room->m_pCaption = OwnedText(caption);
    room->m_width = width;
    room->m_height = height;
    room->m_speed = speed;
    room->m_persistent = persistent;
    room->m_colour = int32_t(colour);
    room->m_showColour = showColour;
    MM_FREE(room->m_pCreationCodeName);
    room->m_pCreationCodeName = OwnedText(creationCodeName);
    std::copy(std::begin(backgrounds), std::end(backgrounds), std::begin(room->m_backgrounds));
    room->m_viewsEnabled = viewsEnabled;
    std::copy(std::begin(views), std::end(views), std::begin(room->m_views));
    room->m_tiles = std::move(tiles);

    // Layers are added to the room as they are read. Nothing here clears layers or instances it
    // already has, so it should arrive without them.
    for (int32_t i = 0; i < layerCount; ++i)
        if (!ReadRoomLayer(room, buffer))
            return false;
    // The order matters because both calls read on from where the buffer stands, active list
    // first; if that fails, the second is not tried.
    if (!ReadInstances(room, buffer, false) || !ReadInstances(room, buffer, true))
        return false;
    // Registration waits until both lists are complete, so a refused record leaves no instance of
    // this room in the id map.
    if (registerInstances)
        RoomRegisterLoadedInstances(room);
    return true;
}

// Makes loaded instances findable: by object type, by id and through their layer. The room's
// layers must have been read before, since AddInstanceToLayer looks for a place among them.
void RoomRegisterLoadedInstances(CRoom* room)
{
    for (CInstance* inst = room->m_active.head; inst; inst = inst->m_pNextDepth) {
        // Being in the active chain is not enough: an instance flagged as deactivated stays out of
        // its object type's list but still gets its id and layer.
        if (!(inst->m_instFlags & INST_DEACTIVATED))
            ObjectAddInstance(inst->m_pObject, inst);
        InstanceIdMap_Add(inst);
        AddInstanceToLayer(room, inst);
    }
    // Deactivated instances are entered by id and layer only, never in the list of their object
    // type.
    for (CInstance* inst = room->m_deactivated.head; inst; inst = inst->m_pNextDepth) {
        InstanceIdMap_Add(inst);
        AddInstanceToLayer(room, inst);
    }
}

// ---- what saved games reach of rooms and cameras ----

namespace {

void WriteCameras(IBuffer* buffer)
{
    g_CameraManager.Serialise(buffer);
}

bool ReadCameras(IBuffer* buffer)
{
    return g_CameraManager.Deserialise(buffer);
}

// A plain function for the hook table, which cannot hold a member function directly. The room must
// not be null.
void WriteRoom(CRoom* room, IBuffer* buffer)
{
    room->Serialise(buffer);
}

// The instances join their layers first, so that the element setup after it finds them there; the
// screen size is updated last, with the room complete.
void EnterLoadedRoom(CRoom* room)
{
    RoomRegisterLoadedInstances(room);
    SetUpRoomLayerElements(room);
    RoomUpdateScreenSize();
}

// Saved games reach the room and camera records through the game's table.
const bool s_SavedGameHooksFilled =
    (g_SavedGameHooks.writeCameras = WriteCameras, g_SavedGameHooks.readCameras = ReadCameras,
     g_SavedGameHooks.writeRoom = WriteRoom, g_SavedGameHooks.readRoom = RoomReadState,
     g_SavedGameHooks.enterLoadedRoom = EnterLoadedRoom, true);

} // namespace
