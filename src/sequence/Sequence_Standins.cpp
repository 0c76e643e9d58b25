// STAND-IN: sequences and timelines, until they are built. The instance table hands out
// instances whose events do nothing; sequence assets are only those placed by Sequence_Place,
// without tracks.
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Table.h"
#include "vm/Builtin_Args.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/RValue.h"

#include <strings.h>
#include <vector>

CSequenceManager g_SequenceManager;

namespace {
// Both tables keep their objects alive for native code while the collector runs.
std::vector<CSequenceInstance*> s_instances;
std::vector<CSequence*> s_sequences;

void Keep(ZqObjectBase* obj)
{
    if (g_GCEnabled)
        GCContainerAdd(obj);
}
} // namespace

void Sequence_FreeAll()
{
    for (CSequenceInstance*& instance : s_instances) {
        Sequence_ReleaseObject(instance);
        instance = nullptr;
    }
    s_instances.clear();
    for (CSequence*& sequence : s_sequences) {
        Sequence_ReleaseObject(sequence);
        sequence = nullptr;
    }
    s_sequences.clear();
    AnimCurve_Clear();
    Sequence_ForgetPrototypes();
}

int32_t Sequence_Place(const char* name, float length)
{
    auto* sequence = new CSequence();
    sequence->m_index = int32_t(s_sequences.size());
    sequence->m_length = length;
    sequence->m_pName = Sequence_CopyText(name ? name : "");
    Keep(sequence);
    s_sequences.push_back(sequence);
    return sequence->m_index;
}

CSequence* Sequence_FromArg(const RValue* value)
{
    if (RValue_Kind(value) == VALUE_OBJECT)
        return nullptr;
    if (RValue_Kind(value) == VALUE_STRING) {
        const char* name = RValue_GetString(value);
        for (CSequence* sequence : s_sequences)
            if (name && sequence && strcasecmp(sequence->m_pName, name) == 0)
                return sequence;
        return nullptr;
    }
    return Sequence_Data(ZqGI32(value, 0));
}

ZqObjectBase* Sequence_Object(CSequence*) { return nullptr; }
ZqObjectBase* SequenceInstance_Object(CSequenceInstance*) { return nullptr; }

void CSequenceInstance::Pause() { m_paused = true; }
void CSequenceInstance::Resume() { m_paused = false; }
void Timeline_FreeAll() {}
// STAND-IN: timelines and sequences read TMLN and SEQN; the chunks are taken and nothing more.
bool TimeLine_Load(const ChunkReader&) { return true; }
bool Sequence_Load(const ChunkReader&) { return true; }
void TimeLine_Init() {}

// STAND-IN: timelines read TMLN and keep their moments; until then no timeline exists.
bool TimeLine_GetMoment(int32_t, int32_t, float*, uintptr_t*) { return false; }

CSequenceInstance* CSequenceManager::NewInstance()
{
    size_t slot = 0;
    while (slot < s_instances.size() && s_instances[slot])
        ++slot;
    if (slot == s_instances.size())
        s_instances.emplace_back();
    auto* instance = new CSequenceInstance();
    instance->m_id = int32_t(slot);
    Keep(instance);
    s_instances[slot] = instance;
    return instance;
}

void CSequenceManager::DestroyInstance(CSequenceInstance* instance)
{
    if (!instance || SequenceInstance_Data(instance->m_id) != instance)
        return;
    s_instances[size_t(instance->m_id)] = nullptr;
    Sequence_ReleaseObject(instance);
}

void CSequenceManager::PerformSequenceEvent(CSequenceInstance*, int32_t, int32_t) {}
void CSequenceManager::PerformInstanceEvent(CRoom*, int32_t, int32_t) {}

CSequence* Sequence_Data(int32_t index)
{
    return index >= 0 && size_t(index) < s_sequences.size() ? s_sequences[size_t(index)] : nullptr;
}

CSequenceInstance* SequenceInstance_Data(int32_t id)
{
    return id >= 0 && size_t(id) < s_instances.size() ? s_instances[size_t(id)] : nullptr;
}

// STAND-IN: sequences read their entries with SEQN; a sprite's sequence record is left unread, so
// the sprite keeps the origin of its own entry while it counts as having a sequence.
bool CSequence::Load(const ChunkReader&, size_t) { return false; }

#include "room/Layer_Sequence_Hooks.h"

// STAND-IN: until SEQN is read a sprite's sequence has no loop mode, frames track or message
// events: on a layer its head only moves, and layer_sprite_index stores the frame as it comes.
namespace {
void SpriteHeadMoved(CLayerSpriteElement*, const CSprite*, float, double) {}
bool SpriteFrameToHead(CLayerSpriteElement*, const CSprite*, float) { return false; }
const bool s_LayerHooksInstalled = (g_LayerSequenceHooks = LayerSequenceHooks{SpriteHeadMoved, SpriteFrameToHead}, true);
} // namespace
