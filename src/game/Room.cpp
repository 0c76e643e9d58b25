/*
 * Keeps the table of rooms loaded from the game data and the instances, tiles, views and layers
 * that each room holds. Room_Load fills the table through CRoom::LoadFromChunk, which stores
 * instances only as entries; CRoom::CopyFrom later turns those entries into live instances or
 * copies the live ones a room already has. Live instances sit in one of two linked chains, an
 * active one sorted by depth and a deactivated one, and share process-wide records such as the id
 * map and the collision tree. Destruction and activation are marked by flags first, and
 * RemoveDeadInstances and ProcessActivation then bring the chains into line. Clear and Free undo
 * all of this in a fixed order.
 */
#include "game/Room.h"
#include "game/Run_Frame_Hook.h"
#include "game/Room_Hooks.h"

#include "core/Memory_Manager.h"
#include "game/Collision_Tree.h"
#include "game/Event_Dispatch.h"
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "core/Saturating_Convert.h"
#include "game/Game_Header.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Physics_World.h"
#include "sprite/Sprite_Class.h"
#include "game/Object_Type.h"
#include "game/Run_Pending.h"
#include "game/Run_Loop.h"
#include "vm/Code_Entry.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"
#include "vm/Profiler.h"

#include <cstring>
#include <string>

CRoom* g_pCurrentRoom = nullptr;
int32_t g_CurrentRoomIndex = -1;
// Ids of instances that outlive their room: CopyFrom creates no second one from an entry with such
// an id, and Free takes them out of the room before the rest are deleted.
std::vector<int32_t> g_CarriedInstances;
int32_t g_DefaultCameraId = -1;

namespace {

// Indexed by room number; a room absent from the data leaves a null slot, so the later numbers do
// not shift.
std::vector<CRoom*> s_rooms;
std::vector<std::string> s_names; // parallel to s_rooms
std::vector<bool> s_named;
// Room numbers in playing order, which need not match the order of the table.
std::vector<int32_t> s_order;
int32_t s_lastTileId = 0;

// A list: count and that many entry positions, each entry `entrySize` bytes inside the chunk.
bool ReadList(const ChunkReader& chunk, uint32_t at, size_t entrySize, const char* what,
              std::vector<const uint8_t*>& out)
{
    // Position 0 means the list is absent and counts as success with an empty result. On failure
    // the list may be partly filled.
    out.clear();
    if (at == 0)
        return true;
    uint32_t count = 0;
    const uint8_t* words = nullptr;
    if (!chunk.WordTable(at, count, words, what))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32LE(words + 4 * size_t(i));
        if (entry == 0) {
            // A missing entry keeps its place as null, because backgrounds and views are matched
            // to their slots by position.
            out.push_back(nullptr);
            continue;
        }
        if (!chunk.Need(entry, entrySize, what))
            return false;
        out.push_back(chunk.base + entry);
    }
    return true;
}

void Unregister(CInstance* inst)
{
    if (g_GCEnabled)
        GCContainerRemove(AsObject(inst));
}

// Removes one instance from every process-wide record and releases it.
void ReleaseInstance(CRoom* room, CInstance* inst, bool unregister)
{
    // The cached active and deactivated lists must not keep an instance that left the room.
    g_ActiveInstancesStale = true;
    g_DeactivatedInstancesStale = true;
    // The layer and the id map take the instance itself, so both must let go of it before it can
    // be deleted below.
    g_RoomHooks.removeInstanceFromLayer(room, inst);
    InstanceIdMap_Remove(inst);
    if (g_GCEnabled) {
        // With the collector on, the instance is only detached here and not deleted; the container
        // lets go of it if the caller asked for that.
        inst->Detach();
        if (unregister)
            Unregister(inst);
    } else {
        delete inst;
    }
}

// A new instance holding the whole state of a live one, id included; active copies join their
// object type's lists. The copy is in none of the lists the source is in until its room enters it.
CInstance* CopyLiveInstance(CInstance* source, bool active)
{
    // The zero position and id are placeholders that CopyFrom overwrites with those of the source.
    CInstance* copy = NewInstanceObject(0.0f, 0.0f, 0, source->i_objindex, false);
    copy->CopyFrom(source, active);
    // These flags tell which lists the source is in. Left set, they would make DeleteInstance
    // unlink the copy from the wrong chain.
    copy->m_instFlags &= ~INST_MEMBERSHIP_FLAGS;
    if (g_GCEnabled)
        GCContainerAdd(AsObject(copy));
    return copy;
}

} // namespace

// ---- instance lists ----

void InstanceChain_Unlink(InstanceChain& list, CInstance* inst)
{
    (inst->m_pPrevDepth ? inst->m_pPrevDepth->m_pNextDepth : list.head) = inst->m_pNextDepth;
    (inst->m_pNextDepth ? inst->m_pNextDepth->m_pPrevDepth : list.tail) = inst->m_pPrevDepth;
    // The links are gone after this, so a loop that unlinks while walking must read m_pNextDepth
    // beforehand.
    inst->m_pPrevDepth = inst->m_pNextDepth = nullptr;
    --list.count;
}

// Adds at the end without looking at depth, which suits the deactivated chain; the active chain
// needs RoomAddActive to stay sorted.
void InstanceChain_Append(InstanceChain& list, CInstance* inst)
{
    inst->m_pNextDepth = nullptr;
    inst->m_pPrevDepth = list.tail;
    (list.tail ? list.tail->m_pNextDepth : list.head) = inst;
    list.tail = inst;
    ++list.count;
}

// Inserts by ascending depth, searching from the tail, and puts an instance behind those of equal
// depth. With depths 0, 10, 10, 20 a new 10 steps over the 20, stops at the second 10 and lands
// right after it. The instance must be in no chain yet, since its links are overwritten.
void RoomAddActive(InstanceChain& list, CInstance* inst)
{
    // A new member or a new place in the order: the cached active list no longer matches.
    g_ActiveInstancesStale = true;
    const float d = inst->i_depth;
    // The chain is ordered by this stored key and not by i_depth, so a later depth change cannot
    // upset the order before the instance is unlinked and added again.
    inst->m_sortedDepth = d;
    CInstance* after = list.tail;
    while (after && d < after->m_sortedDepth)
        after = after->m_pPrevDepth;
    // Nothing has a smaller or equal depth, or the chain is empty: the instance becomes the head,
    // and in an empty chain the tail too.
    if (!after) {
        inst->m_pPrevDepth = nullptr;
        inst->m_pNextDepth = list.head;
        (list.head ? list.head->m_pPrevDepth : list.tail) = inst;
        list.head = inst;
    } else {
        inst->m_pPrevDepth = after;
        inst->m_pNextDepth = after->m_pNextDepth;
        (after->m_pNextDepth ? after->m_pNextDepth->m_pPrevDepth : list.tail) = inst;
        after->m_pNextDepth = inst;
    }
    ++list.count;
}

// ---- the record ----

RoomIdList::~RoomIdList()
{
    MM_FREE(items);
}

void RoomIdList::Append(int32_t id)
{
    if (count == capacity) {
        // Capacity grows 1, 2, 4, 8, so appending many ids reallocates seldom.
        capacity = capacity == 0 ? 1 : capacity * 2;
        items = static_cast<int32_t*>(MM_REALLOC(items, sizeof(int32_t) * size_t(capacity)));
    }
    items[count++] = id;
}

void RoomIdList::Remove(int32_t id)
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == id) {
            // The last id fills the gap, so order is not kept: removing 5 from 5, 7, 9 leaves 9,
            // 7. Only the first match goes.
            items[i] = items[--count];
            return;
        }
}

bool RoomIdList::Contains(int32_t id) const
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == id)
            return true;
    return false;
}

void CRoom::AddEffectLayer(int32_t layerId)
{
    // Keeping the ids unique is what lets RemoveEffectLayer get by with removing a single match.
    if (!m_effectLayers.Contains(layerId))
        m_effectLayers.Append(layerId);
}

void CRoom::RemoveEffectLayer(int32_t layerId)
{
    m_effectLayers.Remove(layerId);
}

CRoom::CRoom() = default;

CRoom::~CRoom()
{
    Free();
}

// Puts the room back to its defaults and releases what it holds, but leaves m_pName alone; Free
// and LoadFromChunk deal with the name.
void CRoom::Clear()
{
    MM_FREE(m_pCaption);
    m_pCaption = nullptr;
    MM_FREE(m_pCreationCodeName);
    m_pCreationCodeName = nullptr;
    // Only a room loaded from the chunk owns its code object. A room filled by CopyFrom shares the
    // pointer and must not delete it.
    if (m_ownsCreationCode)
        delete m_pCreationCode;
    m_pCreationCode = nullptr;
    m_ownsCreationCode = false;
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = false;
    m_colour = 0xC0C0C0;
    m_showColour = true;
    m_viewsEnabled = m_clearViewBackground = false;
    m_clearDisplay = false;
    for (RoomBackground& b : m_backgrounds)
        b = RoomBackground();
    for (RoomView& v : m_views) {
        // The view's surface survives the reset, and so does its camera unless the data is version
        // 2, where the slot returns to its default.
        const int32_t surface = v.surface;
        const int32_t camera = v.camera;
        v = RoomView();
        v.surface = surface;
        if (!g_IsVersion2Data)
            v.camera = camera;
    }
    m_physics = false;
    m_gravityX = m_gravityY = 0;
    m_pixelsToMetres = 0.0f;
    DeleteAllInstances();
    DeleteDeactivatedInstances();
    // After the instances: each frees its own body first.
    delete m_pPhysicsWorld;
    m_pPhysicsWorld = nullptr;
    m_createdIds.clear();
    m_tiles.clear();
    m_instanceEntries.clear();
    m_tileEntries.clear();
    m_hasEntry = false;
    // Must follow the deletion of the instances, because ReleaseInstance takes each one out of its
    // layer.
    g_RoomHooks.clearLayers(this);
    // Setting the count to 0 keeps the buffer for reuse; the list's destructor frees it.
    m_sequenceElements.count = 0;
    m_effectLayers.count = 0;
    g_CollisionAllQueried = false;
    Collision_RebuildTree(true);
}

void CRoom::Free()
{
    // The room stands in as the current one while it is torn down, so the clean-up events run with
    // it in g_pCurrentRoom.
    CRoom* previous = g_pCurrentRoom;
    g_pCurrentRoom = this;
    if (g_IsVersion2Data) {
        for (CInstance* inst = m_active.head; inst;) {
            // Read before the event runs, as the event may change this instance's place in the
            // chain.
            CInstance* next = inst->m_pNextDepth;
            // Persistent instances get no clean-up event here; CleanUpPersistent sends it to them.
            if (!(inst->m_instFlags & (INST_DEAD | INST_DEACTIVATED | INST_PERSISTENT)))
                PerformEvent(inst, inst, EVENT_CLEANUP, 0);
            inst = next;
        }
        for (int32_t id : g_CarriedInstances) {
            CInstance* inst = GetInstanceFromID(id);
            if (!inst)
                continue;
            // The id may belong to an instance that is not in this room, so it is unlinked only
            // once found in this chain. Without this step Clear would delete an instance that is
            // meant to live on.
            for (CInstance* a = m_active.head; a; a = a->m_pNextDepth) {
                if (a == inst) {
                    CObjectType* type = inst->m_pObject;
                    InstanceChain_Unlink(m_active, inst);
                    g_RoomHooks.removeInstanceFromLayer(this, inst);
                    InstanceIdMap_Remove(inst);
                    // The object type saved above is written back, so the carried instance still
                    // has it after the removals.
                    inst->m_pObject = type;
                    break;
                }
            }
        }
    }
    Clear();
    MM_FREE(m_pName);
    m_pName = nullptr;
    // If this room was the current one, null is stored, as the pointer would otherwise outlast the
    // room.
    g_pCurrentRoom = previous == this ? nullptr : previous;
    // Clearing rebuilt the collision tree from this room while it stood in for the current one;
    // the room that is current again gets its own instances back.
    if (g_pCurrentRoom != nullptr)
        Collision_RebuildTree(false);
}

// Optional handler for a room's sequence list; while it is null, LoadFromChunk checks the list but
// passes it to nobody.
void (*g_pRoomLoadSequences)(CRoom* room, const uint8_t* indices, int32_t count) = nullptr;

// Replaces the room's content with an entry of the chunk. The entry is 88 bytes long, 92 at level
// 2 and 96 from level 3. A false result can leave the room partly filled, but still fit for Clear
// or the destructor.
bool CRoom::LoadFromChunk(const ChunkReader& chunk, uint32_t entry)
{
    Clear();
    const int level16Offset = 36;
    if (!chunk.Need(entry, 88, "room entry"))
        return false;
    // The level is the upper half of the flags word at offset 36, inside the 88 bytes just
    // checked. It has to be known before the longer entry can be checked.
    const int16_t level = int16_t(ReadU32LE(chunk.base + entry + level16Offset) >> 16);
    if (level >= 2 && !chunk.Need(entry, level >= 3 ? 96 : 92, "room entry"))
        return false;
    const uint8_t* p = chunk.base + entry;
    auto word = [&](size_t offset) { return ReadU32LE(p + offset); };
    const char* name = nullptr;
    const char* caption = nullptr;
    if (!chunk.Text(word(0), name, "room name") || !chunk.Text(word(4), caption, "room caption"))
        return false;
    MM_FREE(m_pName);
    m_pName = MM_CopyText(name ? name : "");
    m_pCaption = MM_CopyText(caption);
    m_width = int32_t(word(8));
    m_height = int32_t(word(12));
    m_speed = int32_t(word(16));
    m_persistent = word(20) != 0;
    m_colour = int32_t(word(24));
    m_showColour = word(28) != 0;
    if (g_CodePresent) {
        m_pCreationCodeName = MM_CopyText("");
        const int32_t code = int32_t(word(32));
        // -1 stands for a room without creation code; m_pCreationCode then stays null from Clear.
        if (code != -1) {
            m_pCreationCode = new CCode(code, 0);
            m_ownsCreationCode = true;
        }
    }
    // A word of 0x00030005 gives level 3, views enabled, no clearing of the view background, and
    // m_clearDisplay false, because bit 2 is stored inverted.
    const uint32_t flags = word(level16Offset);
    m_viewsEnabled = (flags & 1) != 0;
    m_clearViewBackground = (flags & 2) != 0;
    m_clearDisplay = (flags & 4) == 0;
    m_entryLevel = int32_t(int16_t(flags >> 16));
    if (g_BytecodeVersion >= 6) {
        m_physics = word(56) != 0;
        m_gravityX = SaturatingTruncate<int32_t>(FloatFromBits(word(76)));
        m_gravityY = SaturatingTruncate<int32_t>(FloatFromBits(word(80)));
        m_pixelsToMetres = FloatFromBits(word(84));
        if (m_physics) {
            // From major version 2 on, the physics steps follow the speed of the whole game;
            // before that, each room has its own.
            const int32_t speed =
                g_GameHeader.majorVersion >= 2 ? SaturatingTruncate<int32_t>(g_GameHeader.gameSpeed) : m_speed;
            m_pPhysicsWorld = new CPhysicsWorld(m_pixelsToMetres, speed);
            m_pPhysicsWorld->SetGravity(float(m_gravityX), float(m_gravityY));
        }
    }
    std::vector<const uint8_t*> list;
    if (!ReadList(chunk, word(40), 40, "room background list", list))
        return false;
    // A room has eight background slots: further entries are ignored, and a null entry leaves its
    // slot at the defaults set by Clear.
    for (size_t i = 0; i < list.size() && i < 8; ++i) {
        if (!list[i])
            continue;
        const uint8_t* b = list[i];
        RoomBackground& bg = m_backgrounds[i];
        bg.visible = ReadU32LE(b) != 0;
        bg.foreground = ReadU32LE(b + 4) != 0;
        bg.index = int32_t(ReadU32LE(b + 8));
        bg.x = float(int32_t(ReadU32LE(b + 12)));
        bg.y = float(int32_t(ReadU32LE(b + 16)));
        bg.htiled = ReadU32LE(b + 20) != 0;
        bg.vtiled = ReadU32LE(b + 24) != 0;
        bg.hspeed = float(int32_t(ReadU32LE(b + 28)));
        bg.vspeed = float(int32_t(ReadU32LE(b + 32)));
        bg.blend = 0xFFFFFF;
        bg.alpha = 1.0f;
        int32_t imageWidth = 0, imageHeight = 0;
        // A stretched background is scaled to fill the room: a 320 wide image in a 640 wide room
        // gets xscale 2. A size of 0 or less leaves the scale alone, which also avoids a division
        // by zero.
        if (ReadU32LE(b + 36) != 0 && g_RoomHooks.backgroundSize(bg.index, &imageWidth, &imageHeight)) {
            if (imageWidth > 0)
                bg.xscale = float(m_width) / float(imageWidth);
            if (imageHeight > 0)
                bg.yscale = float(m_height) / float(imageHeight);
        }
    }
    if (!ReadList(chunk, word(44), 56, "room view list", list))
        return false;
    for (size_t i = 0; i < list.size() && i < 8; ++i) {
        if (!list[i])
            continue;
        const uint8_t* v = list[i];
        RoomView& view = m_views[i];
        auto w = [&](int k) { return int32_t(ReadU32LE(v + 4 * k)); };
        view.visible = w(0) != 0;
        view.x = float(w(1));
        view.y = float(w(2));
        view.width = float(w(3));
        view.height = float(w(4));
        view.portX = w(5);
        view.portY = w(6);
        view.portWidth = w(7);
        view.portHeight = w(8);
        view.angle = 0.0f;
        view.borderX = w(9);
        view.borderY = w(10);
        view.hspeed = w(11);
        view.vspeed = w(12);
        view.object = w(13);
        // Comes last because the camera is made from the view's finished fields.
        if (g_IsVersion2Data)
            view.camera = g_RoomHooks.cameraFromView(&view);
    }
    m_hasEntry = true;
    if (!ReadList(chunk, word(48), 48, "room instance list", list))
        return false;
    for (const uint8_t* e : list) {
        if (!e)
            continue;
        RoomInstanceEntry ie;
        // ReadList has checked 48 bytes per entry, so RoomInstanceEntry must not grow beyond that.
        // Copying the bytes also avoids any demand on their alignment.
        std::memcpy(&ie, e, sizeof ie);
        // The number from the data is replaced by the result of Code_Create, and CopyFrom hands
        // that to Code_Get when it makes the instance.
        ie.creationCode = Code_Create(ie.creationCode, 0);
        ie.preCreateCode = Code_Create(ie.preCreateCode, 0);
        m_instanceEntries.push_back(ie);
    }
    if (!ReadList(chunk, word(52), 48, "room tile list", list))
        return false;
    for (const uint8_t* e : list) {
        if (!e)
            continue;
        RoomTileEntry te;
        std::memcpy(&te, e, sizeof te);
        m_tileEntries.push_back(te);
    }
    // Word 88 lies past the basic entry, so the level test must come first. The same holds for
    // word 92 below.
    if (level >= 2 && !g_RoomHooks.loadLayers(this, chunk, word(88)))
        return false;
    if (level < 3 || word(92) == 0)
        return true;
    uint32_t sequenceCount = 0;
    const uint8_t* sequences = nullptr;
    if (!chunk.WordTable(word(92), sequenceCount, sequences, "room sequence list"))
        return false;
    if (g_pRoomLoadSequences)
        g_pRoomLoadSequences(this, sequences, int32_t(sequenceCount));
    return true;
}

// Fills this room from another in three parts: the settings, then instances and tiles made from
// the entries if createInstances is set, then copies of the source's live instances. The source's
// own chains stay as they are, and the name is not copied. A null source with resetFirst leaves a
// cleared room.
void CRoom::CopyFrom(CRoom* source, bool resetFirst, bool createInstances)
{
    if (resetFirst)
        Clear();
    if (!source)
        return;
    MM_FREE(m_pCaption);
    m_pCaption = MM_CopyText(source->m_pCaption);
    m_width = source->m_width;
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_persistent = source->m_persistent;
    m_colour = source->m_colour;
    m_showColour = source->m_showColour;
    MM_FREE(m_pCreationCodeName);
    m_pCreationCodeName = MM_CopyText(source->m_pCreationCodeName);
    if (m_ownsCreationCode)
        delete m_pCreationCode;
    m_pCreationCode = source->m_pCreationCode;
    // The code object still belongs to the source; without this, Clear would delete it a second
    // time.
    m_ownsCreationCode = false;
    m_physics = source->m_physics;
    m_gravityX = source->m_gravityX;
    m_gravityY = source->m_gravityY;
    m_pixelsToMetres = source->m_pixelsToMetres;
    delete m_pPhysicsWorld;
    // The room gets a world of its own, so freeing one room leaves the other's world intact.
    m_pPhysicsWorld = source->m_pPhysicsWorld ? new CPhysicsWorld(*source->m_pPhysicsWorld) : nullptr;
    for (int i = 0; i < 8; ++i)
        m_backgrounds[i] = source->m_backgrounds[i];
    m_viewsEnabled = source->m_viewsEnabled;
    m_clearViewBackground = source->m_clearViewBackground;
    m_clearDisplay = source->m_clearDisplay;
    for (int i = 0; i < 8; ++i) {
        // The surface belongs to this room's view and is carried across the assignment that
        // overwrites the whole view.
        const int32_t surface = m_views[i].surface;
        m_views[i] = source->m_views[i];
        m_views[i].surface = surface;
        if (g_IsVersion2Data) {
            // Each room needs its own camera, or moving the view in one would move it in the
            // other.
            m_views[i].camera = g_RoomHooks.cloneCamera(source->m_views[i].camera);
        }
    }
    // The layers have to exist before the instances below are added to them.
    g_RoomHooks.buildLayers(this, source);
    m_hasEntry = source->m_hasEntry;
    m_instanceEntries = source->m_instanceEntries;
    m_tileEntries = source->m_tileEntries;
    if (createInstances && source->m_hasEntry) {
        m_createdIds.clear();
        for (const RoomInstanceEntry& e : source->m_instanceEntries) {
            if (e.objectIndex < 0)
                continue;
            // A carried instance is already alive under this id; creating it again would give two
            // instances with one id.
            bool carried = false;
            for (int32_t id : g_CarriedInstances)
                carried = carried || id == e.id;
            if (carried)
                continue;
            CInstance* inst = NewInstanceObject(float(e.x), float(e.y), e.id, e.objectIndex, true);
            inst->m_pCreationCode = Code_Get(e.creationCode);
            inst->m_pPreCreateCode = Code_Get(e.preCreateCode);
            inst->SetImageXScale(e.xscale);
            inst->SetImageYScale(e.yscale);
            inst->i_imagespeed = e.imageSpeed;
            inst->i_imageindex = float(e.imageIndex);
            // The low 24 bits are the blend colour and the top 8 the alpha: 0x80FF0000 gives blend
            // 0xFF0000 and alpha 128/255, about 0.5.
            inst->i_imageblend = int32_t(e.colour & 0xFFFFFF);
            inst->i_imagealpha = float(e.colour >> 24) / 255.0f;
            inst->UpdateUntransformed();
            inst->SetImageAngle(e.angle);
            // The shape is built only after the scales and the angle of the entry are set on the
            // instance.
            if (inst->m_pObject && inst->m_pObject->m_usesPhysics)
                BuildPhysicsShape(inst, this);
            g_RoomHooks.addInstanceToLayer(this, inst);
            if (g_GCEnabled)
                GCContainerAdd(AsObject(inst));
            RoomAddActive(m_active, inst);
            InstanceIdMap_Add(inst);
            Collision_AddInstance(inst);
            m_createdIds.push_back(e.id);
        }
        m_tiles.clear();
        for (const RoomTileEntry& t : source->m_tileEntries) {
            m_tiles.push_back(RoomTile{float(t.x), float(t.y), t.background, t.sourceX, t.sourceY, t.width, t.height,
                                       float(t.depth), t.id, t.xscale, t.yscale, int32_t(t.colour & 0xFFFFFF),
                                       float(t.colour >> 24) / 255.0f, true});
        }
    } else {
        // Without creation from entries, the tiles are copied in their present state, including
        // changes made since they were created.
        m_tiles = source->m_tiles;
    }
    for (CInstance* from = source->m_active.head; from; from = from->m_pNextDepth) {
        CInstance* copy = CopyLiveInstance(from, true);
        RoomAddActive(m_active, copy);
        InstanceIdMap_Add(copy);
    }
    for (CInstance* from = source->m_deactivated.head; from; from = from->m_pNextDepth) {
        CInstance* copy = CopyLiveInstance(from, false);
        // CopyLiveInstance cleared this flag, and DeleteInstance relies on it to choose the chain.
        copy->m_instFlags |= INST_IN_DEACTIVATED_LIST;
        InstanceChain_Append(m_deactivated, copy);
        InstanceIdMap_Add(copy);
    }
}

// Creates a live instance at once and enters it in every record an active one needs. The id is
// raised before use, so after 100001 the new instance gets 100002.
CInstance* CRoom::CreateInstanceAt(float x, float y, int32_t objectIndex)
{
    CInstance* inst = NewInstanceObject(x, y, ++g_LastInstanceId, objectIndex, true);
    if (inst->m_pObject && inst->m_pObject->m_usesPhysics)
        BuildPhysicsShape(inst, this);
    if (g_GCEnabled)
        GCContainerAdd(AsObject(inst));
    RoomAddActive(m_active, inst);
    InstanceIdMap_Add(inst);
    g_RoomHooks.addInstanceToLayer(this, inst);
    Collision_AddInstance(inst);
    return inst;
}

// Only records an entry; no instance exists until a CopyFrom with createInstances reads it. The
// position is cut to whole numbers, so 12.9 becomes 12.
int32_t CRoom::AddInstanceEntry(float x, float y, int32_t objectIndex)
{
    RoomInstanceEntry entry{};
    entry.x = int32_t(x);
    entry.y = int32_t(y);
    entry.objectIndex = objectIndex;
    entry.id = ++g_LastInstanceId;
    // -1 marks both code slots as empty.
    entry.creationCode = -1;
    entry.preCreateCode = -1;
    entry.xscale = entry.yscale = entry.imageSpeed = 1.0f;
    // All bits set means a white blend and full alpha when CopyFrom splits the value.
    entry.colour = 0xFFFFFFFFu;
    m_instanceEntries.push_back(entry);
    m_hasEntry = true;
    return entry.id;
}

void CRoom::ClearInstances()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do. Live
    // instances are not touched.
    std::vector<RoomInstanceEntry>().swap(m_instanceEntries);
}

// Enters an instance made elsewhere into this room, keeping its id and state. It must not be in
// another chain at this point.
void CRoom::AddExistingInstance(CInstance* inst)
{
    if (g_GCEnabled)
        GCContainerAdd(AsObject(inst));
    RoomAddActive(m_active, inst);
    InstanceIdMap_Add(inst);
    g_RoomHooks.addInstanceToLayer(this, inst);
    Collision_AddInstance(inst);
}

// Takes the instance out of the room's chains without deleting it. Both chains are searched, so an
// instance in neither is left linked as it is. The layer, the id map and the collision tree are
// not touched here.
void CRoom::RemoveInstance(CInstance* inst)
{
    for (CInstance* a = m_deactivated.head; a; a = a->m_pNextDepth)
        if (a == inst) {
            InstanceChain_Unlink(m_deactivated, inst);
            break;
        }
    for (CInstance* a = m_active.head; a; a = a->m_pNextDepth)
        if (a == inst) {
            InstanceChain_Unlink(m_active, inst);
            break;
        }
    Unregister(inst);
}

void CRoom::DeleteInstance(CInstance* inst, bool unregister)
{
    // The flag must match the chain the instance is really in; otherwise the head, tail and count
    // of the other chain would be changed.
    InstanceChain_Unlink((inst->m_instFlags & INST_IN_DEACTIVATED_LIST) ? m_deactivated : m_active, inst);
    ReleaseInstance(this, inst, unregister);
}

void CRoom::DeleteAllInstances()
{
    // Unlinking moves the head on, so the loop reads it afresh and ends when the chain is empty.
    while (CInstance* inst = m_active.head) {
        InstanceChain_Unlink(m_active, inst);
        // The run code must drop its references while the pointer is still valid.
        Run_ForgetInstance(inst);
        ReleaseInstance(this, inst, true);
    }
}

void CRoom::DeleteDeactivatedInstances()
{
    while (CInstance* inst = m_deactivated.head) {
        InstanceChain_Unlink(m_deactivated, inst);
        Run_ForgetInstance(inst);
        ReleaseInstance(this, inst, true);
    }
}

// Completes destructions that were put off until their frame lies below the limit. At room end in
// frame 50 the limit is 51, so one deferred in frame 50 is included.
void CRoom::FinishDeferredDestructions(bool endingRoom)
{
    // At the end of a room nothing can roll back past the current frame any more.
    const int64_t limit = endingRoom ? Rollback_GetFrame() + 1 : Rollback_GetFrame2();
    for (CInstance* inst = m_active.head; inst && g_DeferredDestroyCount > 0;) {
        CInstance* next = inst->m_pNextDepth;
        if ((inst->m_instFlags & INST_DESTROY_DEFERRED) && inst->m_deferredFrame < limit) {
            --g_DeferredDestroyCount;
            // With this flag the instance goes through the full destroy command; without it, only
            // the clean-up event runs and the instance is marked dead here.
            if (inst->m_instFlags & INST_DEFERRED_DESTROY_EVENT) {
                Command_DestroyInstance(inst);
            } else {
                PerformEvent(inst, inst, EVENT_CLEANUP, 0);
                // The flag and the count go together: RemoveDeadInstances frees flagged instances
                // only while the count is above 0.
                inst->m_instFlags |= INST_DEAD;
                ++g_DeadInstanceCount;
            }
        }
        inst = next;
    }
}

// Frees every instance marked dead, in both chains. Deferred destructions are finished first so
// that those they mark dead are freed in the same call.
void CRoom::RemoveDeadInstances(bool endingRoom)
{
    if (g_DeferredDestroyCount > 0)
        FinishDeferredDestructions(endingRoom);
    // A mass destruction rebuilds the tree from the survivors instead of removing entries one by
    // one; the dead are then out of it before they are freed.
    if (g_DeadInstanceCount > 250)
        Collision_RebuildTree(false);
    for (InstanceChain* list : {&m_active, &m_deactivated}) {
        for (CInstance* inst = list->head; inst && g_DeadInstanceCount > 0;) {
            CInstance* next = inst->m_pNextDepth;
            if (inst->m_instFlags & INST_DEAD) {
                InstanceChain_Unlink(*list, inst);
                // A dead instance may still be waiting for a depth change; it must leave that list
                // before its memory goes.
                PendingList_Remove(g_DepthChangeList, inst);
                ReleaseInstance(this, inst, true);
            }
            inst = next;
        }
    }
    g_DeadInstanceCount = 0;
}

// Moves instances to the chain their flags ask for. INST_DEACTIVATED is the wish and
// INST_IN_DEACTIVATED_LIST records the chain they are in, so the two may differ until this runs.
void CRoom::ProcessActivation()
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_UPDATE_ACTIVE_LISTS);
    for (CInstance* inst = m_deactivated.head; inst;) {
        CInstance* next = inst->m_pNextDepth;
        if (!(inst->m_instFlags & INST_DEACTIVATED)) {
            InstanceChain_Unlink(m_deactivated, inst);
            // Both chains use the same link fields, so the instance has to be unlinked from one
            // before it joins the other. Its place is found again by depth.
            RoomAddActive(m_active, inst);
            inst->m_instFlags &= ~INST_IN_DEACTIVATED_LIST;
            ObjectAddInstance(inst->m_pObject, inst);
        }
        inst = next;
    }
    for (CInstance* inst = m_active.head; inst;) {
        CInstance* next = inst->m_pNextDepth;
        if (inst->m_instFlags & INST_DEACTIVATED) {
            InstanceChain_Unlink(m_active, inst);
            // Deactivated instances leave the active chain, their type's list and the collision
            // tree, and so are no longer found through those.
            InstanceChain_Append(m_deactivated, inst);
            ObjectRemoveInstance(inst->m_pObject, inst);
            Collision_RemoveInstance(inst);
            inst->m_instFlags |= INST_IN_DEACTIVATED_LIST;
        }
        inst = next;
    }
}

void CRoom::CleanUpPersistent()
{
    for (CInstance* inst = m_active.head; inst;) {
        CInstance* next = inst->m_pNextDepth;
        if (inst->m_instFlags & INST_PERSISTENT)
            PerformEvent(inst, inst, EVENT_CLEANUP, 0);
        inst = next;
    }
}

// ---- the table and the order ----

namespace {
// Leaves s_order alone, so an order set before Room_Load survives the loading; Room_Init clears it
// as well.
void FreeRoomTable()
{
    for (CRoom* room : s_rooms)
        delete room;
    s_rooms.clear();
    s_names.clear();
    s_named.clear();
}
} // namespace

void Room_Init()
{
    FreeRoomTable();
    s_order.clear();
    g_RoomHooks.resetDrawState();
}

void Room_MakeDefaultCamera()
{
    if (g_IsVersion2Data)
        g_DefaultCameraId = g_RoomHooks.createCamera();
}

bool Room_Load(const ChunkReader& chunk)
{
    FreeRoomTable();
    // The header, read before this chunk, recorded the last instance and tile ids of the data.
    Room_SetLastInstanceId(g_GameHeader.lastInstanceId);
    Room_SetLastTileId(g_GameHeader.lastTileId);
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "room list"))
        return false;
    // All slots are made up front, so a room with position 0 stays null and keeps its number.
    s_rooms.assign(count, nullptr);
    s_names.assign(count, std::string());
    s_named.assign(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32LE(offsets + 4 * size_t(i));
        if (at == 0)
            continue;
        auto* room = new CRoom();
        // Stored before loading, so a room whose load fails is still owned by the table and freed
        // with it.
        s_rooms[i] = room;
        if (!room->LoadFromChunk(chunk, at))
            return false;
        s_names[i] = room->m_pName ? room->m_pName : "";
        s_named[i] = true;
    }
    // Cameras made later never take a slot below those of the rooms' views.
    if (g_IsVersion2Data)
        g_RoomHooks.keepTemplateCameras();
    return true;
}

void Room_SetOrder(const int32_t* rooms, int count)
{
    // A negative count is treated as 0 and gives an empty order.
    s_order.assign(rooms, rooms + (count > 0 ? count : 0));
}

int32_t Room_Number() { return int32_t(s_rooms.size()); }

bool Room_Exists(int32_t index)
{
    // The negative test must come first, as the cast to size_t would turn -1 into a huge index.
    return index >= 0 && size_t(index) < s_rooms.size() && s_rooms[size_t(index)] != nullptr;
}

CRoom* Room_Data(int32_t index)
{
    return Room_Exists(index) ? s_rooms[size_t(index)] : nullptr;
}

const char* Room_Name(int32_t index)
{
    // The text belongs to s_names, so the pointer is good only until the table changes; adding a
    // room can already move it.
    return Room_Exists(index) ? s_names[size_t(index)].c_str() : "<undefined>";
}

int32_t Room_FindByName(const char* name)
{
    if (!name)
        return -1;
    // Absent rooms have an empty name, so the null test keeps a search for an empty name from
    // finding them.
    for (size_t i = 0; i < s_rooms.size(); ++i)
        if (s_rooms[i] && s_names[i] == name)
            return int32_t(i);
    return -1;
}

int32_t Room_CountPresent()
{
    int32_t n = 0;
    for (CRoom* room : s_rooms)
        n += room != nullptr;
    return n;
}

int32_t Room_First() { return s_order.empty() ? -1 : s_order.front(); }
int32_t Room_Last() { return s_order.empty() ? -1 : s_order.back(); }

int32_t Room_Next(int32_t room)
{
    const int n = int(s_order.size());
    if (n < 2)
        return -1;
    // Searches backwards from the last but one place, so for a room listed twice the later place
    // counts: in 3, 5, 3, 7 the room after 3 is 7. The last room has no next and gives -1.
    for (int i = n - 2; i >= 0; --i)
        if (s_order[size_t(i)] == room)
            return s_order[size_t(i) + 1];
    return -1;
}

int32_t Room_Previous(int32_t room)
{
    const int n = int(s_order.size());
    if (n < 2)
        return -1;
    // Searches forwards from the second place: in 3, 5, 3, 7 the room before the 3 is 5. The first
    // room, unless listed again, gives -1.
    for (int i = 1; i < n; ++i)
        if (s_order[size_t(i)] == room)
            return s_order[size_t(i) - 1];
    return -1;
}

int32_t Room_Add()
{
    // The three vectors grow together, so the size of one is the number of the new room and also
    // makes its default name, such as __newroom4.
    const int32_t index = int32_t(s_names.size());
    auto* room = new CRoom();
    room->m_hasEntry = true;
    room->m_pName = MM_CopyText(("__newroom" + std::to_string(index)).c_str());
    s_rooms.push_back(room);
    s_names.emplace_back(room->m_pName);
    s_named.push_back(true);
    return index;
}

int32_t Room_Duplicate(int32_t source)
{
    if (!Room_Exists(source))
        return -1;
    const int32_t index = Room_Add();
    // Fetched by number after Room_Add, which may have moved the table's storage.
    CRoom* copy = s_rooms[size_t(index)];
    // Takes over the entries without creating instances from them, and keeps the default name that
    // Room_Add gave.
    copy->CopyFrom(s_rooms[size_t(source)], false, false);
    // A duplicated room keeps its view cameras: they are no runtime room's to drop at room end.
    for (const RoomView& view : copy->m_views)
        g_RoomHooks.disownCamera(view.camera);
    return index;
}

bool Room_Assign(int32_t target, int32_t source)
{
    if (!Room_Exists(target) || !Room_Exists(source))
        return false;
    // The target is replaced by a new object that keeps its number and name, so pointers got
    // earlier from Room_Data for it are no longer valid.
    auto* room = new CRoom();
    room->CopyFrom(s_rooms[size_t(source)], false, true);
    MM_FREE(room->m_pName);
    room->m_pName = MM_CopyText(s_names[size_t(target)].c_str());
    delete s_rooms[size_t(target)];
    s_rooms[size_t(target)] = room;
    return true;
}

void Room_SetLastInstanceId(int32_t id) { g_LastInstanceId = id; }
void Room_SetLastTileId(int32_t id) { s_lastTileId = id; }
int32_t Room_LastTileId() { return s_lastTileId; }

void Room_Shutdown()
{
    Room_FreeRuntimeCopies();
    CRoom* current = g_pCurrentRoom;
    // Cleared before the deletion, so that Free finds no previous room to restore and rebuilds no
    // collision tree for one.
    g_pCurrentRoom = nullptr;
    bool currentIsTemplate = false;
    // The current room may be one from the table, which Room_Init frees; deleting it here too
    // would free it twice.
    for (CRoom* room : s_rooms)
        currentIsTemplate = currentIsTemplate || room == current;
    if (current && !currentIsTemplate)
        delete current;
    Room_Init();
    g_CurrentRoomIndex = -1;
    // The instance entries of the rooms just released name their code through this table.
    Code_FreeRoomTable();
}

void Room_FreeAll()
{
    Room_Shutdown();
}

namespace {
// A runtime error in a room's creation code names the room.
const char* RoomCreationName()
{
    return g_CurrentEventType == EVENT_TYPE_ROOM_CREATION ? Room_Name(g_CurrentRoomIndex) : nullptr;
}
// The initializer exists for its side effect: it installs the hook during static initialization,
// and the comma makes the stored value true.
const bool s_ErrorHookInstalled = (g_ErrorReportHooks.roomCreationName = RoomCreationName, true);
} // namespace

// Moves each background by its speed once per call. Positions are not wrapped here and keep
// growing.
void CRoom::ScrollBackgrounds()
{
    for (RoomBackground& b : m_backgrounds) {
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}
