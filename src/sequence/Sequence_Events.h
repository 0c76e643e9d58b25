#pragma once
// Sequence events: the functions a sequence runs on its own events, the moment keys a head
// passes, and the message keys that are broadcast to instances and playing sequences (also those
// of sprites that carry a sequence). Passed keys are collected during the frame and delivered
// together.
#include "sequence/Keyframe_Store.h"

#include <cstdint>

class CSequence;
class CSequenceInstance;

// Binds the sequences' event functions and moment functions (game preparation); always true.
bool Sequence_PrepareEvents();

// Visits every keyframe (with its index) of the store that the head passed, range by range in the order passed,
// each range from its first index to its last; the arguments are those of KeyAtTime.
template <class Visit>
void KeyframeStore_ForEachPassed(IKeyframeStore* store, int32_t loopMode, float inverseStep, float length,
                                 float previous, float current, float direction, bool includeEnd, bool wrapped,
                                 Visit&& visit)
{
    int32_t starts[2], ends[2];
    store->KeyAtTime(loopMode, inverseStep, length, previous, current, direction, starts, ends, includeEnd, wrapped);
    for (int r = starts[0] == -1 ? 1 : 0; r < 2; ++r) {
        if (starts[r] == -1 || ends[r] == -1)
            continue;
        const int32_t step = ends[r] >= starts[r] ? 1 : -1;
        for (int32_t i = starts[r];; i += step) {
            if (CKeyframeBase* keyframe = store->KeyframeAt(i))
                visit(keyframe, i);
            if (i == ends[r])
                break;
        }
    }
}

// The per-frame collection of a playing sequence's passed message and moment keys.
void SequenceInstance_CollectMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                           double gameSpeed);
void SequenceInstance_CollectMoments(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                     double gameSpeed);
// The passed message keys of a sprite's own sequence; factor multiplies the step unless 0.
void Sequence_CollectMessageEvents(CSequence* sequence, int32_t elementId, double gameSpeed, float factor,
                                   float direction, float previous, float position);
// A message keyframe passed by a sprite's sub-position inside a graphic key.
void Sequence_AddSpriteEvent(CKeyframeBase* keyframe, int32_t elementId);

// Empties the message events and moments collected by the last sequence update.
void Sequence_ClearPending();
// Delivers the pending message events, the pending sprite events (then emptied), the moments.
void Sequence_BroadcastMessages();
void Sprite_BroadcastMessages();
void Sequence_RunMoments();
