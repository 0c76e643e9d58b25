#pragma once
// The walk over a sequence's tracks that the instance-track and audio-key work and
// sequence_get_objects share: every track of a list, the mask and subject tracks of a clip mask,
// the tracks of the sequences that sequence tracks nest, and every track's children. The objects
// of the current track path are on the evaluation stack while a track or key is visited.
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Path.h"

// Calls visit(index, keyframe, key) for every key of every keyframe of a store, with the keyframe
// and the key on the evaluation stack.
template <class Visit>
inline void ForEachStoreKey(IKeyframeStore* store, Visit&& visit)
{
    if (!store)
        return;
    for (int32_t k = 0; k < store->m_count; ++k) {
        CKeyframeBase* keyframe = store->KeyframeAt(k);
        if (!keyframe)
            continue;
        const SequenceEvalStackEntry keyframeEntry(keyframe);
        int32_t pos = 0;
        while (KeyChannelMap::Element* e = keyframe->m_pChannels->Next(&pos)) {
            const SequenceEvalStackEntry keyEntry(e->value);
            visit(k, keyframe, e->value);
        }
    }
}

// Calls visit(key) for every key of kind Key in the track's own store, with the keyframe and the
// key on the evaluation stack. Links are not followed: a linked track's keys are its target's.
template <class Key, class Visit>
inline void ForEachOwnKey(CSequenceBaseTrack* track, Visit&& visit)
{
    ForEachStoreKey(track->KeyframeStore(), [&](int32_t, CKeyframeBase*, CTrackKeyBase* any) {
        if (Key* key = Key_As<Key>(any))
            visit(key);
    });
}

// Calls visitTrack(track) for every track reached from a list, each with its path on the stack.
template <class VisitTrack>
inline void WalkTracks(CSequenceBaseTrack* first, VisitTrack& visitTrack)
{
    for (CSequenceBaseTrack* track = first; track; track = track->m_pNext) {
        const SequenceEvalStackEntry trackEntry(track);
        visitTrack(track);
        if (track->m_trackType == TRACK_TYPE_CLIPMASK) {
            auto* clip = static_cast<CSequenceClipMaskTrack*>(track);
            WalkTracks(clip->m_pMaskTrack, visitTrack);
            WalkTracks(clip->m_pSubjectTrack, visitTrack);
        } else if (track->m_trackType == TRACK_TYPE_SEQUENCE) {
            ForEachOwnKey<CSequenceTrackKey>(track, [&](CSequenceTrackKey* key) {
                CSequence* nested = key->m_sequenceIndex == -1 ? nullptr : Sequence_Data(key->m_sequenceIndex);
                // A sequence that nests itself, directly or further down, is walked once.
                if (!nested || SequenceEvalStack_Holds(nested))
                    return;
                const SequenceEvalStackEntry nestedEntry(nested);
                WalkTracks(nested->m_pFirstTrack, visitTrack);
            });
        }
        WalkTracks(track->m_pFirstChild, visitTrack);
    }
}

