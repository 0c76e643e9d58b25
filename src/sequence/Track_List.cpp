#include "sequence/Track_List.h"

#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Sequence_View_Support.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <vector>

namespace {

bool IsTrack(ZqObjectBase* obj) { return obj->m_kind == OBJECT_KIND_SEQUENCE_TRACK; }

// The owner whose list starts at head: the head's parent track when that holds it, else any
// sequence or track of the object table (a track moved to a sequence's top level keeps its old
// parent, so the parent alone does not tell).
bool FindListOf(CSequenceBaseTrack* head, TrackListRef& out)
{
    if (CSequenceBaseTrack* parent = head->m_pParent; parent && parent->m_pFirstChild == head) {
        out = {&parent->m_pFirstChild, &parent->m_pLastChild, parent, parent};
        return true;
    }
    const int32_t capacity = ObjectSlotTable_Capacity();
    for (int32_t i = 0; i < capacity; ++i) {
        ZqObjectBase* obj = ObjectSlotTable_Get(i);
        if (!obj)
            continue;
        if (obj->m_kind == OBJECT_KIND_SEQUENCE) {
            auto* sequence = static_cast<CSequence*>(obj);
            if (sequence->m_pFirstTrack == head) {
                out = {&sequence->m_pFirstTrack, &sequence->m_pLastTrack, sequence, nullptr};
                return true;
            }
        } else if (obj->m_kind == OBJECT_KIND_SEQUENCE_TRACK) {
            auto* track = static_cast<CSequenceBaseTrack*>(obj);
            if (track->m_pFirstChild == head) {
                out = {&track->m_pFirstChild, &track->m_pLastChild, track, track};
                return true;
            }
        }
    }
    return false;
}

// Whether the track is the owner or holds it somewhere below: written into the owner's list, it
// would become its own descendant, and every walk down the tree would go round for ever.
bool HoldsTrack(const CSequenceBaseTrack* track, const CSequenceBaseTrack* owner)
{
    if (track == owner)
        return true;
    for (const CSequenceBaseTrack* child = track->m_pFirstChild; child; child = child->m_pNext)
        if (HoldsTrack(child, owner))
            return true;
    return false;
}

} // namespace

void TrackList_Give(RValue& result, CSequenceBaseTrack* first, int32_t index)
{
    std::vector<ZqObjectBase*> tracks;
    for (CSequenceBaseTrack* track = first; track; track = track->m_pNext)
        tracks.push_back(track);
    View_GiveObjects(result, tracks.data(), int32_t(tracks.size()), index, kViewIndexMessage);
}

void Track_LeaveList(CSequenceBaseTrack* track)
{
    CSequenceBaseTrack* head = track;
    while (head->m_pPrev)
        head = head->m_pPrev;
    TrackListRef list{};
    const bool owned = FindListOf(head, list);
    CSequenceBaseTrack* prev = track->m_pPrev;
    CSequenceBaseTrack* next = track->m_pNext;
    if (prev) {
        prev->m_pNext = next;
        GCWriteBarrier(prev, next);
    } else if (owned) {
        *list.first = next;
        GCWriteBarrier(list.owner, next);
    }
    if (next)
        next->m_pPrev = prev;
    else if (owned && *list.last == track)
        *list.last = prev;
    track->m_pPrev = track->m_pNext = nullptr;
}

void TrackList_Write(const TrackListRef& list, const RValue* value, int32_t index)
{
    std::vector<ZqObjectBase*> objects;
    if (!View_ObjectsFromArray(value, index, "tracks", "a track", IsTrack, objects))
        return;
    std::vector<CSequenceBaseTrack*> tracks;
    for (size_t i = 0; i < objects.size(); ++i) {
        auto* track = static_cast<CSequenceBaseTrack*>(objects[i]);
        if (list.parentTrack && HoldsTrack(track, list.parentTrack))
            RuntimeError("Entry %d in array passed to tracks property holds the track it is written to", int32_t(i));
        if (std::find(tracks.begin(), tracks.end(), track) == tracks.end())
            tracks.push_back(track);
    }

    // The present list comes apart first: its tracks that stay are linked again below, and those
    // left out keep no links into it.
    std::vector<CSequenceBaseTrack*> present;
    for (CSequenceBaseTrack* track = *list.first; track; track = track->m_pNext)
        present.push_back(track);
    for (CSequenceBaseTrack* track : present)
        track->m_pPrev = track->m_pNext = nullptr;
    *list.first = *list.last = nullptr;
    View_DeleteLeftOut(present.data(), int32_t(present.size()), objects);

    for (CSequenceBaseTrack* track : tracks)
        if (std::find(present.begin(), present.end(), track) == present.end())
            Track_LeaveList(track);
    for (CSequenceBaseTrack* track : tracks) {
        track->m_pPrev = *list.last;
        if (*list.last) {
            (*list.last)->m_pNext = track;
            GCWriteBarrier(*list.last, track);
        } else {
            *list.first = track;
        }
        *list.last = track;
        if (list.parentTrack) {
            track->m_pParent = list.parentTrack;
            GCWriteBarrier(track, list.parentTrack);
        }
        GCWriteBarrier(list.owner, track);
    }
}
