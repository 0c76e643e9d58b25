#pragma once
// A track path names one key of one track of one (possibly nested) sequence: the sequence, the
// track's ancestors and the track, the keyframe and the key, and further ones where a sequence
// track nests a sequence. Paths are compared by the identity of their objects; a sequence
// instance files what it made or claimed for a key under the key's path.
#include "vm/PropertyMap.h"

#include <cstdint>

class ZqObjectBase;
class CInstanceTrackKey;

struct TrackPath
{
    int32_t m_count = 0;
    ZqObjectBase** m_pItems = nullptr; // owned
};

// A map key: the path it points at, compared and hashed by content.
struct TrackPathKey
{
    const TrackPath* path; // no initialiser: the map clears its entries bytewise
    bool operator==(const TrackPathKey& other) const;
};
uint32_t TrackPath_Hash(TrackPathKey key);

// What an audio key of an instance uses: the voice playing (-1 none), the direction it started in
// and its emitter.
struct SequenceAudioEntry
{
    TrackPath m_path;
    int32_t m_voice = -1;
    int32_t m_direction = 1;
    int32_t m_emitter = -1;
};

// The game instance an instance-track key made or was given.
struct SequenceInstanceEntry
{
    TrackPath m_path;
    CInstanceTrackKey* m_pKey = nullptr;
    int32_t m_objectIndex = -1; // the object to create, -1 none
    int32_t m_instanceId = -1;  // -1 none
    uint8_t m_owned = 0;        // 1: made by the sequence, which destroys it
    uint8_t m_active = 0;       // 1: its track drew it at least once
};

using TrackAudioMap = RobinHoodMap<TrackPathKey, SequenceAudioEntry*, TrackPath_Hash>;
using TrackInstanceMap = RobinHoodMap<TrackPathKey, SequenceInstanceEntry*, TrackPath_Hash>;

void TrackPath_Free(TrackPath& path);

// The evaluation stack: while a walk descends from a sequence to a key it holds the objects of
// the current path, pushed on the way down and popped on the way back.
void SequenceEvalStack_Push(ZqObjectBase* obj);
// Removes the top object; nothing when the stack is empty.
void SequenceEvalStack_Pop();
// Whether the object is on the stack (a sequence that nests itself is not entered again).
bool SequenceEvalStack_Holds(const ZqObjectBase* obj);
// An object on the evaluation stack for the life of the scope: an error that leaves a walk or a
// draw half way takes it off again, so later paths start from the bottom.
class SequenceEvalStackEntry
{
public:
    explicit SequenceEvalStackEntry(ZqObjectBase* obj) { SequenceEvalStack_Push(obj); }
    ~SequenceEvalStackEntry() { SequenceEvalStack_Pop(); }
    SequenceEvalStackEntry(const SequenceEvalStackEntry&) = delete;
    SequenceEvalStackEntry& operator=(const SequenceEvalStackEntry&) = delete;
};
// A new path holding the stack's objects in order; the caller frees it.
TrackPath TrackPath_Copy();
// The stack's objects as a path, for lookups: valid until the stack changes, never freed.
TrackPath SequenceEvalStack_View();
// Deletes every entry of a map (with its path) and leaves the map empty.
void TrackAudioMap_Clear(TrackAudioMap& map);
void TrackInstanceMap_Clear(TrackInstanceMap& map);
