// The sequence manager's tables: sequences and sequence instances by slot, each slot its object's
// index or id. A table doubles when full, and a new object takes the first empty slot.
#include "sequence/Sequence_Manager.h"

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Voices.h"
#include "core/Memory_Manager.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Builtin_Args.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Table.h"
#include "vm/Builtin_Args.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/RValue.h"

#include <cstring>

CSequenceManager g_SequenceManager;

namespace {

// Slot numbers serve as indices and ids, so an object never moves: leaving makes a hole instead of
// shifting the rest. used counts filled slots and size allocated ones, so the table is full
// exactly when they are equal.
template <class T>
struct SlotTable
{
    T** slots = nullptr;
    int32_t used = 0;
    int32_t size = 0;

    // An index out of range and an emptied slot both give null, so callers need no range check of
    // their own.
    T* At(int32_t index) const { return index >= 0 && index < size ? slots[index] : nullptr; }

    // The object's slot, or -1 when the table cannot take it.
    int32_t Enter(T* obj)
    {
        if (used == size) {
            const int32_t grown = size == 0 ? 1 : size * 2;
            MM_REALLOC_INTO(&slots, sizeof(T*) * size_t(grown));
            // Sizes go 0, 1, 2, 4, 8. The new tail must be cleared because At, Leave and the
            // search below read every slot up to size.
            for (int32_t i = size; i < grown; ++i)
                slots[i] = nullptr;
            size = grown;
        }
        // The lowest hole is reused: with slots 0 to 3 filled and slot 1 then emptied, the next
        // object gets 1. An old index can thus come to name a new object.
        for (int32_t i = 0; i < size; ++i) {
            if (!slots[i]) {
                slots[i] = obj;
                ++used;
                // The table keeps it alive for native code while the collector runs.
                if (g_GCEnabled)
                    GCContainerAdd(obj);
                return i;
            }
        }
        return -1;
    }

    // Only empties the slot; releasing the object is left to the caller. False tells the caller
    // that the object was not in the table, so it must not release it.
    bool Leave(T* obj)
    {
        for (int32_t i = 0; i < size; ++i) {
            if (slots[i] == obj) {
                slots[i] = nullptr;
                --used;
                return true;
            }
        }
        return false;
    }

    void Empty()
    {
        for (int32_t i = 0; i < size; ++i) {
            T* obj = slots[i];
            // The slot is cleared before the release, so a lookup made meanwhile cannot return the
            // object being let go.
            slots[i] = nullptr;
            Sequence_ReleaseObject(obj);
        }
        MM_FREE(slots);
        slots = nullptr;
        // With both at 0, a later Enter starts again with a table of one slot.
        used = size = 0;
    }
};

SlotTable<CSequence> s_sequences;
SlotTable<CSequenceInstance> s_instances;

// Stops every voice of the audio map and frees its emitters.
void StopAudio(CSequenceInstance* instance)
{
    int32_t pos = 0;
    while (TrackAudioMap::Element* e = instance->m_audioMap.Next(&pos)) {
        SequenceAudioEntry* entry = e->value;
        if (entry->m_emitter < 0)
            continue;
        if (entry->m_voice >= 0)
            Audio_StopSound(entry->m_voice);
        Audio_FreeEmitter(entry->m_emitter);
        // Resetting both numbers makes a second pass skip the entry, which matters because
        // DestroyInstance and ReleaseWeakRefs both come through here.
        entry->m_voice = -1;
        entry->m_emitter = -1;
    }
}

// Flag and pointer change together, so a set flag goes with a sequence instance to follow; null
// undoes both.
void LinkGameInstance(CInstance* inst, CSequenceInstance* instance)
{
    if (instance) {
        inst->m_instFlags |= INST_IN_SEQUENCE;
        inst->m_pSequenceInstance = instance;
        // The collector must hear of the new reference, as the game instance may already have been
        // marked. Clearing the pointer adds no reference and needs no barrier.
        GCWriteBarrier(AsObject(inst), instance);
    } else {
        inst->m_instFlags &= ~INST_IN_SEQUENCE;
        inst->m_pSequenceInstance = nullptr;
    }
}

} // namespace

CSequenceInstance* CSequenceManager::NewInstance()
{
    auto* instance = new CSequenceInstance();
    const int32_t slot = s_instances.Enter(instance);
    if (slot < 0) {
        // The object never entered the table, so it is deleted directly and not through
        // DestroyInstance.
        Sequence_DeleteObject(instance);
        return nullptr;
    }
    instance->m_id = slot;
    return instance;
}

CSequence* CSequenceManager::NewSequence()
{
    auto* sequence = new CSequence();
    const int32_t slot = s_sequences.Enter(sequence);
    if (slot < 0) {
        Sequence_DeleteObject(sequence);
        return nullptr;
    }
    sequence->m_index = slot;
    return sequence;
}

// Game instances are unlinked first, then the audio stops, and only then does the object leave its
// slot and get released, since both earlier steps read its maps.
void CSequenceManager::DestroyInstance(CSequenceInstance* instance)
{
    if (!instance)
        return;
    int32_t pos = 0;
    while (TrackInstanceMap::Element* e = instance->m_instanceMap.Next(&pos)) {
        SequenceInstanceEntry* entry = e->value;
        if (entry->m_instanceId < 0)
            continue;
        if (CInstance* inst = GetInstanceFromID(entry->m_instanceId)) {
            // Unlinked before any destruction, so the game instance no longer points at this
            // object when the destroy command runs. Instances not owned are only unlinked and live
            // on.
            LinkGameInstance(inst, nullptr);
            if (entry->m_owned)
                Command_DestroyInstance(inst);
        }
        // Cleared even when the id no longer finds a game instance, so a repeated call has nothing
        // left to destroy.
        entry->m_instanceId = -1;
    }
    StopAudio(instance);
    // An object that is in no slot still has its instances and audio dealt with above, but it is
    // not released here.
    if (!s_instances.Leave(instance))
        return;
    Sequence_ReleaseObject(instance);
}

// The game instances of the instance map stay as they are.
void CSequenceInstance::ReleaseWeakRefs()
{
    // Must come before the map is cleared: the entries hold the only voice and emitter numbers
    // this function has to stop and free.
    StopAudio(this);
    TrackAudioMap_Clear(m_audioMap);
    CSequenceBaseClass::ReleaseWeakRefs();
}

void SequenceInstance_SetInstancesDriven(CSequenceInstance* instance, bool on)
{
    if (!instance)
        return;
    // Ids that no longer find a game instance are passed over, and m_owned is not touched, so who
    // destroys an instance later stays the same.
    int32_t pos = 0;
    while (TrackInstanceMap::Element* e = instance->m_instanceMap.Next(&pos))
        if (e->value->m_instanceId >= 0)
            if (CInstance* inst = GetInstanceFromID(e->value->m_instanceId))
                LinkGameInstance(inst, on ? instance : nullptr);
}

void SequenceInstance_Pause(CSequenceInstance* instance)
{
    if (!instance || instance->m_paused)
        return;
    // Set before the voices are handled; the test above makes a second pause do nothing.
    instance->m_paused = true;
    int32_t pos = 0;
    while (TrackAudioMap::Element* e = instance->m_audioMap.Next(&pos))
        if (e->value->m_voice >= 0 && !Audio_IsPaused(e->value->m_voice))
            Audio_PauseSound(e->value->m_voice);
    SequenceInstance_SetInstancesDriven(instance, false);
}

void SequenceInstance_Play(CSequenceInstance* instance)
{
    if (!instance || !instance->m_paused)
        return;
    instance->m_paused = false;
    int32_t pos = 0;
    // Only voices are handled here. The links that Pause took from the game instances are not put
    // back by this function.
    while (TrackAudioMap::Element* e = instance->m_audioMap.Next(&pos))
        if (e->value->m_voice >= 0 && Audio_IsPaused(e->value->m_voice))
            Audio_ResumeSound(e->value->m_voice);
}

CSequence* Sequence_Data(int32_t index) { return s_sequences.At(index); }

CSequenceInstance* SequenceInstance_Data(int32_t id) { return s_instances.At(id); }

CSequence* Sequence_Find(const char* name)
{
    if (!name)
        return nullptr;
    // Runs to size and not to used, because holes may lie between filled slots: with slots 0 and 5
    // filled, used is 2.
    for (int32_t i = 0; i < s_sequences.size; ++i) {
        CSequence* sequence = s_sequences.slots[i];
        if (sequence && sequence->m_pName && std::strcmp(sequence->m_pName, name) == 0)
            return sequence;
    }
    return nullptr;
}

bool Sequence_Exists(int32_t index) { return Sequence_Data(index) != nullptr; }

int32_t Sequence_IndexByName(const char* name)
{
    const CSequence* sequence = Sequence_Find(name);
    return sequence ? sequence->m_index : -1;
}

// The pointer is the sequence's own name, which Load frees and replaces, so a caller that keeps it
// longer must copy it.
const char* Sequence_Name(int32_t index)
{
    const CSequence* sequence = Sequence_Data(index);
    return sequence ? sequence->m_pName : nullptr;
}

bool Sequence_Destroy(CSequence* sequence)
{
    // The slot is emptied before the release, and a sequence in no slot is refused without being
    // released.
    if (!sequence || !s_sequences.Leave(sequence))
        return false;
    Sequence_ReleaseObject(sequence);
    return true;
}

// A string is matched by exact name, and a value that is neither object nor string is read as an
// integer index. An unknown name or index gives null.
CSequence* Sequence_FromArg(const RValue* value)
{
    switch (RValue_Kind(value)) {
    case VALUE_OBJECT:
        return static_cast<CSequence*>(Sequence_ObjectArg(value, OBJECT_KIND_SEQUENCE));
    case VALUE_STRING:
        return Sequence_Find(RValue_GetString(value));
    default:
        return Sequence_Data(ZqGI32(value, 0));
    }
}

ZqObjectBase* Sequence_Object(CSequence* sequence) { return sequence; }
ZqObjectBase* SequenceInstance_Object(CSequenceInstance* instance) { return instance; }

// Instances first: they name sequences by index. Curves last: tracks own some of them.
void Sequence_FreeAll()
{
    s_instances.Empty();
    s_sequences.Empty();
    // The count describes slots 0 up, which are now empty.
    g_SequenceManager.m_sequencesFromFile = 0;
    AnimCurve_Clear();
    Sequence_ForgetPrototypes();
}
