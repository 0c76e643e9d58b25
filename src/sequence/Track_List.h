#pragma once
// Track lists as scripts see them: a sequence's top-level tracks and a track's children, read as
// arrays and replaced whole. A track has one pair of list links, so a track written into a list
// first leaves the list that held it.
#include <cstdint>

class CSequenceBaseTrack;
class ZqObjectBase;
struct RValue;

// One list: its two ends inside the owner, and the track that owns it (null for a sequence's top
// level, whose tracks keep the parents they have).
struct TrackListRef
{
    CSequenceBaseTrack** first;
    CSequenceBaseTrack** last;
    ZqObjectBase* owner;
    CSequenceBaseTrack* parentTrack;
};

// A whole read gives a new array of the tracks in list order; an indexed read one of them.
void TrackList_Give(RValue& result, CSequenceBaseTrack* first, int32_t index);
// Replaces the list with the tracks of an array, in array order; a track the array holds twice is
// taken once, at its first place. Refused arrays raise and change nothing.
void TrackList_Write(const TrackListRef& list, const RValue* value, int32_t index);
// Unlinks a track from the list that holds it, fixing the ends of that list's owner.
void Track_LeaveList(CSequenceBaseTrack* track);
