// The general layer built-ins: making, finding, moving, showing, scripting and destroying the
// layers of the room the layer built-ins address, their elements and the instances on them.
#include "room/Function_Layer_Args.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Run_Pending.h"
#include "game/Room.h"
#include "room/Room_Draw.h"
#include "vm/Function_Math.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The caller presets its result first and returns at once on false, since this raises the error
// but touches no result. With argc 1, needed 2 and "layer_depth" the text would be "layer_depth()
// - wrong number of arguments".
bool LayerArgCount(int argc, int needed, const char* name)
{
    if (argc == needed)
        return true;
    RuntimeError("%s() - wrong number of arguments", name);
    return false;
}

CLayer* LayerFromArg(CRoom* room, const RValue* args, int index)
{
    // The kind of the value decides, not its content: the text "12" is looked up as a layer name
    // and is never turned into the id 12.
    if (RValue_Kind(&args[index]) == VALUE_STRING)
        return room ? GetLayerFromName(room, RValue_GetString(&args[index])) : nullptr;
    // The id is read before the room is tested, so a value of the wrong kind raises its type error
    // even without a room.
    const int32_t id = ZqGI32(args, index);
    return room ? GetLayerFromID(room, id) : nullptr;
}

CLayerElement* LayerElementArg(CRoom* room, const RValue* args, int index, int32_t type)
{
    const int32_t id = ZqGI32(args, index);
    CLayerElement* e = room ? GetLayerElementFromID(room, id, nullptr) : nullptr;
    // This comparison is what makes the static_cast in LayerElementOf valid; callers must pass the
    // type constant that belongs to the class they cast to.
    return e && e->m_type == type ? e : nullptr;
}

CLayerElement* LayerElementOnLayer(const CLayer* layer, const RValue* args, int index)
{
    const int32_t id = ZqGI32(args, index);
    // A null layer gives an empty walk and so a null result. The kind of the element is not looked
    // at, which leaves that test to the caller.
    for (CLayerElement* e = layer ? layer->m_elementsHead : nullptr; e; e = e->m_pNext)
        if (e->m_id == id)
            return e;
    return nullptr;
}

namespace {

// A new array of numbers, result's old value released.
void NumberArray(RValue& result, const int32_t* values, int32_t count)
{
    // The old value must go before pArray is overwritten, or the reference it held would be lost
    // without being released.
    RValue_Free(&result);
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    ArraySetOwner(result.pArray);
    // The array gets its full size before the elements are filled. With a count of 0 it stays
    // empty and values is never read, so the null data pointer an empty vector may give is
    // allowed.
    result.pArray->Resize(count);
    for (int32_t i = 0; i < count; ++i)
        RValue_SetReal(&result.pArray->m_elements[i], double(values[i]));
}

// The "nothing found" answer is still an array, holding the single number -1, so a script can read
// element 0 without first testing the kind of the result.
void ArrayOfMinusOne(RValue& result)
{
    const int32_t none = -1;
    NumberArray(result, &none, 1);
}

// Count test with a message of the built-in's own wording.
bool CountIsWith(int argc, int needed, const char* message)
{
    if (argc == needed)
        return true;
    // The message goes through "%s" so that a percent sign in its wording could not be taken as a
    // format directive.
    RuntimeError("%s", message);
    return false;
}

// ---- layers by name or id ----

// The layer of argument 0 in the target room, after the preset and the count test; on a miss the
// console line (when given) is written.
CLayer* FoundLayer(RValue& result, double preset, int argc, RValue* args, int count, const char* countMessage,
                   const char* missLine)
{
    // The preset is written before any test, so callers can just return on null. Null stands for
    // both a wrong count, which has raised an error, and a miss, which at most wrote a console
    // line.
    LayerResult(result, preset);
    if (!CountIsWith(argc, count, countMessage))
        return nullptr;
    CLayer* layer = LayerFromArg(GetLayerTargetRoom(), args, 0);
    if (!layer && missLine)
        g_pDebugConsole->Output(missLine);
    return layer;
}

void F_LayerGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 1, "layer_get_id"))
        return;
    // This built-in takes a name alone: the argument is read as text, without the choice between
    // name and id that LayerFromArg offers.
    const char* name = ZqGS(args, 0);
    if (CLayer* layer = GetLayerFromName(GetLayerTargetRoom(), name))
        LayerResult(result, layer->m_id);
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CRoom* room = GetLayerTargetRoom();
    // The room is tested before the count, so without a room even a call with the wrong number of
    // arguments gives the array with -1 and raises no error.
    if (!room) {
        ArrayOfMinusOne(result);
        return;
    }
    if (!CountIsWith(argc, 1, "layer_get_id_at_depth() - takes a single argument"))
        return;
    const int32_t depth = ZqGI32(args, 0);
    std::vector<int32_t> ids;
    // Dynamic layers are left out, as in layer_get_all. If layers 3, 7 and 9 all have depth 100
    // and 7 is dynamic, the result is 3 and 9, in the order of the room's list.
    for (CLayer* l = room->m_layersHead; l; l = l->m_pNext)
        if (!l->m_dynamic && l->m_depth == depth)
            ids.push_back(l->m_id);
    if (ids.empty())
        ArrayOfMinusOne(result);
    else
        NumberArray(result, ids.data(), int32_t(ids.size()));
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A layer whose depth is -1 gives the same number as a missing layer; the console line is what
    // tells the two apart.
    if (CLayer* l = FoundLayer(result, -1, argc, args, 1, "layer_get_depth() - wrong number of arguments",
                               "layer_get_depth() - layer not found in current room\n"))
        LayerResult(result, l->m_depth);
}

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    // At least one argument is needed; a second is the name, and further ones are ignored. This is
    // why the shared exact-count test is not used.
    if (argc < 1) {
        RuntimeError("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = ZqGI32(args, 0);
    const char* name = argc >= 2 ? ZqGS(args, 1) : nullptr;
    CLayer* layer = CreateLayer(GetLayerTargetRoom(), depth, name);
    // The generated name contains the layer's id, so it can be made only after CreateLayer has
    // given the layer one.
    if (!name) {
        // Sixteen bytes are an exact fit: "_layer_" takes 7, a 32-bit id at most 8 hex digits, and
        // the terminator 1. An id of 255 gives "_layer_ff". A longer prefix needs a larger buffer.
        char made[16];
        std::snprintf(made, sizeof made, "%s_%x", "_layer", unsigned(layer->m_id));
        // The name is copied from the stack buffer into a block of its own, because the layer
        // keeps the pointer after this routine returns. The added byte holds the terminator.
        layer->m_pName = static_cast<char*>(MM_ALLOC(std::strlen(made) + 1, false));
        std::memcpy(layer->m_pName, made, std::strlen(made) + 1);
    }
    LayerResult(result, layer->m_id);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument may have been a name, so the id is taken from the layer that was found. The
    // result stays -1 after a successful destroy too.
    if (CLayer* l = FoundLayer(result, -1, argc, args, 1, "layer_destroy() - wrong number of arguments",
                               "layer_destroy() - layer not found in current room\n"))
        DestroyLayer(GetLayerTargetRoom(), l->m_id);
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // No console line is given for a miss, because absence is an ordinary answer to this question.
    if (FoundLayer(result, 0, argc, args, 1, "layer_exists() - wrong number of arguments", nullptr))
        LayerResult(result, 1);
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The kind of the result separates the cases: an unnamed layer gives an empty text, a missing
    // layer the number -1.
    if (CLayer* l = FoundLayer(result, -1, argc, args, 1, "layer_get_name() - takes a layer name or ID", nullptr))
        RValue_SetString(&result, l->m_pName ? l->m_pName : "");
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* l = FoundLayer(result, -1, argc, args, 1, "layer_get_all_elements() - takes one argument",
                           "layer_get_all_elements() - can't find specified layer\n");
    if (!l)
        return;
    std::vector<int32_t> ids;
    // Elements of all kinds are listed together, from head to tail. An empty layer gives an empty
    // array, not the one-element array with -1 that layer_get_id_at_depth uses; a missing layer
    // gives the number -1.
    for (CLayerElement* e = l->m_elementsHead; e; e = e->m_pNext)
        ids.push_back(e->m_id);
    NumberArray(result, ids.data(), int32_t(ids.size()));
}

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!CountIsWith(argc, 2, "layer_depth() - wrong number of parameters"))
        return;
    CRoom* room = GetLayerTargetRoom();
    if (!room)
        return;
    CLayer* layer = LayerFromArg(room, args, 0);
    if (!layer) {
        g_pDebugConsole->Output("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = ZqGI32(args, 1);
    // An unchanged depth ends the call here, so the layer is not handed to SetLayerDepth and none
    // of its instances are queued.
    if (depth == layer->m_depth)
        return;
    SetLayerDepth(room, layer, depth, false);
    // Each instance keeps its own copy of the depth in i_depth, which must follow the layer's.
    // Other kinds of element are skipped, as they have no such copy to update here.
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext) {
        if (e->m_type != eLayerElement_Instance)
            continue;
        // The pointer can be null: an element recorded in a room template has just the instance's
        // id until the room starts.
        if (CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance) {
            inst->i_depth = float(depth);
            // The instance is also put on g_DepthChangeList, so that code working from that list
            // learns of the new depth; setting i_depth alone would leave no record of the change.
            PendingList_Add(g_DepthChangeList, inst);
        }
    }
}

// Field setters and getters of a layer found by name or id; a miss is silent.
template <float CLayer::*Field> void SetLayerFloat(RValue& result, int argc, RValue* args, const char* message)
{
    // The field is a template argument, so each built-in below differs only in the member and
    // message it names. The value is read after the layer is found, and the result stays -1 even
    // on success.
    if (CLayer* l = FoundLayer(result, -1, argc, args, 2, message, nullptr))
        l->*Field = ZqGF(args, 1);
}

template <float CLayer::*Field> void GetLayerFloat(RValue& result, int argc, RValue* args, const char* message)
{
    // A missing layer gives 0, which cannot be told from a field that really is 0; a script that
    // needs the difference has to ask layer_exists.
    if (CLayer* l = FoundLayer(result, 0, argc, args, 1, message, nullptr))
        LayerResult(result, l->*Field);
}

void F_LayerX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // The x and y built-ins work on the layer's offset fields. The elements on the layer are not
    // touched here.
    SetLayerFloat<&CLayer::m_xoffset>(r, argc, args, "layer_x() - wrong number of arguments");
}
void F_LayerY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerFloat<&CLayer::m_yoffset>(r, argc, args, "layer_y() - wrong number of arguments");
}
void F_LayerHspeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerFloat<&CLayer::m_hspeed>(r, argc, args, "layer_hspeed() - wrong number of arguments");
}
void F_LayerVspeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerFloat<&CLayer::m_vspeed>(r, argc, args, "layer_vspeed() - wrong number of arguments");
}
void F_LayerGetX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetLayerFloat<&CLayer::m_xoffset>(r, argc, args, "layer_get_x() - wrong number of arguments");
}
void F_LayerGetY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetLayerFloat<&CLayer::m_yoffset>(r, argc, args, "layer_get_y() - wrong number of arguments");
}
void F_LayerGetHspeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetLayerFloat<&CLayer::m_hspeed>(r, argc, args, "layer_get_hspeed() - wrong number of arguments");
}
void F_LayerGetVspeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetLayerFloat<&CLayer::m_vspeed>(r, argc, args, "layer_get_vspeed() - wrong number of arguments");
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* l = FoundLayer(result, -1, argc, args, 2, "layer_set_visible() - wrong number of arguments",
                               "layer_set_visible() - could not find specified layer in current room\n"))
        l->m_visible = ZqGB(args, 1);
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing layer answers 0, the same as a hidden one, but also leaves a line on the console.
    if (CLayer* l = FoundLayer(result, 0, argc, args, 1, "layer_get_visible() - wrong number of arguments",
                               "layer_get_visible() - could not find specified layer in current room\n"))
        LayerResult(result, l->m_visible ? 1 : 0);
}

void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The shader number is stored as given, with no lookup at this point.
    if (CLayer* l = FoundLayer(result, -1, argc, args, 2, "layer_shader() - wrong number of arguments", nullptr))
        l->m_shaderID = ZqGI32(args, 1);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The preset is -1, so a missing layer and a layer whose stored shader is -1 give the same
    // answer.
    if (CLayer* l = FoundLayer(result, -1, argc, args, 1, "layer_get_shader() - wrong number of arguments", nullptr))
        LayerResult(result, l->m_shaderID);
}

// One body serves both the begin and the end script; the constant Begin picks the message, the
// setter and the test. A change made here affects both built-ins.
template <bool Begin> void LayerScript(RValue& result, int argc, RValue* args)
{
    CLayer* l = FoundLayer(result, -1, argc, args, 2,
                           Begin ? "layer_script_begin() - wrong number of arguments"
                                 : "layer_script_end() - wrong number of arguments",
                           nullptr);
    if (!l)
        return;
    // The whole value is passed on, not a number read from it, so deciding what counts as a script
    // is left to the layer's setters.
    if (Begin)
        l->SetBeginScript(args[1]);
    else
        l->SetEndScript(args[1]);
    // The test comes after the store, because the value given may leave the layer without a
    // script. LayerScriptInstance_Ensure is then not called.
    if (Begin ? l->HasBeginScript() : l->HasEndScript())
        LayerScriptInstance_Ensure();
}

void F_LayerScriptBegin(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { LayerScript<true>(r, argc, args); }
void F_LayerScriptEnd(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { LayerScript<false>(r, argc, args); }

template <bool Begin> void GetLayerScript(RValue& result, int argc, RValue* args)
{
    CLayer* l = FoundLayer(result, -1, argc, args, 1,
                           Begin ? "layer_get_script_begin() - wrong number of arguments"
                                 : "layer_get_script_end() - wrong number of arguments",
                           nullptr);
    if (!l)
        return;
    // The result is released before the copy overwrites it. The copy is made from the layer's own
    // field, so the stored script value stays with the layer.
    RValue_Free(&result);
    RValue_Copy(&result, Begin ? &l->m_beginScript : &l->m_endScript);
}

void F_LayerGetScriptBegin(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GetLayerScript<true>(r, argc, args); }
void F_LayerGetScriptEnd(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GetLayerScript<false>(r, argc, args); }

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = FoundLayer(result, -1, argc, args, 1, "layer_destroy_instances() - takes one argument",
                               "layer_destroy_instances() - can't find specified layer\n");
    if (!layer)
        return;
    CRoom* room = GetLayerTargetRoom();
    for (CLayerElement* e = layer->m_elementsHead; e;) {
        if (e->m_type != eLayerElement_Instance) {
            e = e->m_pNext;
            continue;
        }
        // The neighbour is remembered before the destroy call, since e and its links must not be
        // read afterwards.
        CLayerElement* previous = e->m_pPrev;
        DestroyLayerElement(room, e->m_id, false, true);
        // The walk resumes from what now follows the remembered neighbour, or from the head when
        // there was none. With sprite A and instances B and C, destroying B makes C the next of A,
        // and C is visited next. This relies on the call having unlinked the element; otherwise
        // the same one would come up again.
        e = previous ? previous->m_pNext : layer->m_elementsHead;
    }
}

// In a template, an instance is only recorded: the element binds to the instance when the room
// starts. The instance's earlier element in that template goes first.
void RecordInstanceInTemplate(CRoom* room, CLayer* layer, int32_t id)
{
    // The lookup is keyed by instance id, so an earlier element of this instance is found on
    // whichever layer of the template it lies.
    if (CLayerInstanceElement** found = room->m_instanceElementLookup.Find(id)) {
        CLayerInstanceElement* old = *found;
        CLayer** mapped = old->m_pLayer ? room->m_layerLookup.Find(old->m_pLayer->m_id) : nullptr;
        if (mapped) {
            CLayer* oldLayer = *mapped;
            // The layer registered under the id must be the very object the element points to. If
            // they differ, the mismatch is just reported and the old element is left alone, as
            // unlinking it from the wrong list would damage that list.
            if (oldLayer != old->m_pLayer) {
                g_pDebugConsole->Printf("Layer system integrity compromised, instance %d not on layer %d\n", id,
                                        oldLayer->m_id);
            } else {
                // The element is unlinked, put back on its pool and forgotten by both maps.
                RemoveLayerElement(room, oldLayer, old, false);
                if (oldLayer->m_dynamic && oldLayer->m_elementCount == 0)
                    DestroyLayer(room, oldLayer->m_id);
            }
        }
    }
    CLayerInstanceElement* e = NewInstanceElement();
    // The element gets the instance's id but no instance pointer. Its own id is separate and comes
    // from the shared counter: with the counter at 40 the element becomes 40 and the next one 41.
    // Both are set before the element is inserted.
    e->m_instanceID = id;
    e->m_id = g_ElementIdCounter++;
    LayerInsertElement(room, layer, e, false);
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 2, "layer_add_instance"))
        return;
    CRoom* room = GetLayerTargetRoom();
    CLayer* layer = LayerFromArg(room, args, 0);
    if (!layer) {
        RuntimeError("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = ZqGI32(args, 1);
    // Live instances belong to the running room. For another room the id is recorded without
    // checking that such an instance exists, and the instance lookup below is not reached.
    if (room != g_pCurrentRoom) {
        RecordInstanceInTemplate(room, layer, id);
        return;
    }
    CInstance* inst = GetInstanceFromID(id);
    if (!inst) {
        RuntimeError("layer_add_instance() - could not find specified instance");
        return;
    }
    // An instance has a single m_layerId and so belongs to one layer at a time. It must leave its
    // old layer before it joins the new one. The script's result is -1 even on success.
    RemoveInstanceFromLayer(room, inst);
    AddInstanceToSpecificLayer(room, layer, inst);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The preset is -1 and no path sets 0, so "not on this layer" is also reported as -1. A script
    // should compare the result with 1.
    CLayer* layer = FoundLayer(result, -1, argc, args, 2, "layer_has_instance() - wrong number of arguments",
                               "layer_has_instance() - could not find specified layer in current room\n");
    if (!layer)
        return;
    const int32_t which = ZqGI32(args, 1);
    // One argument serves two meanings, split by range: 100000 and above is an instance id, 99999
    // and below an object index.
    if (which > 99999) {
        CInstance* inst = GetInstanceFromID(which);
        if (!inst)
            g_pDebugConsole->Output("layer_has_instance() - could not find specified instance\n");
        else if ((inst->m_instFlags & INST_ON_LAYER) && inst->m_layerId == layer->m_id)
            LayerResult(result, 1);
        return;
    }
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext) {
        if (e->m_type != eLayerElement_Instance)
            continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        // An instance matches by its own object or by an ancestor of it. If object 12 descends
        // from object 5, an instance of 12 answers 1 for both 12 and 5. Elements without a bound
        // instance are passed over.
        if (inst && (inst->i_objindex == which || ObjectIsAncestor(inst->m_pObject, which))) {
            LayerResult(result, 1);
            return;
        }
    }
}

// Deactivating walks from the head (active instances first) and stops at the first deactivated
// one; activating walks from the tail and stops at the first active one.
template <bool Activate> void LayerActivation(RValue& result, int argc, RValue* args)
{
    CLayer* layer = FoundLayer(result, 0, argc, args, 1,
                               Activate ? "instance_activate_layer() - wrong number of arguments"
                                        : "instance_deactivate_layer() - wrong number of arguments",
                               nullptr);
    if (!layer)
        return;
    // With active A and B followed by deactivated C, deactivating handles A and B and stops at C,
    // while activating starts at C and stops at B. The early stop is right only while active
    // instances stand before deactivated ones in the list, so code that inserts or moves instance
    // elements must keep that order.
    for (CLayerElement* e = Activate ? layer->m_elementsTail : layer->m_elementsHead; e;
         e = Activate ? e->m_pPrev : e->m_pNext) {
        if (e->m_type != eLayerElement_Instance)
            continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        if (!inst)
            continue;
        const bool deactivated = (inst->m_instFlags & INST_DEACTIVATED) != 0;
        // One test covers both directions: it stops when the instance is already in the state
        // asked for. Activating stops at an instance that is not deactivated, deactivating at one
        // that is.
        if (deactivated != Activate)
            break;
        inst->SetDeactivated(!Activate);
        // The change is recorded on g_ActivationChangeList. The loop still reads e's links after
        // this, so neither of these two steps may move or free the element.
        PendingList_Add(g_ActivationChangeList, inst);
    }
}

void F_InstanceActivateLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { LayerActivation<true>(r, argc, args); }
void F_InstanceDeactivateLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { LayerActivation<false>(r, argc, args); }

// ---- target room and forced depth ----

void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The room number is stored without being checked, and a call with no argument changes
    // nothing. The setting outlives the call and steers later layer built-ins until it is set
    // again or reset to -1.
    if (argc >= 1)
        g_LayerTargetRoom = ZqGI32(args, 0);
}

void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int, RValue*) { LayerResult(result, g_LayerTargetRoom); }
void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*) { g_LayerTargetRoom = -1; }

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    LayerResult(result, -1);
    if (!CountIsWith(argc, 0, "layer_get_all() - doesn't take any arguments"))
        return;
    CRoom* room = GetLayerTargetRoom();
    // Without a room the answer is the number -1, while a room with no layers other than dynamic
    // ones gives an empty array.
    if (!room)
        return;
    std::vector<int32_t> ids;
    for (CLayer* l = room->m_layersHead; l; l = l->m_pNext)
        if (!l->m_dynamic)
            ids.push_back(l->m_id);
    NumberArray(result, ids.data(), int32_t(ids.size()));
}

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountIsWith(argc, 2, "layer_force_draw_depth() - takes two parameters"))
        return;
    g_LayerDrawDepthForced = ZqGB(args, 0);
    // The depth is limited to the range -16000 to 16000, so 20000 is stored as 16000. It is stored
    // even when the first argument turns forcing off.
    g_LayerForcedDepth = std::clamp(ZqGI32(args, 1), -16000, 16000);
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    LayerResult(result, g_LayerDrawDepthForced ? 1 : 0);
}

// This reports the stored depth whether or not forcing is on; layer_is_draw_depth_forced tells
// which.
void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int, RValue*) { LayerResult(result, g_LayerForcedDepth); }

// ---- elements by id ----

// The element of argument 0, with the family's "room is invalid" and "can't find" lines.
CLayerElement* FoundElement(RValue& result, int argc, RValue* args, int count, const char* name, const char* countText)
{
    LayerResult(result, -1);
    // A wrong count raises an error, while a missing room or element only writes a console line
    // and lets the script go on. Callers see null in all three cases, with the result already at
    // -1.
    if (argc != count) {
        RuntimeError("%s() - %s", name, countText);
        return nullptr;
    }
    CRoom* room = GetLayerTargetRoom();
    // The id is read ahead of the room test, so an argument of the wrong kind is reported even
    // when the room is invalid.
    const int32_t id = ZqGI32(args, 0);
    if (!room) {
        g_pDebugConsole->Printf("%s() - room is invalid\n", name);
        return nullptr;
    }
    CLayerElement* e = GetLayerElementFromID(room, id, nullptr);
    if (!e)
        g_pDebugConsole->Printf("%s() - can't find specified element\n", name);
    return e;
}

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerElement* e = FoundElement(result, argc, args, 1, "layer_get_element_layer", "takes a single parameter");
    if (!e)
        return;
    // The element was found by its id, but that does not prove it is on a layer; m_pLayer is null
    // for one that has been taken off, as layer_element_move does for a moment.
    if (e->m_pLayer)
        LayerResult(result, e->m_pLayer->m_id);
    else
        g_pDebugConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The number is the element's eLayerElement_ constant, unchanged, so the values of that
    // enumeration are visible to scripts.
    if (CLayerElement* e = FoundElement(result, argc, args, 1, "layer_get_element_type", "takes a single parameter"))
        LayerResult(result, e->m_type);
}

void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerElement* e = FoundElement(result, argc, args, 2, "layer_element_move", "takes two parameters");
    if (!e)
        return;
    CRoom* room = GetLayerTargetRoom();
    // The target is taken by id alone; a layer name is not accepted here as it is by the built-ins
    // that use LayerFromArg.
    CLayer* target = GetLayerFromID(room, ZqGI32(args, 1));
    if (!target) {
        g_pDebugConsole->Output("layer_element_move() - can't find target layer\n");
        return;
    }
    // Moving an element to its own layer changes nothing, and in particular keeps its place in the
    // list.
    if (e->m_pLayer == target)
        return;
    // The old layer stays, even when it is dynamic and now empty.
    if (CLayer* from = e->m_pLayer) {
        // The unlinking is written out because RemoveLayerElement would put the element back on
        // its pool and drop it from the lookups, while here it must live on under the same id.
        // With A, B, C in the list, taking out A makes B the head and clears B's previous link;
        // taking out C makes B the tail.
        if (e->m_pPrev)
            e->m_pPrev->m_pNext = e->m_pNext;
        else
            from->m_elementsHead = e->m_pNext;
        if (e->m_pNext)
            e->m_pNext->m_pPrev = e->m_pPrev;
        else
            from->m_elementsTail = e->m_pPrev;
        // The links are cleared so that the element carries no pointer into the old list when it
        // is inserted into the new one, and the old layer's count goes down with it.
        e->m_pNext = e->m_pPrev = nullptr;
        e->m_pLayer = nullptr;
        --from->m_elementCount;
    }
    // The pointer is null for other kinds of element and for an instance element not yet bound;
    // the steps that concern the instance are then skipped.
    CInstance* inst = e->m_type == eLayerElement_Instance ? static_cast<CLayerInstanceElement*>(e)->m_pInstance : nullptr;
    if (inst) {
        // The instance's own record of its layer must agree with the element's, since
        // layer_has_instance answers from these two fields without walking the list.
        inst->m_layerId = target->m_id;
        inst->m_instFlags |= INST_ON_LAYER;
    }
    LayerInsertElement(room, target, e, false);
    // This comes after the insertion, as the element has to be on its new layer before its place
    // there can be settled. LayerActivation depends on the order of active and deactivated
    // instances.
    if (inst)
        ReorderInstanceElement(room, inst);
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A miss gives -4 here, unlike the -1 of the neighbouring built-ins, and the same value is
    // left after a wrong count.
    LayerResult(result, -4);
    if (!LayerArgCount(argc, 1, "layer_instance_get_instance"))
        return;
    if (auto* e = LayerElementOf<CLayerInstanceElement>(GetLayerTargetRoom(), args, 0, eLayerElement_Instance))
        LayerResult(result, e->m_instanceID);
}

// As with the background table, position matters: the order of registration fixes the ids, so a
// moved or inserted entry changes those of the routines after it.
constexpr BuiltinRoutine kGeneralRoutines[] = {
    {"layer_get_id", F_LayerGetId}, {"layer_get_id_at_depth", F_LayerGetIdAtDepth},
    {"layer_get_depth", F_LayerGetDepth}, {"layer_create", F_LayerCreate}, {"layer_destroy", F_LayerDestroy},
    {"layer_destroy_instances", F_LayerDestroyInstances}, {"layer_add_instance", F_LayerAddInstance},
    {"layer_has_instance", F_LayerHasInstance}, {"layer_set_visible", F_LayerSetVisible},
    {"layer_get_visible", F_LayerGetVisible}, {"layer_exists", F_LayerExists}, {"layer_x", F_LayerX},
    {"layer_y", F_LayerY}, {"layer_get_x", F_LayerGetX}, {"layer_get_y", F_LayerGetY},
    {"layer_hspeed", F_LayerHspeed}, {"layer_vspeed", F_LayerVspeed}, {"layer_get_hspeed", F_LayerGetHspeed},
    {"layer_get_vspeed", F_LayerGetVspeed}, {"layer_script_begin", F_LayerScriptBegin},
    {"layer_script_end", F_LayerScriptEnd}, {"layer_shader", F_LayerShader},
    {"layer_get_script_begin", F_LayerGetScriptBegin}, {"layer_get_script_end", F_LayerGetScriptEnd},
    {"layer_get_shader", F_LayerGetShader}, {"layer_set_target_room", F_LayerSetTargetRoom},
    {"layer_get_target_room", F_LayerGetTargetRoom}, {"layer_reset_target_room", F_LayerResetTargetRoom},
    {"layer_get_all", F_LayerGetAll}, {"layer_get_all_elements", F_LayerGetAllElements},
    {"layer_get_name", F_LayerGetName}, {"layer_depth", F_LayerDepth},
    {"layer_get_element_layer", F_LayerGetElementLayer}, {"layer_get_element_type", F_LayerGetElementType},
    {"layer_element_move", F_LayerElementMove}, {"layer_force_draw_depth", F_LayerForceDrawDepth},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced}, {"layer_get_forced_depth", F_LayerGetForcedDepth},
    {"instance_activate_layer", F_InstanceActivateLayer}, {"instance_deactivate_layer", F_InstanceDeactivateLayer},
    {"layer_instance_get_instance", F_LayerInstanceGetInstance},
};

} // namespace

// The table has static storage, so what is returned can go on referring to it after the call.
BuiltinRoutines LayerGeneral_Routines() { return kGeneralRoutines; }
