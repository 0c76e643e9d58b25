// Making, finding, moving and destroying a room's layers and their elements.
#include "room/Layer.h"
#include "room/Room_Layers.h"

#include "core/Memory_Manager.h"
#include "game/Function_Game_Routines.h"
#include "core/Game_Data.h"
#include "game/Instance.h"
#include "game/Room.h"
#include "room/Sequence_Element_Hooks.h"
#include "core/Console.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Until the hooks are filled in, newInstance is null, so setting up a sequence element reports
// failure and performEvent is never reached.
SequenceElementHooks g_SequenceElementHooks = {};

namespace {

// Each conditional picks the link to rewrite: the neighbour's, or the room's own head or tail at
// an end of the list. The layer lookup is left alone, so SetLayerDepth can move a layer with this
// and keep its id valid; callers that discard the layer remove the id themselves.
void UnlinkLayer(CRoom* room, CLayer* layer)
{
    (layer->m_pPrev ? layer->m_pPrev->m_pNext : room->m_layersHead) = layer->m_pNext;
    (layer->m_pNext ? layer->m_pNext->m_pPrev : room->m_layersTail) = layer->m_pPrev;
    layer->m_pNext = layer->m_pPrev = nullptr;
    --room->m_layerCount;
}

// Links layer before `before` (at the tail when null).
void LinkLayerBefore(CRoom* room, CLayer* layer, CLayer* before)
{
    layer->m_pNext = before;
    // Must be read before the lines below overwrite before->m_pPrev; otherwise the layer would
    // become its own predecessor.
    layer->m_pPrev = before ? before->m_pPrev : room->m_layersTail;
    (layer->m_pPrev ? layer->m_pPrev->m_pNext : room->m_layersHead) = layer;
    (before ? before->m_pPrev : room->m_layersTail) = layer;
    ++room->m_layerCount;
}

// Only the list links and the count change. The element keeps its m_pLayer, and the room's lookups
// still lead to it until ForgetElement runs.
void UnlinkElement(CLayer* layer, CLayerElement* e)
{
    (e->m_pPrev ? e->m_pPrev->m_pNext : layer->m_elementsHead) = e->m_pNext;
    (e->m_pNext ? e->m_pNext->m_pPrev : layer->m_elementsTail) = e->m_pPrev;
    e->m_pNext = e->m_pPrev = nullptr;
    --layer->m_elementCount;
}

// A null `after` means the head of the list, the opposite end from a null `before` in
// LinkLayerBefore.
void LinkElementAfter(CLayer* layer, CLayerElement* e, CLayerElement* after)
{
    e->m_pPrev = after;
    e->m_pNext = after ? after->m_pNext : layer->m_elementsHead;
    (e->m_pNext ? e->m_pNext->m_pPrev : layer->m_elementsTail) = e;
    (after ? after->m_pNext : layer->m_elementsHead) = e;
    ++layer->m_elementCount;
}

// An instance element whose instance has not been resolved yet counts as not live, just like one
// whose instance is deactivated.
bool IsLiveInstanceElement(const CLayerElement* e)
{
    if (e->m_type != eLayerElement_Instance)
        return false;
    const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
    return inst && !(inst->m_instFlags & INST_DEACTIVATED);
}

void ForgetElement(CRoom* room, CLayerElement* e)
{
    room->m_elementLookup.Remove(e->m_id);
    // GetLayerElementFromID tries this one-entry cache before the map, so a stale entry would hand
    // out an element that has gone back to its pool.
    if (room->m_pLastElementLookedUp == e)
        room->m_pLastElementLookedUp = nullptr;
}

void SetUpInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* e)
{
    // Both early returns leave the element on its layer but not initialised, so a later
    // CreateLayerElementHook call can try again.
    if (e->m_instanceID < 0)
        return;
    CInstance* inst = GetInstanceFromID(e->m_instanceID);
    if (!inst)
        return;
    if ((inst->m_instFlags & INST_ON_LAYER) && inst->m_layerId != -1) {
        // The instance leaves the element that held it; that element leaves every index too, and
        // the instance map leads to this element from now on.
        if (CLayer* old = GetLayerFromID(room, inst->m_layerId)) {
            for (CLayerElement* o = old->m_elementsHead; o; o = o->m_pNext) {
                // The new element is already linked when this runs and may sit on the same layer,
                // so it has to be passed over.
                if (o == e || o->m_type != eLayerElement_Instance)
                    continue;
                auto* held = static_cast<CLayerInstanceElement*>(o);
                if (held->m_pInstance != inst)
                    continue;
                UnlinkElement(old, held);
                ForgetElement(room, held);
                // Released without TearDownLayerElement or RemoveLayerElement: the instance lives
                // on, and its flag and layer id are set anew below.
                ReleaseInstanceElement(held);
                // The loop must end here, since o has just been released and its m_pNext can no
                // longer be followed.
                break;
            }
        }
    }
    e->m_pInstance = inst;
    inst->m_instFlags |= INST_ON_LAYER;
    inst->m_layerId = layer->m_id;
    // This map is keyed by instance id, while m_elementLookup is keyed by element id.
    room->m_instanceElementLookup.Insert(e->m_instanceID, e);
    e->m_bRuntimeDataInitialised = true;
}

void BuildTileBlocks(CLayerTileBlockElement* e)
{
    const int32_t n = e->m_pTiles ? int32_t(ReadU32LE(e->m_pTiles)) : 0;
    // The count is read from the first four bytes, but the pointers start one pointer size in, so
    // on a 64-bit build four bytes lie between them.
    auto** entries = e->m_pTiles ? reinterpret_cast<RoomTileEntry**>(e->m_pTiles + sizeof(void*)) : nullptr;
    TileBlock* block = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        // A block is added at every 32nd tile: 70 entries give three blocks with 32, 32 and 6
        // tiles used, and no entries give no block.
        if (i % 32 == 0) {
            block = NewTileBlock();
            block->m_pPrev = e->m_blocksTail;
            (e->m_blocksTail ? e->m_blocksTail->m_pNext : e->m_blocksHead) = block;
            e->m_blocksTail = block;
            ++e->m_blockCount;
        }
        const RoomTileEntry& t = *entries[i];
        // The packed colour is split: the low 24 bits stay a colour and the top byte becomes a
        // fraction from 0 to 1. 0x40FF8000 gives 0xFF8000 and 64/255, about 0.25.
        block->tiles[block->used++] = RoomTile{float(t.x),      float(t.y),      t.background,
                                               t.sourceX,       t.sourceY,       t.width,
                                               t.height,        float(t.depth),  t.id,
                                               t.xscale,        t.yscale,        int32_t(t.colour & 0xFFFFFF),
                                               float(t.colour >> 24) / 255.0f, true};
    }
    e->m_bRuntimeDataInitialised = true;
}

void SetUpSequenceElement(CRoom* room, CLayerSequenceElement* e)
{
    const int32_t instanceId = g_SequenceElementHooks.newInstance
                                   ? g_SequenceElementHooks.newInstance(e->m_sequenceIndex, e->m_headPosition, e->m_speedScale)
                                   : -1;
    // On failure the element stays on its layer uninitialised, so TearDownLayerElement will not
    // try to destroy an instance that was never made.
    if (instanceId < 0) {
        g_pDebugConsole->Printf("Couldn't create new sequence instance for layer element\n");
        return;
    }
    room->AddSequenceElement(e->m_id);
    // Stored before the event is performed, so code the event runs already finds the element
    // registered with the room and tied to its instance.
    e->m_instanceIndex = instanceId;
    g_SequenceElementHooks.performEvent(instanceId, 0, 0);
    e->m_bRuntimeDataInitialised = true;
}

} // namespace

// ---- layers ----

void InsertLayerByDepth(CRoom* room, CLayer* layer)
{
    // Passing equal depths puts a new layer after those already there: inserting 100 into 0, 100,
    // 100, 200 places it just before 200.
    CLayer* before = room->m_layersHead;
    while (before && before->m_depth <= layer->m_depth)
        before = before->m_pNext;
    LinkLayerBefore(room, layer, before);
    room->m_layerLookup.Insert(layer->m_id, layer);
}

// The dynamic mark lets AddElementAtDepth reuse the layer, SetLayerDepth merge it and
// DestroyLayerElement remove it once empty. Without a room the layer is returned unlinked and its
// id cannot be looked up.
CLayer* CreateLayerAtDepth(CRoom* room, int32_t depth)
{
    CLayer* layer = NewLayer();
    layer->m_id = NewLayerId();
    layer->m_depth = depth;
    layer->m_dynamic = true;
    if (room)
        InsertLayerByDepth(room, layer);
    return layer;
}

CLayer* CreateLayer(CRoom* room, int32_t depth, const char* name)
{
    CLayer* layer = NewLayer();
    layer->m_id = NewLayerId();
    layer->m_depth = depth;
    // The layer gets its own copy, so the caller's text need not outlive this call.
    layer->m_pName = MM_CopyText(name);
    if (room)
        InsertLayerByDepth(room, layer);
    return layer;
}

CLayer* GetLayerFromID(CRoom* room, int32_t layerId)
{
    if (!room)
        return nullptr;
    CLayer** found = room->m_layerLookup.Find(layerId);
    return found ? *found : nullptr;
}

CLayer* GetLayerFromName(CRoom* room, const char* name)
{
    if (!room || !name)
        return nullptr;
    for (CLayer* layer = room->m_layersHead; layer; layer = layer->m_pNext)
        if (layer->m_pName && strcasecmp(layer->m_pName, name) == 0)
            return layer;
    return nullptr;
}

CRoom* GetLayerTargetRoom()
{
    // A target index that yields no room falls back to the current room, the same as -1.
    if (g_LayerTargetRoom != -1)
        if (CRoom* room = Room_Data(g_LayerTargetRoom))
            return room;
    return g_pCurrentRoom;
}

void DestroyLayer(CRoom* room, int32_t layerId)
{
    CLayer* layer = GetLayerFromID(room, layerId);
    if (!layer || layer->m_beingDestroyed)
        return;
    // Set before the elements go, because removing them can destroy instances: a nested call for
    // this layer then returns at once instead of releasing it twice.
    layer->m_beingDestroyed = true;
    // Starts from the head each time, since every removal releases the element it was given.
    while (layer->m_elementsHead)
        RemoveLayerElement(room, layer, layer->m_elementsHead, true);
    UnlinkLayer(room, layer);
    // The id has to be read before ReleaseLayer takes the record back.
    room->m_layerLookup.Remove(layer->m_id);
    ReleaseLayer(layer);
}

void ClearRoomLayers(CRoom* room)
{
    if (!room)
        return;
    while (CLayer* layer = room->m_layersHead) {
        // Passing false keeps the instances alive; they are only detached from their layer.
        while (layer->m_elementsHead)
            RemoveLayerElement(room, layer, layer->m_elementsHead, false);
        UnlinkLayer(room, layer);
        ReleaseLayer(layer);
    }
    room->m_layerLookup.Clear();
    room->m_elementLookup.Clear();
    room->m_instanceElementLookup.Clear();
    room->m_pLastElementLookedUp = nullptr;
}

void SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    if (!room || !layer || layer->m_depth == depth)
        return;
    const int32_t old = layer->m_depth;
    layer->m_depth = depth;
    // Moving towards the head passes equal depths too, so the layer becomes the first of them. In
    // 0, 50, 50, 100, changing the 100 to 50 puts it right after the 0.
    if (depth < old) {
        CLayer* before = layer->m_pPrev;
        while (before && before->m_depth >= depth)
            before = before->m_pPrev;
        if (before == layer->m_pPrev)
            return;
        UnlinkLayer(room, layer);
        // The head is read after unlinking, so it cannot be the moving layer itself.
        LinkLayerBefore(room, layer, before ? before->m_pNext : room->m_layersHead);
        return;
    }
    for (CLayer* other = layer->m_pNext; other; other = other->m_pNext) {
        // Moving towards the tail also passes equal depths, so the layer becomes the last of them.
        // In 0, 50, 50, 100, changing the 0 to 50 puts it just before the 100.
        if (other->m_depth > depth) {
            if (other != layer->m_pNext) {
                UnlinkLayer(room, layer);
                LinkLayerBefore(room, layer, other);
            }
            return;
        }
        // Merging needs both layers dynamic and takes the first match found on the way to a
        // greater depth; the elements then belong to that layer.
        if (other->m_depth == depth && merge && other->m_dynamic && layer->m_dynamic) {
            for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext) {
                if (e->m_type == eLayerElement_Instance)
                    if (CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance)
                        inst->m_layerId = other->m_id;
                e->m_pLayer = other;
            }
            if (layer->m_elementsHead) {
                // The whole chain is joined to the other layer's tail in one step. The elements
                // keep their ids and addresses, so the element lookups stay right.
                layer->m_elementsHead->m_pPrev = other->m_elementsTail;
                (other->m_elementsTail ? other->m_elementsTail->m_pNext : other->m_elementsHead) = layer->m_elementsHead;
                other->m_elementsTail = layer->m_elementsTail;
                other->m_elementCount += layer->m_elementCount;
            }
            // The layer must be empty before its release, as its former elements now hang on the
            // other layer's list.
            layer->m_elementsHead = layer->m_elementsTail = nullptr;
            layer->m_elementCount = 0;
            MoveDeactivatedElementsToTail(other);
            UnlinkLayer(room, layer);
            room->m_layerLookup.Remove(layer->m_id);
            // After a merge the caller's layer pointer and id are no longer valid.
            ReleaseLayer(layer);
            return;
        }
    }
    if (layer != room->m_layersTail) {
        UnlinkLayer(room, layer);
        LinkLayerBefore(room, layer, nullptr);
    }
}

// ---- elements ----

void LayerInsertElement(CRoom* room, CLayer* layer, CLayerElement* e, bool atTail)
{
    if (!room || !layer || !e)
        return;
    if (atTail) {
        LinkElementAfter(layer, e, layer->m_elementsTail);
    } else if (e->m_type == eLayerElement_Instance) {
        // Instances go to the head, so the newest one comes first on the layer.
        LinkElementAfter(layer, e, nullptr);
    } else {
        // Other kinds go behind the unbroken run of live instances at the head. With live A, live
        // B, sprite S, live C, a new sprite lands between B and S.
        CLayerElement* after = nullptr;
        for (CLayerElement* o = layer->m_elementsHead; o && IsLiveInstanceElement(o); o = o->m_pNext)
            after = o;
        LinkElementAfter(layer, e, after);
    }
    e->m_pLayer = layer;
    room->m_elementLookup.Insert(e->m_id, e);
    if (e->m_type == eLayerElement_Instance)
        room->m_instanceElementLookup.Insert(static_cast<CLayerInstanceElement*>(e)->m_instanceID,
                                             static_cast<CLayerInstanceElement*>(e));
}

int32_t AddElementToLayer(CRoom* room, CLayer* layer, CLayerElement* e, bool setUp)
{
    if (!room || !layer || !e)
        return -1;
    // Numbered before insertion because LayerInsertElement uses the id as the lookup key.
    e->m_id = g_ElementIdCounter++;
    LayerInsertElement(room, layer, e, false);
    if (setUp)
        CreateLayerElementHook(room, layer, e);
    return e->m_id;
}

int32_t AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* e, bool setUp, bool dynamicOnly)
{
    if (!room || !e)
        return -1;
    CLayer* found = nullptr;
    // Layers are in ascending depth, so the search can stop at the first deeper one.
    for (CLayer* layer = room->m_layersHead; layer && layer->m_depth <= depth; layer = layer->m_pNext)
        if (layer->m_depth == depth && (!dynamicOnly || layer->m_dynamic)) {
            found = layer;
            break;
        }
    if (!found) {
        // Without dynamicOnly no layer is created: the element is not inserted and stays with the
        // caller.
        if (!dynamicOnly)
            return -1;
        found = CreateLayerAtDepth(room, depth);
    }
    return AddElementToLayer(room, found, e, setUp);
}

void CreateLayerElementHook(CRoom* room, CLayer* layer, CLayerElement* e)
{
    // The flag makes repeated calls harmless: tile blocks and sequence instances are not built
    // twice.
    if (!e || e->m_bRuntimeDataInitialised)
        return;
    switch (e->m_type) {
    case eLayerElement_Instance:
        if (room && layer)
            SetUpInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(e));
        break;
    case eLayerElement_TileBlock: BuildTileBlocks(static_cast<CLayerTileBlockElement*>(e)); break;
    case eLayerElement_Sequence:
        if (room)
            SetUpSequenceElement(room, static_cast<CLayerSequenceElement*>(e));
        break;
    default: e->m_bRuntimeDataInitialised = true; break;
    }
}

void TearDownLayerElement(CRoom* room, CLayerElement* e)
{
    if (!e || !e->m_bRuntimeDataInitialised)
        return;
    switch (e->m_type) {
    case eLayerElement_Instance: {
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        // Looked up by id instead of through m_pInstance, so an instance that no longer exists is
        // not touched.
        if (ie->m_instanceID >= 0)
            if (CInstance* inst = GetInstanceFromID(ie->m_instanceID)) {
                inst->m_instFlags &= ~INST_ON_LAYER;
                inst->m_layerId = -1;
            }
        ie->m_pInstance = nullptr;
        break;
    }
    case eLayerElement_TileBlock: {
        auto* t = static_cast<CLayerTileBlockElement*>(e);
        for (TileBlock* b = t->m_blocksHead; b;) {
            // Read before the release, which takes the block's links away.
            TileBlock* next = b->m_pNext;
            ReleaseTileBlock(b);
            b = next;
        }
        t->m_blocksHead = t->m_blocksTail = nullptr;
        t->m_blockCount = 0;
        break;
    }
    case eLayerElement_Sequence: {
        auto* s = static_cast<CLayerSequenceElement*>(e);
        if (room)
            room->RemoveSequenceElement(s->m_id);
        if (g_SequenceElementHooks.destroyInstance)
            g_SequenceElementHooks.destroyInstance(s->m_instanceIndex);
        break;
    }
    default: break;
    }
    // Cleared so that CreateLayerElementHook can set the element up again.
    e->m_bRuntimeDataInitialised = false;
}

void RemoveLayerElement(CRoom* room, CLayer* layer, CLayerElement* e, bool destroyInstance)
{
    if (!room || !layer || !e)
        return;
    // Forgotten first, so lookups by id made during the tear-down or the destruction no longer
    // find it.
    ForgetElement(room, e);
    TearDownLayerElement(room, e);
    if (e->m_type == eLayerElement_Instance) {
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        CLayerInstanceElement** mapped = room->m_instanceElementLookup.Find(ie->m_instanceID);
        // SetUpInstanceElement may have given this instance to a newer element; that element's
        // entry must survive.
        if (mapped && *mapped == ie)
            room->m_instanceElementLookup.Remove(ie->m_instanceID);
        // TearDownLayerElement has cleared the pointer of an initialised element, so this detaches
        // one that holds an instance without having been set up.
        if (ie->m_pInstance) {
            ie->m_pInstance->m_instFlags &= ~INST_ON_LAYER;
            ie->m_pInstance->m_layerId = -1;
        }
        if (destroyInstance && ie->m_instanceID != -14)
            DestroyInstances(nullptr, nullptr, ie->m_instanceID, true, false);
    }
    // The element stays linked until the instance is gone, and is released last because its fields
    // are read up to here.
    UnlinkElement(layer, e);
    ReleaseLayerElement(e);
}

void DestroyLayerElement(CRoom* room, int32_t elementId, bool removeEmptyDynamicLayer, bool destroyInstance)
{
    CLayer* layer = nullptr;
    CLayerElement* e = GetLayerElementFromID(room, elementId, &layer);
    if (!e || !layer)
        return;
    RemoveLayerElement(room, layer, e, destroyInstance);
    if (removeEmptyDynamicLayer && layer->m_dynamic && layer->m_elementCount == 0)
        DestroyLayer(room, layer->m_id);
}

CLayerElement* GetLayerElementFromID(CRoom* room, int32_t elementId, CLayer** outLayer)
{
    if (!room)
        return nullptr;
    // A miss leaves the cache as it was. When nothing is found outLayer is not written, so callers
    // preset it, as DestroyLayerElement does.
    CLayerElement* e = room->m_pLastElementLookedUp;
    if (!e || e->m_id != elementId) {
        CLayerElement** found = room->m_elementLookup.Find(elementId);
        e = found ? *found : nullptr;
        if (e)
            room->m_pLastElementLookedUp = e;
    }
    if (e && outLayer)
        *outLayer = e->m_pLayer;
    return e;
}

bool ResizeTilemapElement(CLayerTilemapElement* e, int32_t width, int32_t height)
{
    if (!e || (width == e->m_mapWidth && height == e->m_mapHeight))
        return true;
    // Sizes below one become one, so a request for 0 by 5 gives a 1 by 5 map.
    const int32_t w = std::max(1, width), h = std::max(1, height);
    // Multiplied in 64 bits so the limit test sees the true product: 65536 by 65536 is one cell
    // over UINT32_MAX and is refused, leaving the old map unchanged.
    const uint64_t cells = uint64_t(w) * uint64_t(h);
    if (cells > UINT32_MAX)
        return false;
    auto* grid = static_cast<uint32_t*>(MM_ALLOC(size_t(cells) * sizeof(uint32_t), true));
    if (e->m_pTiles) {
        const int32_t rows = std::min(h, e->m_mapHeight), cols = std::min(w, e->m_mapWidth);
        // Copied row by row because the row length changes. From 4 by 3 to 6 by 2, two rows of
        // four cells are kept, and old row 1 moves from index 4 to index 6.
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(grid + size_t(r) * size_t(w), e->m_pTiles + size_t(r) * size_t(e->m_mapWidth),
                        size_t(std::max(cols, 0)) * sizeof(uint32_t));
        // A grid inside the game data image was not allocated on its own and must not be freed.
        if (!IsInGameData(e->m_pTiles))
            MM_FREE(e->m_pTiles);
    }
    e->m_pTiles = grid;
    e->m_mapWidth = w;
    e->m_mapHeight = h;
    return true;
}
