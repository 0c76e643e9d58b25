#pragma once
// A sequence asset: its timing, its message and moment keyframes, its top-level tracks and the
// functions its events run. Sprites may carry one of their own.
#include "sequence/Keyframe_Store.h"
#include "vm/PropertyMap.h"

#include <cstddef>
#include <cstdint>

struct ChunkReader;
class CSequenceBaseTrack;

// Sequence event index to script function id.
using SequenceEventFunctionMap = RobinHoodMap<int32_t, int32_t, PropertyMap_HashKey>;

class CSequence : public CSequenceBaseClass
{
public:
    CSequence();
    ~CSequence() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;

    // Reads the sequence entry at a file offset; false when nothing was read (the caller then keeps
    // its own values).
    bool Load(const ChunkReader& chunk, size_t entry);
    // Appends a track to the top-level track list.
    void AppendTrack(CSequenceBaseTrack* track);

    int32_t m_index = 0; // its slot in the sequence table, set by whoever enters it there
    char* m_pName = nullptr;
    int32_t m_loopMode = 0;
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0; // 0 frames per second, 1 frames per game frame
    float m_length = 0.0f;           // frames
    float m_xOrigin = 0;
    float m_yOrigin = 0;
    float m_volume = 1.0f;
    uint8_t m_isEditorAsset = 0;
    CKeyFrameStore<CMessageEventKey*>* m_pMessageEventStore = nullptr;
    CKeyFrameStore<CMomentEventKey*>* m_pMomentStore = nullptr;
    CSequenceBaseTrack* m_pFirstTrack = nullptr;
    CSequenceBaseTrack* m_pLastTrack = nullptr;
    int32_t m_namedEventFunctionCount = 0;
    SequenceEventFunctionMap m_eventFunctionMap{128};
};

// Gives a sequence its script class.
void Sequence_BuildScriptView(CSequence* sequence);
