// What scripts see of a playing sequence ("SequenceInstance"): which sequence it plays, its head,
// speed and volume, its state, the evaluation nodes of its top-level tracks and the layer element
// that plays it.
#include "sequence/Sequence_Manager.h"

#include "data/Support_Data_Structures.h"
#include "game/Room.h"
#include "game/Run_State.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_View_Support.h"
#include "sequence/Track_Eval_Node.h"
#include "vm/GC_Object.h"
#include "vm/Value_Convert.h"

#include <iterator>
#include <vector>

namespace {

// One slot shared by all instances; its address goes to Sequence_InitNativeClass each time a view
// is built.
ZqObjectBase* g_pInstancePrototype = nullptr;

// The cast is unchecked, so these accessors may only be installed on sequence instances.
CSequenceInstance* InstanceOf(CInstance* self) { return static_cast<CSequenceInstance*>(View_Self(self)); }

// When the stored index names no sequence, the script gets the bare number back, for example -1,
// instead of an object.
void GetSequence(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    const CSequenceInstance* instance = InstanceOf(self);
    if (CSequence* sequence = Sequence_Data(instance->m_sequenceIndex))
        View_GiveObjectOrNone(result, sequence);
    else
        RValue_SetReal(&result, instance->m_sequenceIndex);
}

// The head, the flags and the instances of instance tracks stay as they are.
void SetSequence(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CSequenceInstance* instance = InstanceOf(self);
    const RValue* value = args[0];
    // Takes a sequence object or a value that converts to an index. Each refusal prints its
    // message and returns before the assignment below, so the instance keeps its former sequence.
    int32_t index = -1;
    if (RValue_Kind(value) == VALUE_OBJECT) {
        if (!value->pObj) {
            View_Print("sequence property - invalid sequence specified\n");
            return;
        }
        if (value->pObj->m_kind != OBJECT_KIND_SEQUENCE) {
            View_Print("sequence property - specified object is not a sequence\n");
            return;
        }
        index = static_cast<CSequence*>(value->pObj)->m_index;
    } else {
        index = RValue_ToInt32(value);
        if (!Sequence_Data(index)) {
            View_Print("sequence property - specified sequence does not exist\n");
            return;
        }
    }
    instance->m_sequenceIndex = index;
    // Only an index is stored, but Mark queues the sequence behind it, so the collector is told of
    // the link as if it were a pointer.
    if (CSequence* sequence = Sequence_Data(index))
        GCWriteBarrier(instance, sequence);
    View_Print("setting sequence ID %d!!!\n", index);
}

void SetHead(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CSequenceInstance* instance = InstanceOf(self);
    auto head = static_cast<float>(RValue_ToReal(args[0]));
    // The negated comparison also turns NaN into 0. With a length of 60, -5 becomes 0 and 75
    // becomes 60; when the index names no sequence there is no upper limit.
    if (!(head > 0.0f))
        head = 0.0f;
    if (const CSequence* sequence = Sequence_Data(instance->m_sequenceIndex); sequence && head > sequence->m_length)
        head = sequence->m_length;
    // Both positions move together, so the jump leaves no stretch between the last head and the
    // current one.
    instance->m_headPosition = instance->m_lastHeadPosition = head;
}

void SetDirection(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    const double direction = RValue_ToReal(args[0]);
    // Only the sign counts: 0.2 gives 1 and -3 gives -1. Zero and NaN match neither branch and
    // leave the direction as it was.
    if (direction > 0)
        InstanceOf(self)->m_headDirection = 1.0f;
    else if (direction < 0)
        InstanceOf(self)->m_headDirection = -1.0f;
}

void SetVolume(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    InstanceOf(self)->m_volume = View_PositiveElseZero(args[0]);
}

void GetActiveTracks(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    // The list is gathered anew at each read by following m_pNext from the first node, so it is a
    // snapshot. With no active nodes the count passed on is 0.
    std::vector<ZqObjectBase*> nodes;
    for (TrackEvalNode* node = InstanceOf(self)->m_pActiveNodes; node; node = node->m_pNext)
        nodes.push_back(node);
    View_GiveObjects(result, nodes.data(), int32_t(nodes.size()), View_IndexArg(args, 0), kViewIndexMessage);
}

// Accepts null, so the result of a lookup can be passed straight in. The type is tested before the
// cast because only a sequence element has m_instanceIndex.
bool PlaysInstance(const CLayerElement* element, const CSequenceInstance* instance)
{
    return element && element->m_type == eLayerElement_Sequence &&
           static_cast<const CLayerSequenceElement*>(element)->m_instanceIndex == instance->m_id;
}

// The element found last is tried first; otherwise the room's layers are walked in order.
int32_t FindElement(CSequenceInstance* instance)
{
    // Only the current room is searched. The remembered id is a hint, not a fact: the element may
    // be gone or play another instance by now, so it is tested again before it is trusted.
    CRoom* room = g_pCurrentRoom;
    if (!room)
        return -1;
    if (instance->m_elementId != -1 &&
        PlaysInstance(GetLayerElementFromID(room, instance->m_elementId, nullptr), instance))
        return instance->m_elementId;
    for (CLayer* layer = room->m_layersHead; layer; layer = layer->m_pNext)
        for (CLayerElement* element = layer->m_elementsHead; element; element = element->m_pNext)
            if (PlaysInstance(element, instance))
                return element->m_id;
    return -1;
}

void GetElementId(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    CSequenceInstance* instance = InstanceOf(self);
    // Reading the property also stores the result, which lets the next read try that element
    // first. A failed search stores -1, and the next read then goes straight to the walk through
    // the layers.
    instance->m_elementId = FindElement(instance);
    RValue_SetReal(&result, instance->m_elementId);
}

// The global's address is a template argument, so each global gets a plain function that fits the
// member table. The value is read at the call, so scripts see the id that is current at that
// moment.
template <int32_t* Map>
void GetMapId(RValue& result, CInstance*, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    RValue_SetReal(&result, *Map);
}

// Each row holds a name, a getter and a setter. A null setter means there is no function to assign
// through, as with paused and finished, which scripts can read here but not change.
const NativeMember kInstanceMembers[] = {
    {"sequence", GetSequence, SetSequence},
    {"headPosition", View_GetNumber<CSequenceInstance, &CSequenceInstance::m_headPosition>, SetHead},
    {"headDirection", View_GetNumber<CSequenceInstance, &CSequenceInstance::m_headDirection>, SetDirection},
    {"speedScale", View_GetNumber<CSequenceInstance, &CSequenceInstance::m_speedScale>,
     View_SetFloat<CSequenceInstance, &CSequenceInstance::m_speedScale>},
    {"volume", View_GetNumber<CSequenceInstance, &CSequenceInstance::m_volume>, SetVolume},
    {"paused", View_GetFlag<CSequenceInstance, &CSequenceInstance::m_paused>, nullptr},
    {"finished", View_GetFlag<CSequenceInstance, &CSequenceInstance::m_finished>, nullptr},
    {"activeTracks", GetActiveTracks, nullptr},
    {"elementID", GetElementId, nullptr},
    {"async_load", GetMapId<&g_AsyncLoadMap>, nullptr},
    {"event_data", GetMapId<&g_EventDataMap>, nullptr},
};

} // namespace

// Runs from the constructor of each instance. The member count comes from the table itself, so a
// new row needs no other change here.
void SequenceInstance_BuildScriptView(CSequenceInstance* instance)
{
    Sequence_InitNativeClass(instance, &g_pInstancePrototype, "SequenceInstance", "SequenceInstancePrototype",
                             kInstanceMembers, int(std::size(kInstanceMembers)));
}
