// STAND-IN: sequences and timelines, until they are built. The instance table hands out
// instances whose events do nothing; no sequence asset exists.
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Table.h"

#include <memory>
#include <vector>

CSequenceManager g_SequenceManager;

namespace {
std::vector<std::unique_ptr<CSequenceInstance>> s_instances;
}

void Sequence_FreeAll() {}
void Timeline_FreeAll() {}
// STAND-IN: timelines, animation curves and sequences read TMLN, ACRV and SEQN; the chunks are
// taken and nothing more.
bool TimeLine_Load(const ChunkReader&) { return true; }
bool AnimCurve_Load(const ChunkReader&) { return true; }
bool Sequence_Load(const ChunkReader&) { return true; }
void TimeLine_Init() {}

CSequenceInstance* CSequenceManager::NewInstance()
{
    size_t slot = 0;
    while (slot < s_instances.size() && s_instances[slot])
        ++slot;
    if (slot == s_instances.size())
        s_instances.emplace_back();
    s_instances[slot] = std::make_unique<CSequenceInstance>();
    s_instances[slot]->m_id = int32_t(slot);
    return s_instances[slot].get();
}

void CSequenceManager::DestroyInstance(CSequenceInstance* instance)
{
    if (instance && instance->m_id >= 0 && size_t(instance->m_id) < s_instances.size())
        s_instances[size_t(instance->m_id)].reset();
}

void CSequenceManager::PerformSequenceEvent(CSequenceInstance*, int32_t, int32_t) {}
void CSequenceManager::PerformInstanceEvent(CRoom*, int32_t, int32_t) {}

CSequence* Sequence_Data(int32_t) { return nullptr; }

CSequenceInstance* SequenceInstance_Data(int32_t id)
{
    return id >= 0 && size_t(id) < s_instances.size() ? s_instances[size_t(id)].get() : nullptr;
}

#include "sequence/Sequence_Class.h"

// STAND-IN: sequences read their entries with SEQN; a sprite's sequence record is left unread, so
// the sprite keeps the origin of its own entry while it counts as having a sequence.
CSequence::CSequence() = default;
CSequence::~CSequence() = default;
bool CSequence::Load(const ChunkReader&, size_t) { return false; }
