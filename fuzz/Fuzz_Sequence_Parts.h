#pragma once
// For harnesses that keep the collector off: the parts of sequences that their owners do not
// delete, which only the collector would free.
#include "sequence/Anim_Curve.h"
#include "sequence/Keyframe_Store.h"
#include "sequence/Sequence_Base.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Track.h"
#include "vm/ZqObjectBase.h"

#include <cstdint>
#include <vector>

inline void FuzzCurveParts(CAnimCurve* curve, std::vector<ZqObjectBase*>& parts)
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
inline void FuzzKeyParts(IKeyframeStore* store, std::vector<ZqObjectBase*>& parts)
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
                FuzzCurveParts(own, parts);
                parts.push_back(own);
            }
            parts.push_back(e->value);
        }
    }
}

inline void FuzzTrackParts(CSequenceBaseTrack* first, std::vector<ZqObjectBase*>& parts)
{
    for (CSequenceBaseTrack* track = first; track; track = track->m_pNext) {
        track->GetNumKeyframes();
        FuzzKeyParts(track->KeyframeStore(), parts);
        FuzzTrackParts(track->m_pFirstChild, parts);
    }
}

// Deletes a sequence's tracks and adds to parts the keys and curves of its stores and tracks,
// for the caller to delete once the sequence itself (which deletes its stores) is gone.
inline void FuzzTakeSequenceApart(CSequence* sequence, std::vector<ZqObjectBase*>& parts)
{
    FuzzKeyParts(sequence->m_pMessageEventStore, parts);
    FuzzKeyParts(sequence->m_pMomentStore, parts);
    FuzzTrackParts(sequence->m_pFirstTrack, parts);
    // A track deletes its children, store, keyframes and owned curves.
    for (CSequenceBaseTrack* track = sequence->m_pFirstTrack; track;) {
        CSequenceBaseTrack* next = track->m_pNext;
        Sequence_DeleteObject(track);
        track = next;
    }
    sequence->m_pFirstTrack = sequence->m_pLastTrack = nullptr;
}

inline void FuzzDeleteParts(const std::vector<ZqObjectBase*>& parts)
{
    for (ZqObjectBase* part : parts)
        Sequence_DeleteObject(part);
}
