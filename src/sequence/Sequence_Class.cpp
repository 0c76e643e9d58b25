/*
 * Sets up, tears down and marks a sequence object and links its top-level tracks. The constructor
 * attaches the script class, seeds the event members and then makes both keyframe stores, each
 * followed by a write barrier. Mark queues those stores and every track of the list that
 * AppendTrack grows, so the collector reaches them through the sequence.
 */
#include "sequence/Sequence_Class.h"

#include "sequence/Sequence_Track.h"
#include "vm/GC_Object.h"

namespace {
// The members that hold the functions run on the sequence's events.
const char* const kEventMembers[] = {"event_create",     "event_destroy",   "event_clean_up",
                                     "event_step",       "event_step_begin", "event_step_end",
                                     "event_async_system", "event_broadcast_message"};
} // namespace

CSequence::CSequence()
{
    m_kind = OBJECT_KIND_SEQUENCE;
    Sequence_BuildScriptView(this);
    for (const char* member : kEventMembers)
        SetVarReal(this, member, -1.0, RVF_DEFAULT_MEMBER);
    m_pMessageEventStore = new CKeyFrameStore<CMessageEventKey*>();
    GCWriteBarrier(this, m_pMessageEventStore);
    m_pMomentStore = new CKeyFrameStore<CMomentEventKey*>();
    GCWriteBarrier(this, m_pMomentStore);
}

CSequence::~CSequence()
{
    // With the collector on, the stores are left to it; deleting them here as well would free them
    // twice.
    if (!g_GCEnabled) {
        Sequence_DeleteObject(m_pMessageEventStore);
        Sequence_DeleteObject(m_pMomentStore);
        m_eventFunctionMap.Clear();
    }
    Sequence_FreeText(m_pName);
}

bool CSequence::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    if (m_pMessageEventStore)
        GC_QueueObject(m_pMessageEventStore, false);
    if (m_pMomentStore)
        GC_QueueObject(m_pMomentStore, false);
    for (CSequenceBaseTrack* track = m_pFirstTrack; track; track = track->m_pNext)
        GC_QueueObject(track, false);
    return true;
}

void CSequence::AppendTrack(CSequenceBaseTrack* track)
{
    track->m_pParent = nullptr;
    track->m_pNext = nullptr;
    track->m_pPrev = m_pLastTrack;
    if (m_pLastTrack) {
        m_pLastTrack->m_pNext = track;
        // The old last track now refers to the new one, so it needs its own barrier besides the
        // sequence's.
        GCWriteBarrier(m_pLastTrack, track);
    } else {
        m_pFirstTrack = track;
    }
    m_pLastTrack = track;
    GCWriteBarrier(this, track);
}
