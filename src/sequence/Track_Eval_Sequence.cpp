// Sequence tracks: a nested sequence plays inside the key that names it, its head the parent's
// time since the key began, scaled by the two sequences' speeds.
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Eval.h"
#include "sequence/Track_Eval_Node.h"
#include "sequence/Track_Path.h"
#include "sequence/Sequence_Events.h"
#include "vm/GC_Object.h"

#include <algorithm>
#include <cmath>

namespace {

// How far key k reaches: its length, or up to the next keyframe when it stretches.
void PlayNested(const TrackPass& pass, const Matrix& world, const CKeyframeBase* keyframe, float span,
                CSequence* nested)
{
    TrackEvalNode* node = pass.node;
    // Stored before the nested tracks run, and undone by the reset in SequenceTrack_Evaluate once
    // no key covers the head.
    node->m_pNestedSequence = nested;
    node->m_typeWords[NODE_WORD_SEQUENCE_INDEX] = nested->m_index;
    GCWriteBarrier(node, nested);
    const CSequence* playing = pass.sequence;
    float factor = 1.0f;
    // The test avoids a division by zero. With speed type 0, a nested speed of 30 in a sequence
    // playing at 60 gives 0.5, so a key at frame 10 with the head at 40 puts the nested head at
    // 15.
    if (playing->m_playbackSpeed != 0.0f) {
        factor = nested->m_playbackSpeed;
        if (playing->m_playbackSpeedType == 0)
            factor /= playing->m_playbackSpeed;
    }
    // Clamping both heads to the key makes a nested sequence start at 0 even when the parent's
    // previous head lay before the key.
    const float from = keyframe->m_frame, to = keyframe->m_frame + span;
    float head = (std::clamp(pass.head, from, to) - from) * factor;
    const float previous = (std::clamp(pass.previousHead, from, to) - from) * factor;
    // Taken from the nested heads before wrapping, since a wrapped head no longer shows which way
    // it moved; equal heads count as forward.
    float direction = head < previous ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    Sequence_WrapHead(nested, &head, &direction, &finished, &wrapped);
    Matrix inner = world;
    g_SequenceManager.EvaluateTracks(pass.element, nested, pass.instance, &node->m_pFirstChild, node, inner,
                                     pass.track, nested->m_pFirstTrack, head, previous, direction, pass.reevaluated);
}

} // namespace

// Phase 0 only adds the nested sequence's origin to the node; phase 1 clears the old nested
// sequence and plays the current one.
void SequenceTrack_Evaluate(const TrackPass& pass, const Matrix& world, int phase)
{
    TrackEvalNode* node = pass.node;
    if (phase == 1) {
        node->m_pNestedSequence = nullptr;
        node->m_typeWords[NODE_WORD_SEQUENCE_INDEX] = -1;
    }
    IKeyframeStore* store = pass.track->GetKeyframeStore();
    if (!store)
        return;
    const CSequence* playing = pass.sequence;
    const float direction = playing->m_playbackSpeed < 0.0f ? -pass.direction : pass.direction;
    // The coverage test takes the head's whole frames.
    const float truncated = std::trunc(pass.head);
    KeyframeStore_ForEachPassed(
        store, playing->m_loopMode, std::fabs(playing->m_playbackSpeed), playing->m_length, pass.previousHead,
        pass.head, direction, false, false, [&](CKeyframeBase* keyframe, int32_t k) {
            const auto* key = Key_As<CSequenceTrackKey>(Keyframe_FirstKey(keyframe));
            CSequence* nested = key ? Sequence_Data(key->m_sequenceIndex) : nullptr;
            // A sequence that nests itself is not entered again.
            if (!nested || SequenceEvalStack_Holds(nested))
                return;
            const float span = Keyframe_GetSpan(store, k, playing->m_length);
            // A key at frame 10 with span 5 covers head 14.9, truncated to 14, but not 15.0.
            if (!(keyframe->m_frame <= truncated && truncated < keyframe->m_frame + span))
                return;
            // These named entries last until the lambda returns, so the nested sequence is on the
            // stack while PlayNested runs and the check above can find it at any depth.
            const SequenceEvalStackEntry keyframeEntry(keyframe);
            const SequenceEvalStackEntry keyEntry(const_cast<CSequenceTrackKey*>(key));
            const SequenceEvalStackEntry nestedEntry(nested);
            if (phase == 0) {
                // The origin is added, so repeating this on values not evaluated anew would shift
                // it further: 5 plus 16 is 21, then 37.
                if (pass.reevaluated) {
                    if (!(node->m_scriptFlags & NODE_SCRIPT_ORIGIN_X))
                        node->m_originX += nested->m_xOrigin;
                    if (!(node->m_scriptFlags & NODE_SCRIPT_ORIGIN_Y))
                        node->m_originY += nested->m_yOrigin;
                }
            } else {
                PlayNested(pass, world, keyframe, span, nested);
            }
        });
}
