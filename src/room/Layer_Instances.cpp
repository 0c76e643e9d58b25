// Instances on layers: in rooms of version-2 data every instance stands on a layer, held by an
// instance element, and follows its depth and activation changes there.
#include "room/Layer.h"
#include "room/Room_Layers.h"

#include "core/Game_Data.h"
#include "game/Instance.h"
#include "game/Room.h"
#include "core/Console.h"

#include <cstdlib>

namespace {

// The element must be on this very layer, since the head, tail and count changed are the layer's.
// Its links are cleared, so a caller walking the list has to read the neighbour beforehand.
void UnlinkElement(CLayer* layer, CLayerElement* e)
{
    (e->m_pPrev ? e->m_pPrev->m_pNext : layer->m_elementsHead) = e->m_pNext;
    (e->m_pNext ? e->m_pNext->m_pPrev : layer->m_elementsTail) = e->m_pPrev;
    e->m_pNext = e->m_pPrev = nullptr;
    --layer->m_elementCount;
}

void LinkAtHead(CLayer* layer, CLayerElement* e)
{
    e->m_pPrev = nullptr;
    // On an empty layer the new element becomes the tail as well as the head.
    e->m_pNext = layer->m_elementsHead;
    (layer->m_elementsHead ? layer->m_elementsHead->m_pPrev : layer->m_elementsTail) = e;
    layer->m_elementsHead = e;
    ++layer->m_elementCount;
}

void LinkAtTail(CLayer* layer, CLayerElement* e)
{
    e->m_pNext = nullptr;
    e->m_pPrev = layer->m_elementsTail;
    (layer->m_elementsTail ? layer->m_elementsTail->m_pNext : layer->m_elementsHead) = e;
    layer->m_elementsTail = e;
    ++layer->m_elementCount;
}

CLayerInstanceElement* MappedElement(CRoom* room, int32_t instanceId)
{
    // The map is keyed by instance id and can hold an element whose instance does not exist yet,
    // so a caller must check m_pInstance too.
    CLayerInstanceElement** found = room->m_instanceElementLookup.Find(instanceId);
    return found ? *found : nullptr;
}

// The first dynamic layer of a depth, or a new one.
CLayer* DynamicLayerAt(CRoom* room, int32_t depth)
{
    // The search stops at the first greater depth, which relies on the layers being linked by
    // rising depth. A layer of the same depth that is not dynamic is passed over.
    for (CLayer* layer = room->m_layersHead; layer && layer->m_depth <= depth; layer = layer->m_pNext)
        if (layer->m_depth == depth && layer->m_dynamic)
            return layer;
    return CreateLayerAtDepth(room, depth);
}

} // namespace

void AddInstanceToLayer(CRoom* room, CInstance* inst)
{
    if (!room || !inst || !g_IsVersion2Data || (inst->m_instFlags & INST_ON_LAYER))
        return;
    // The layer is chosen in this order: the one the instance names, the one where an element
    // waits for it, and last a dynamic layer at its depth. The depth is cut to a whole number, so
    // 12.7 looks for 12.
    CLayer* layer = inst->m_layerId != -1 ? GetLayerFromID(room, inst->m_layerId) : nullptr;
    // An element of the room's data waiting for this instance already names its layer.
    if (!layer)
        if (CLayerInstanceElement* waiting = MappedElement(room, inst->i_id); waiting && !waiting->m_pInstance)
            layer = waiting->m_pLayer;
    if (!layer)
        layer = DynamicLayerAt(room, int32_t(inst->i_depth));
    AddInstanceToSpecificLayer(room, layer, inst);
}

void AddInstanceToSpecificLayer(CRoom* room, CLayer* layer, CInstance* inst)
{
    if (!room || !layer || !inst || (inst->m_instFlags & INST_ON_LAYER))
        return;
    CLayerInstanceElement* e = MappedElement(room, inst->i_id);
    const bool reused = e != nullptr;
    // An element that already holds an instance means this id is placed already; a second one
    // would break the rule of one element per instance id.
    if (e && e->m_pInstance) {
        g_pDebugConsole->Printf("Attempting to add instance %d multiple times to a layer\n", inst->i_id);
        return;
    }
    if (!e) {
        e = NewInstanceElement();
        e->m_id = g_ElementIdCounter++;
        e->m_instanceID = inst->i_id;
    }
    // A reused element keeps its place, so the instance stands on the element's layer.
    if (reused && e->m_pLayer)
        layer = e->m_pLayer;
    e->m_pInstance = inst;
    inst->m_instFlags |= INST_ON_LAYER;
    inst->m_layerId = layer->m_id;
    // The instance takes on the layer's depth, whatever depth it had before.
    inst->i_depth = float(layer->m_depth);
    e->m_bRuntimeDataInitialised = true;
    // Only a new element has to be linked and entered. A reused one is in the list already and
    // moves only if its instance is deactivated, to keep such elements at the tail.
    if (!reused)
        LayerInsertElement(room, layer, e, (inst->m_instFlags & INST_IN_DEACTIVATED_LIST) != 0);
    else if (inst->m_instFlags & INST_DEACTIVATED)
        ReorderInstanceElement(room, inst);
}

void RemoveInstanceFromLayer(CRoom* room, CInstance* inst)
{
    if (!inst || !(inst->m_instFlags & INST_ON_LAYER))
        return;
    if (CLayer* layer = GetLayerFromID(room, inst->m_layerId)) {
        RemoveInstanceFromSpecificLayer(room, layer, inst);
        return;
    }
    // The layer no longer exists, so there is no element to unlink; only the instance's own marks
    // are cleared.
    inst->m_instFlags &= ~INST_ON_LAYER;
    inst->m_layerId = -1;
}

void RemoveInstanceFromSpecificLayer(CRoom* room, CLayer* layer, CInstance* inst)
{
    if (!room || !layer || !inst || !(inst->m_instFlags & INST_ON_LAYER))
        return;
    CLayerInstanceElement* e = MappedElement(room, inst->i_id);
    if (!e || !e->m_pLayer)
        return;
    if (e->m_pLayer != layer) {
        g_pDebugConsole->Printf("Layer system integrity compromised, instance %d not on layer %d\n", inst->i_id,
                                layer->m_id);
        return;
    }
    // Both lookups and the cached last element must let go of the element before it is released,
    // or a later search would return freed memory.
    room->m_elementLookup.Remove(e->m_id);
    room->m_instanceElementLookup.Remove(inst->i_id);
    UnlinkElement(layer, e);
    if (room->m_pLastElementLookedUp == e)
        room->m_pLastElementLookedUp = nullptr;
    ReleaseInstanceElement(e);
    inst->m_instFlags &= ~INST_ON_LAYER;
    inst->m_layerId = -1;
    // A dynamic layer goes with its last element, so a caller must not use the layer pointer after
    // this call.
    if (layer->m_dynamic && layer->m_elementCount == 0)
        DestroyLayer(room, layer->m_id);
}

void UpdateInstanceLayerDepth(CRoom* room, CInstance* inst)
{
    if (!room || !inst || !(inst->m_instFlags & INST_ON_LAYER))
        return;
    CLayer* layer = GetLayerFromID(room, inst->m_layerId);
    if (!layer)
        return;
    // Depths are compared as whole numbers: 100.4 on a layer at 100 changes nothing.
    const int32_t d = int32_t(inst->i_depth);
    if (d == layer->m_depth)
        return;
    // A dynamic layer holding just this instance is moved along instead of being replaced. From
    // 100, a depth of 110.5 differs by 10.5 and moves the layer to 110; a depth of 120 differs by
    // 20, which is not under the limit, so the instance changes layers.
    if (std::abs(inst->i_depth - float(layer->m_depth)) < 20.0f && layer->m_dynamic && layer->m_elementCount == 1) {
        if (layer->m_elementsHead == MappedElement(room, inst->i_id))
            SetLayerDepth(room, layer, d, true);
        return;
    }
    RemoveInstanceFromLayer(room, inst);
    // Without a layer id, and with the old element gone, AddInstanceToLayer has to choose by the
    // new depth.
    inst->m_layerId = -1;
    AddInstanceToLayer(room, inst);
}

void ReorderInstanceElement(CRoom* room, CInstance* inst)
{
    if (!room || !inst || !g_IsVersion2Data || !(inst->m_instFlags & INST_ON_LAYER))
        return;
    CLayer* layer = GetLayerFromID(room, inst->m_layerId);
    CLayerInstanceElement* e = MappedElement(room, inst->i_id);
    if (!layer || !e || e->m_pLayer != layer)
        return;
    UnlinkElement(layer, e);
    // Active instances go to the head and deactivated ones to the tail. The draw walks rely on
    // this: they stop at the first deactivated instance, and the event walks also at the first
    // element of another type.
    if (inst->m_instFlags & INST_DEACTIVATED)
        LinkAtTail(layer, e);
    else
        LinkAtHead(layer, e);
}

int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId)
{
    if (!room)
        return -1;
    CLayerInstanceElement* e = MappedElement(room, instanceId);
    // The answer comes from the element, so it also works for an instance id whose instance has
    // not been created yet.
    return e && e->m_pLayer ? e->m_pLayer->m_id : -1;
}

void MoveDeactivatedElementsToTail(CLayer* layer)
{
    if (!layer)
        return;
    // Walk from the tail; each moved element goes behind those already checked.
    CLayerElement* e = layer->m_elementsTail;
    for (int32_t left = layer->m_elementCount; e && left > 0; --left) {
        CLayerElement* prev = e->m_pPrev;
        if (e->m_type == eLayerElement_Instance) {
            CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            // For A, d1, B, d2, with the d's deactivated, d2 is the tail and stays, then d1 moves
            // behind it, giving A, B, d2, d1. The previous link is read before the move, so a
            // moved element is not met again.
            if (inst && (inst->m_instFlags & INST_DEACTIVATED) && e != layer->m_elementsTail) {
                UnlinkElement(layer, e);
                LinkAtTail(layer, e);
            }
        }
        e = prev;
    }
}

void SetUpRoomLayerElements(CRoom* room)
{
    if (!room || !g_IsVersion2Data)
        return;
    // The elements from the room's data are set up first, so that the pass below deals only with
    // instances that did not get a place through them.
    for (CLayer* layer = room->m_layersHead; layer; layer = layer->m_pNext)
        for (CLayerElement* e = layer->m_elementsHead; e;) {
            // The set-up of an instance element may release another element of this layer.
            CLayerElement* next = e->m_pNext;
            CreateLayerElementHook(room, layer, e);
            e = next;
        }
    // Deactivated instances need a layer too. If an element still waits for one,
    // AddInstanceToSpecificLayer uses that element's layer instead of the one found here.
    for (InstanceChain* list : {&room->m_active, &room->m_deactivated})
        for (CInstance* inst = list->head; inst; inst = inst->m_pNextDepth) {
            if (inst->m_instFlags & INST_ON_LAYER)
                continue;
            CLayer* layer = inst->m_layerId != -1 ? GetLayerFromID(room, inst->m_layerId) : nullptr;
            if (!layer)
                layer = DynamicLayerAt(room, int32_t(inst->i_depth));
            AddInstanceToSpecificLayer(room, layer, inst);
        }
    // Runs last, once every instance has its element, and so covers the layers made in the pass
    // above as well.
    for (CLayer* layer = room->m_layersHead; layer; layer = layer->m_pNext)
        MoveDeactivatedElementsToTail(layer);
}

void TearDownRoomLayerElements(CRoom* room)
{
    // The loop reads m_pNext after the tear-down, so TearDownLayerElement has to leave the element
    // linked and allocated.
    if (room)
        for (CLayer* layer = room->m_layersHead; layer; layer = layer->m_pNext)
            for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext)
                TearDownLayerElement(room, e);
    // Done even for a null room. With the script instance gone, EventWalk may take its
    // single-instance shortcut again.
    LayerScriptInstance_Drop();
}

// ---- conveniences for the instance code ----

bool Layer_AddInstanceToLayerId(CRoom* room, CInstance* inst, int32_t layerId)
{
    CLayer* layer = GetLayerFromID(room, layerId);
    if (!layer)
        return false;
    // True says only that the layer was found; an instance already on a layer is left where it is.
    AddInstanceToSpecificLayer(room, layer, inst);
    return true;
}

bool Layer_Exists(CRoom* room, int32_t layerId, bool* madeForDepth)
{
    CLayer* layer = GetLayerFromID(room, layerId);
    // The out value is optional, and false when the layer does not exist.
    if (madeForDepth)
        *madeForDepth = layer && layer->m_dynamic;
    return layer != nullptr;
}

int32_t Layer_FindByName(CRoom* room, const char* name)
{
    CLayer* layer = GetLayerFromName(room, name);
    return layer ? layer->m_id : -1;
}

const char* Layer_Name(CRoom* room, int32_t layerId)
{
    CLayer* layer = GetLayerFromID(room, layerId);
    // The text belongs to the layer, so the pointer is good only as long as the layer keeps that
    // name.
    return layer ? layer->m_pName : nullptr;
}

float Layer_Depth(CRoom* room, int32_t layerId)
{
    CLayer* layer = GetLayerFromID(room, layerId);
    // A missing layer gives 0, which is also a valid depth; Layer_Exists tells the two apart.
    return layer ? float(layer->m_depth) : 0.0f;
}
