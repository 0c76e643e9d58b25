// A sequence's own event functions, its moment functions, and the broadcast of message keys to
// instances and playing sequences.
#include "sequence/Sequence_Events.h"

#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"

#include "data/DS_Native.h"
#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "game/Run_State.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Function.h"
#include "vm/Function_Language_Routines.h"
#include "vm/GC_Object.h"
#include "vm/Method_Call.h"
#include "vm/RValue.h"

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kBroadcastSubtype = 76;

// A keyframe the head has passed, kept until its broadcast or moment call. It holds plain pointers
// and owns nothing, so the keyframe and instance must outlive the queue entry.
struct PendingKey
{
    CKeyframeBase* keyframe;
    int32_t elementId;
    // Null for message keys, which address nobody in particular; moments need it as the self of
    // their call.
    CSequenceInstance* instance;
};

// The first two queues last until Sequence_ClearPending, while the sprite queue is emptied by
// Sprite_BroadcastMessages itself.
std::vector<PendingKey> s_messages, s_moments, s_spriteMessages;

// The member an event runs; null for events a sequence has no function for.
const char* EventMember(int32_t type, int32_t subtype)
{
    if (type == 0)
        return "event_create";
    if (type == 1)
        return "event_destroy";
    if (type == 12)
        return "event_clean_up";
    if (type == 3 && subtype == 0)
        return "event_step";
    if (type == 3 && subtype == 1)
        return "event_step_begin";
    if (type == 3 && subtype == 2)
        return "event_step_end";
    if (type == 7 && subtype == 75)
        return "event_async_system";
    if (type == 7 && subtype == kBroadcastSubtype)
        return "event_broadcast_message";
    return nullptr;
}

// Member names by the game data's event index.
const char* const kEventIndexMembers[] = {"event_create",     "event_destroy",   "event_clean_up",    "event_step",
                                          "event_step_begin", "event_step_end", "event_async_system"};

// A method of a script function, bound to no instance; false when the function gives none.
bool MakeMethod(int32_t functionId, RValue* out)
{
    // Calls the script built-in for methods with an undefined self and the function id. The caller
    // frees out whether or not this succeeds.
    RValue args[2];
    RValue_SetUndefined(&args[0]);
    RValue_SetReal(&args[1], functionId);
    RValue_SetUndefined(out);
    F_Method(*out, nullptr, nullptr, 2, args);
    return RValue_Kind(out) == VALUE_OBJECT && out->pObj;
}

bool IsMethodValue(const RValue* value)
{
    // Event members hold -1 until a function is bound, so this kind check is what keeps an unbound
    // event from being called.
    return value && RValue_Kind(value) == VALUE_OBJECT && value->pObj && value->pObj->m_kind == OBJECT_KIND_METHOD;
}

// Calls a method stored in a member with the sequence instance as self.
void CallMember(ZqObjectBase* holder, const char* member, CSequenceInstance* instance)
{
    RValue* value = holder->FindVarByName(member);
    if (!IsMethodValue(value))
        return;
    auto* method = static_cast<CScriptRef*>(value->pObj);
    // The method's bound self is reset to a plain 0 before each call, so that the instance passed
    // below serves as self.
    RValue_Free(&method->m_boundSelf);
    RValue_SetReal(&method->m_boundSelf, 0);
    // The call may replace the member: hold the method itself for its duration.
    RValue held = *value;
    RValue result;
    RValue_SetUndefined(&result);
    // The instance is both self and other. The return value is not used, only freed.
    CallMethodObject(instance, instance, &result, &held, 0, nullptr);
    RValue_Free(&result);
}

void BindEventFunctions(CSequence* sequence)
{
    int32_t pos = 0;
    while (SequenceEventFunctionMap::Element* e = sequence->m_eventFunctionMap.Next(&pos)) {
        // The key indexes kEventIndexMembers, so only 0 to 6 are accepted: 3 binds event_step, and
        // 7 is skipped.
        if (e->key < 0 || e->key >= int32_t(std::size(kEventIndexMembers)))
            continue;
        RValue method;
        // When no method can be made, the member keeps its earlier value, which is the
        // constructor's -1 unless something has set it since.
        if (MakeMethod(e->value, &method))
            SetVarRValue(sequence, kEventIndexMembers[e->key], &method, RVF_DEFAULT_MEMBER);
        RValue_Free(&method);
    }
}

void BindMoments(CSequence* sequence)
{
    IKeyframeStore* store = sequence->m_pMomentStore;
    for (int32_t k = 0; store && k < store->m_count; ++k) {
        auto* key = Key_As<CMomentEventKey>(Keyframe_FirstKey(store->m_pKeyframes[k]));
        if (!key || !key->m_pEventName)
            continue;
        int32_t id = -1;
        if (Function_Find(key->m_pEventName, &id)) {
            // Set before the method is made, so that a failure leaves a number, which CallMember
            // ignores. A name that matches no function leaves the key without this member, which
            // is ignored too.
            SetVarReal(key, "event", -1.0, RVF_DEFAULT_MEMBER);
            RValue method;
            if (MakeMethod(id, &method)) {
                SetVarRValue(key, "event", &method, RVF_DEFAULT_MEMBER);
                // The key now refers to a collected object, so the collector has to be told of the
                // link.
                GCWriteBarrier(key, method.pObj);
            }
            RValue_Free(&method);
        }
        // The name serves only this lookup and is released whether or not a function was found.
        Sequence_FreeText(key->m_pEventName);
    }
}

// The step of a sequence's head per update: its speed per game frame, scaled unless factor is 0.
float StepOf(const CSequence* sequence, double gameSpeed, float factor)
{
    // A speed of 30 frames per second in a game at 60 gives 0.5 frames per update, and a factor of
    // 2 makes that 1. Speed type 1 is already per game frame and skips the division.
    float step = sequence->m_playbackSpeed;
    if (sequence->m_playbackSpeedType == 0)
        step = float(double(step) / gameSpeed);
    return factor != 0.0f ? step * factor : step;
}

void Collect(std::vector<PendingKey>& into, IKeyframeStore* store, const CSequence* sequence, float step,
             float previous, float current, float direction, bool wrapped, int32_t elementId,
             CSequenceInstance* instance)
{
    if (!store || store->m_count <= 0)
        return;
    // Only queues the keyframes passed between the two head positions; nothing runs yet. The third
    // argument is updates per sequence frame, so a step of 0.5 gives 2. A negative step flips the
    // direction, as the head then moves against it.
    KeyframeStore_ForEachPassed(store, sequence->m_loopMode, 1.0f / std::fabs(step), sequence->m_length, previous,
                                current, step < 0.0f ? -direction : direction, true, wrapped,
                                [&](CKeyframeBase* keyframe, int32_t) {
                                    into.push_back(PendingKey{keyframe, elementId, instance});
                                });
}

// Instances made during the broadcast (after pass) do not hear it.
void BroadcastToInstances(int64_t pass)
{
    // Ids are gathered before any event runs, because event code may create or destroy instances
    // and so change the lists being walked.
    std::vector<int32_t> ids;
    for (int32_t objectIndex : EventObjectList(EVENT_OTHER, kBroadcastSubtype)) {
        CObjectType* type = GetObjectTypeFromIndex(objectIndex);
        if (!type)
            continue;
        for (InstanceListNode* node = type->m_instances.first; node; node = node->next)
            if ((node->inst->m_instFlags & INST_NOT_LIVE) == 0 && node->inst->m_creationStamp <= pass)
                ids.push_back(node->inst->i_id);
    }
    for (int32_t id : ids) {
        // Looked up again by id, since an earlier handler in this loop may have removed the
        // instance or ended its life.
        CInstance* inst = GetInstanceFromID(id);
        if (inst && (inst->m_instFlags & INST_NOT_LIVE) == 0)
            PerformEvent(inst, inst, EVENT_OTHER, kBroadcastSubtype);
    }
}

void Broadcast(std::vector<PendingKey>& pending, const char* eventType)
{
    // Event code may collect more keys; the broadcast delivers those pending when it began.
    const std::vector<PendingKey> keys = pending;
    for (const PendingKey& p : keys) {
        const auto* key = Key_As<CMessageEventKey>(Keyframe_FirstKey(p.keyframe));
        // Each message of a key gets its own map and its own full broadcast, so a key with three
        // messages runs the event three times for each listener. A key of another type gives null
        // and sends nothing.
        for (int32_t m = 0; key && m < key->m_messageCount; ++m) {
            g_EventDataMap = DsMap_CreateFromPairs(3, "event_type", 0.0, eventType, "element_id", double(p.elementId),
                                                   static_cast<const char*>(nullptr), "message", 0.0,
                                                   key->m_pMessages[m] ? key->m_pMessages[m] : "");
            // The handle is kept locally because event code may change the global before the
            // cleanup below.
            const int32_t map = g_EventDataMap;
            const CDS_Map* made = DsMap_Find(map);
            const uint32_t serial = made ? made->m_serial : 0;
            // Playing sequences hear the message before instances do. The pass number is taken
            // between the two and decides which instances are old enough to be included.
            g_SequenceManager.PerformInstanceEvent(g_pCurrentRoom, EVENT_OTHER, kBroadcastSubtype);
            const int64_t pass = g_EventPassCounter++;
            BroadcastToInstances(pass);
            // Event code may have destroyed the map and a new map taken its handle since.
            if (const CDS_Map* object = DsMap_Find(map); object && object->m_serial == serial)
                DsMap_Destroy(map);
            // No map is current outside a broadcast, so the handle is reset after each message.
            g_EventDataMap = -1;
        }
    }
}

} // namespace

bool Sequence_PrepareEvents()
{
    // Slots can be empty. Binding works from the loaded ids and names, so it has to run after the
    // sequences are loaded and before their events are expected to fire.
    for (int32_t i = 0; i < Sequence_SlotCount(); ++i) {
        CSequence* sequence = Sequence_Data(i);
        if (!sequence)
            continue;
        BindEventFunctions(sequence);
        BindMoments(sequence);
    }
    return true;
}

void CSequenceManager::PerformSequenceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype)
{
    // Aims at one given instance and, unlike PerformInstanceEvent, does not ask whether it is
    // paused or finished.
    const char* member = EventMember(type, subtype);
    CSequence* sequence = instance && member ? Sequence_Data(instance->m_sequenceIndex) : nullptr;
    if (sequence)
        CallMember(sequence, member, instance);
}

void CSequenceManager::PerformInstanceEvent(CRoom* room, int32_t type, int32_t subtype)
{
    const char* member = EventMember(type, subtype);
    // Create, destroy and clean-up belong to a single instance's life, so they are refused here
    // and left to PerformSequenceEvent.
    if (!room || !member || type == 0 || type == 1 || type == 12)
        return;
    // The count and items are read anew on each round, since a handler called below may change the
    // room's elements.
    for (int32_t i = 0; i < room->m_sequenceElements.count; ++i) {
        CLayerElement* found = GetLayerElementFromID(room, room->m_sequenceElements.items[i], nullptr);
        // The cast below is valid only for sequence elements, so the type has to be checked first.
        if (!found || found->m_type != eLayerElement_Sequence)
            continue;
        CSequenceInstance* instance =
            SequenceInstance_Data(static_cast<CLayerSequenceElement*>(found)->m_instanceIndex);
        if (!instance || instance->m_paused || instance->m_finished)
            continue;
        if (CSequence* sequence = Sequence_Data(instance->m_sequenceIndex))
            CallMember(sequence, member, instance);
    }
}

void SequenceInstance_CollectMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                           double gameSpeed)
{
    // A speed scale of 0 counts as no scaling in StepOf, not as a stopped sequence.
    Collect(s_messages, sequence->m_pMessageEventStore, sequence, StepOf(sequence, gameSpeed, instance->m_speedScale),
            instance->m_lastHeadPosition, instance->m_headPosition, instance->m_headDirection, instance->m_wrapped,
            elementId, nullptr);
}

void SequenceInstance_CollectMoments(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                     double gameSpeed)
{
    // Takes the same head movement as the message keys but passes the instance, because
    // Sequence_RunMoments skips entries without one.
    Collect(s_moments, sequence->m_pMomentStore, sequence, StepOf(sequence, gameSpeed, instance->m_speedScale),
            instance->m_lastHeadPosition, instance->m_headPosition, instance->m_headDirection, instance->m_wrapped,
            elementId, instance);
}

void Sequence_CollectMessageEvents(CSequence* sequence, int32_t elementId, double gameSpeed, float factor,
                                   float direction, float previous, float position)
{
    if (!sequence)
        return;
    // Takes its head positions from the caller, as there is no sequence instance here, and reports
    // no wrap.
    Collect(s_spriteMessages, sequence->m_pMessageEventStore, sequence, StepOf(sequence, gameSpeed, factor),
            previous, position, direction, false, elementId, nullptr);
}

void Sequence_AddSpriteEvent(CKeyframeBase* keyframe, int32_t elementId)
{
    s_spriteMessages.push_back(PendingKey{keyframe, elementId, nullptr});
}

void Sequence_ClearPending()
{
    // Sprite messages are left alone, as they have their own broadcast and their own clearing.
    s_messages.clear();
    s_moments.clear();
}

void Sequence_BroadcastMessages()
{
    // The queue is not emptied here, so a second call before Sequence_ClearPending would send the
    // same messages again.
    Broadcast(s_messages, "sequence event");
}

void Sprite_BroadcastMessages()
{
    Broadcast(s_spriteMessages, "sprite event");
    s_spriteMessages.clear();
}

void Sequence_RunMoments()
{
    // Works on a copy, since a moment's function may queue more moments and growing the vector
    // would invalidate the loop.
    const std::vector<PendingKey> moments = s_moments;
    for (const PendingKey& p : moments) {
        if (!p.keyframe || !p.instance)
            continue;
        // Runs the method that BindMoments stored on the keyframe's first key, with the playing
        // instance as self.
        if (CTrackKeyBase* key = Keyframe_FirstKey(p.keyframe))
            CallMember(key, "event", p.instance);
    }
}
