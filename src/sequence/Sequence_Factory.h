#pragma once
// Tracks, keyframes and keys made by number: the track type ids (and, for keyframes and keys, 15
// message event and 16 moment), as the game data reader and the built-ins name them.
#include "sequence/Sequence_Track.h"

#include <cstdint>

// A new track of that type with a new empty store when its type has keys; null for another number.
CSequenceBaseTrack* Track_New(int32_t type);
// The type id of a track type name (without its two-letter prefix), compared exactly; 0 when none.
int32_t Track_TypeFromName(const char* name);
// A new key, and a new empty keyframe, of the kind a type id names; null for another number.
CTrackKeyBase* Key_New(int32_t type);
CKeyframeBase* Keyframe_New(int32_t type);
