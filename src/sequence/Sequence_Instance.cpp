/*
 * Governs the lifetime of a playing sequence: the constructor builds its script view, and Mark
 * names what it keeps alive. The evaluation nodes are reached through Mark when the collector
 * runs, and are deleted by the destructor when it is off.
 */
#include "sequence/Sequence_Manager.h"

#include "game/Instance.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Track_Eval_Node.h"
#include "vm/GC_Object.h"

CSequenceInstance::CSequenceInstance()
{
    m_kind = OBJECT_KIND_SEQUENCE_INSTANCE;
    SequenceInstance_BuildScriptView(this);
}

CSequenceInstance::~CSequenceInstance()
{
    if (!g_GCEnabled) {
        TrackEvalNode* node = m_pActiveNodes;
        while (node) {
            TrackEvalNode* next = node->m_pNext;
            Sequence_DeleteObject(node);
            node = next;
        }
        m_pActiveNodes = nullptr;
    }
    TrackAudioMap_Clear(m_audioMap);
    TrackInstanceMap_Clear(m_instanceMap);
}

bool CSequenceInstance::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    // The sequence is held by index, so no pointer leads the collector to it; it is looked up at
    // each marking.
    if (CSequence* sequence = Sequence_Data(m_sequenceIndex))
        GC_QueueObject(sequence, false);
    if (m_pActiveNodes)
        GC_QueueObject(m_pActiveNodes, false);
    int32_t pos = 0;
    while (TrackInstanceMap::Element* e = m_instanceMap.Next(&pos))
        if (CInstance* instance = GetInstanceFromID(e->value->m_instanceId))
            GC_QueueObject(AsObject(instance), false);
    return true;
}
