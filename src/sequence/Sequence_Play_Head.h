#pragma once
// Play heads: a sequence's loop mode applied to a moved head, the keyframe of a store that covers
// a position, and the frame a sprite-frames track shows at a position. The per-frame update, the
// track walk, the room's draw and the instances' animation step share them.
#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CKeyframeBase;
class CTrackKeyBase;
class IKeyframeStore;

// Holds the head inside the sequence by its loop mode (0 play once, 1 loop, 2 ping-pong); any
// other mode leaves it. finished is cleared first; wrapped is only ever set (the caller clears it).
void Sequence_WrapHead(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped);

// The index of the keyframe that covers x (a stretching keyframe reaches the next one, the last
// one without end), or -1. A keyframe ending exactly at the sequence's length also covers it.
int32_t Store_FindCoveringKey(const IKeyframeStore* store, float x, float sequenceLength);

// The image index a sprite-frames track shows at x, between frames as a fraction; -1 when none.
float SpriteFramesTrack_Evaluate(CSequenceBaseTrack* track, float x);
// A sprite's sequence's frames track store, when that track leads the track list; else null.
IKeyframeStore* Sequence_SpriteFramesStore(const CSequence* sequence);

// A keyframe's length; for a stretching one up to the next keyframe (the sequence's end for the
// last) minus 1. 0 for an index outside the store.
float Keyframe_GetEffectiveLength(const IKeyframeStore* store, int32_t index, float sequenceLength);

// How far a keyframe reaches: its length; for a stretching one up to the next keyframe (the
// sequence's end for the last).
float Keyframe_GetSpan(const IKeyframeStore* store, int32_t index, float sequenceLength);

// The key of the first used slot of a keyframe's channel map; null for an empty map.
CTrackKeyBase* Keyframe_FirstKey(const CKeyframeBase* keyframe);

class CInstance;
// Moves an instance's head in its sprite's sequence: the loop mode holds it, the frames track
// gives the image index, the message keys passed are collected (not when the head came from the
// image index), and Animation End runs when a play-once sequence ends.
void Instance_SetSequenceHead(CInstance* inst, float head, bool fromImageIndex);
