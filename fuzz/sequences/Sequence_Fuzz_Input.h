#pragma once
// The fuzz entry over the SEQN chunk reader, shared by the libFuzzer harness and the corpus replay
// test (tests/sequence/Sequence_Fuzz_Replay_test.cpp). The input is an image whose SEQN chunk is
// read (Fuzz_Chunk.h), and every track read is asked for its keyframes. Damaged input must fail,
// never crash or read outside it. The collector stays off, so the harness deletes what it made.
#include "../Fuzz_Chunk.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Keyframe_Store.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Table.h"
#include "sequence/Sequence_Track.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cstdint>
#include <vector>

inline void SequenceFuzz_CurveParts(CAnimCurve* curve, std::vector<ZqObjectBase*>& parts)
{
    for (int32_t c = 0; c < curve->m_channelCount; ++c) {
        CAnimCurveChannel* channel = curve->m_pChannels[c];
        if (!channel)
            continue;
        for (int32_t p = 0; p < channel->m_pointCount; ++p)
            parts.push_back(channel->m_pPoints[p]);
        parts.push_back(channel);
    }
}

// The keys of a store, with their own curves; their owners do not delete them.
inline void SequenceFuzz_KeyParts(IKeyframeStore* store, std::vector<ZqObjectBase*>& parts)
{
    for (int32_t k = 0; store && k < store->m_count; ++k) {
        int32_t pos = 0;
        while (KeyChannelMap::Element* e = store->KeyframeAt(k)->m_pChannels->Next(&pos)) {
            CAnimCurve* own = nullptr;
            if (auto* real = Key_As<CRealTrackKey>(e->value))
                own = real->m_curve.m_pEmbeddedCurve;
            else if (auto* colour = Key_As<CColorTrackKey>(e->value))
                own = colour->m_curve.m_pEmbeddedCurve;
            if (own) {
                SequenceFuzz_CurveParts(own, parts);
                parts.push_back(own);
            }
            parts.push_back(e->value);
        }
    }
}

inline void SequenceFuzz_TrackParts(CSequenceBaseTrack* first, std::vector<ZqObjectBase*>& parts)
{
    for (CSequenceBaseTrack* track = first; track; track = track->m_pNext) {
        track->GetNumKeyframes();
        SequenceFuzz_KeyParts(track->KeyframeStore(), parts);
        SequenceFuzz_TrackParts(track->m_pFirstChild, parts);
    }
}

// Lets go of every sequence with its tracks and keys, and of every curve with its channels.
inline void SequenceFuzz_FreeAll()
{
    std::vector<ZqObjectBase*> parts;
    for (int32_t i = 0; i < g_AnimCurveTable.m_slotCount; ++i)
        if (CAnimCurve* curve = AnimCurve_Data(i))
            SequenceFuzz_CurveParts(curve, parts);
    for (int32_t i = 0; CSequence* sequence = Sequence_Data(i); ++i) {
        SequenceFuzz_KeyParts(sequence->m_pMessageEventStore, parts);
        SequenceFuzz_KeyParts(sequence->m_pMomentStore, parts);
        SequenceFuzz_TrackParts(sequence->m_pFirstTrack, parts);
        // A track deletes its children, store, keyframes and owned curves.
        for (CSequenceBaseTrack* track = sequence->m_pFirstTrack; track;) {
            CSequenceBaseTrack* next = track->m_pNext;
            Sequence_DeleteObject(track);
            track = next;
        }
        sequence->m_pFirstTrack = sequence->m_pLastTrack = nullptr;
    }
    Sequence_FreeAll();
    for (ZqObjectBase* part : parts)
        Sequence_DeleteObject(part);
}

// Every object registered now, in address order.
inline std::vector<ZqObjectBase*> SequenceFuzz_LiveObjects()
{
    std::vector<ZqObjectBase*> live;
    ZqObjectBase* const* entries = ObjectSlotTable_Entries();
    for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
        if (entries[i])
            live.push_back(entries[i]);
    std::sort(live.begin(), live.end());
    return live;
}

// Objects that delete no other object when they are freed.
inline bool SequenceFuzz_OwnsNothing(const ZqObjectBase* obj)
{
    switch (obj->m_kind) {
    case OBJECT_KIND_STRUCT:
    case OBJECT_KIND_METHOD:
    case OBJECT_KIND_PROPERTY:
    case OBJECT_KIND_ARRAY:
    case OBJECT_KIND_ANIMCURVE:
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
    case OBJECT_KIND_ANIMCURVE_POINT:
        return true;
    default:
        return false;
    }
}

// Lets go of what the input made that no table or owner holds once the walk above is done, which
// only the collector would free: the families' prototypes with their methods and property
// objects (Sequence_FreeAll leaves them to it), and the arrays and curves a damaged entry made
// before it was refused. None of them deletes another, so they go in any order.
inline void SequenceFuzz_FreeLeftToTheCollector(const std::vector<ZqObjectBase*>& before)
{
    std::vector<ZqObjectBase*> left;
    for (ZqObjectBase* obj : SequenceFuzz_LiveObjects())
        if (SequenceFuzz_OwnsNothing(obj) && !std::binary_search(before.begin(), before.end(), obj))
            left.push_back(obj);
    for (ZqObjectBase* obj : left)
        GC_FreeObject(obj, false);
}

inline int SequenceFuzz_OneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(data, data + size);
    if (image.size() < 8)
        return 0;
    const ChunkReader chunk = FuzzChunk(image, "SEQN");
    const bool collector = g_GCEnabled;
    g_GCEnabled = false;
    const std::vector<ZqObjectBase*> before = SequenceFuzz_LiveObjects();
    try {
        Sequence_Load(chunk);
    } catch (const ZqTQLException&) {
    }
    g_GameDataLoadFailed = false;
    SequenceFuzz_FreeAll();
    SequenceFuzz_FreeLeftToTheCollector(before);
    g_GCEnabled = collector;
    return 0;
}
