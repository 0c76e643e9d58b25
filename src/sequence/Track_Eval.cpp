// The track walk: nodes matched to tracks by position, parameter values with the creation-track
// rule, each node's transform and what it inherits from its parent.
#include "sequence/Track_Eval.h"

#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Eval_Node.h"
#include "sequence/Track_Path.h"
#include "vm/GC_Object.h"

#include <cstring>

namespace {

// Walks a sequence's track tree at one head position, keeping one evaluation node per enabled
// track that is not a parameter track. For such a track, EvaluateTracks fills the node's values
// from its parameter children, lets graphic and sequence tracks adjust the node, then builds its
// transform and combines its values with the parent node's. Only after that do audio, sequence and
// instance tracks act with the composed world matrix, and the child tracks follow by recursion. A
// parent must be finished before its children, because they read its values, masks and origin.
constexpr uint32_t kOriginBit = 1u << PARAM_ORIGIN;

bool IsParameterTrack(int32_t type)
{
    // A range test, so it holds only while the parameter track types are numbered without a gap
    // from TRACK_TYPE_REAL to TRACK_TYPE_STRING.
    return type >= TRACK_TYPE_REAL && type <= TRACK_TYPE_STRING;
}

// Whether a parameter id means anything for a track of that type; ids that do not drive a value
// of that track's kind are left alone, as ids that drive nothing are.
bool DrivesValue(int32_t id, int32_t type)
{
    // Each id accepted here needs its case in EvaluateOne: the caller sets the value bit after
    // this test without asking whether a value was written.
    switch (id) {
    case PARAM_BLEND_ADD:
    case PARAM_BLEND_MULTIPLY:
        return type == TRACK_TYPE_COLOR;
    case PARAM_GAIN:
    case PARAM_PITCH:
    case PARAM_FALLOFF:
    case PARAM_ROTATION:
    case PARAM_POSITION:
    case PARAM_SCALE:
    case PARAM_ORIGIN:
    case PARAM_IMAGE_SPEED:
    case PARAM_IMAGE_INDEX:
    case PARAM_FRAME_SIZE:
    case PARAM_CHARACTER_SPACING:
    case PARAM_LINE_SPACING:
    case PARAM_PARAGRAPH_SPACING:
        return type == TRACK_TYPE_REAL;
    default:
        return false;
    }
}

void EvaluateReal(CSequenceBaseTrack* u, int32_t channel, float head, float length, float* value)
{
    float result = 0.0f;
    // The field is written only on success; a failed evaluation leaves the value the node already
    // held.
    if (ParameterTrack_EvaluateLinked(u, channel, head, length, &result))
        *value = result;
}

void EvaluateWord(CSequenceBaseTrack* u, int32_t channel, float head, float length, TrackEvalNode* node, int32_t word)
{
    // Starts from the word's present float, so a failed evaluation writes the same number back.
    float value = TrackEvalNode_WordFloat(node, word);
    EvaluateReal(u, channel, head, length, &value);
    TrackEvalNode_SetWordFloat(node, word, value);
}

void EvaluateColour(CSequenceBaseTrack* u, float head, float length, uint32_t start, float rgba[4])
{
    // The call's result is not tested: the start colour stands unless the call writes another one.
    uint32_t colour = start;
    ParameterTrack_EvaluateLinked(u, 0, head, length, &colour);
    // The lowest byte becomes element 0: 0xFF0080FF gives 1.0, about 0.502, 0.0 and 1.0.
    for (int i = 0; i < 4; ++i)
        rgba[i] = float((colour >> (8 * i)) & 0xFFu) / 255.0f;
}

void EvaluateOne(CSequenceBaseTrack* u, int32_t id, float head, float length, TrackEvalNode* node)
{
    switch (id) {
    case PARAM_GAIN: EvaluateReal(u, 0, head, length, &node->m_gain); break;
    case PARAM_PITCH: EvaluateReal(u, 0, head, length, &node->m_pitch); break;
    case PARAM_FALLOFF: EvaluateReal(u, 0, head, length, &node->m_falloff); break;
    case PARAM_ROTATION: EvaluateReal(u, 0, head, length, &node->m_rotation); break;
    case PARAM_IMAGE_SPEED: EvaluateReal(u, 0, head, length, &node->m_imageSpeed); break;
    case PARAM_IMAGE_INDEX: EvaluateReal(u, 0, head, length, &node->m_imageIndex); break;
    // Each blend starts from its neutral colour, 0 for adding and all ones (1.0 per channel) for
    // multiplying, so a track that yields nothing changes nothing.
    case PARAM_BLEND_ADD: EvaluateColour(u, head, length, 0u, node->m_colourAdd); break;
    case PARAM_BLEND_MULTIPLY: EvaluateColour(u, head, length, 0xFFFFFFFFu, node->m_colourMultiply); break;
    case PARAM_POSITION:
        EvaluateReal(u, 0, head, length, &node->m_posX);
        EvaluateReal(u, 1, head, length, &node->m_posY);
        break;
    case PARAM_SCALE:
        EvaluateReal(u, 0, head, length, &node->m_scaleX);
        EvaluateReal(u, 1, head, length, &node->m_scaleY);
        break;
    case PARAM_ORIGIN:
        EvaluateReal(u, 0, head, length, &node->m_originX);
        EvaluateReal(u, 1, head, length, &node->m_originY);
        break;
    case PARAM_FRAME_SIZE:
        EvaluateWord(u, 0, head, length, node, NODE_WORD_FRAME_SIZE_X);
        EvaluateWord(u, 1, head, length, node, NODE_WORD_FRAME_SIZE_Y);
        break;
    case PARAM_CHARACTER_SPACING: EvaluateWord(u, 0, head, length, node, NODE_WORD_CHARACTER_SPACING); break;
    case PARAM_LINE_SPACING: EvaluateWord(u, 0, head, length, node, NODE_WORD_LINE_SPACING); break;
    case PARAM_PARAGRAPH_SPACING: EvaluateWord(u, 0, head, length, node, NODE_WORD_PARAGRAPH_SPACING); break;
    default: break;
    }
}

// The image position: how far the image speed carried the image since the keyframe at the head
// began.
void IntegrateImagePosition(CSequenceBaseTrack* u, CSequenceBaseTrack* owner, float head, float length,
                            TrackEvalNode* node)
{
    // A negative position means there is none; the graphic and instance steps test for that before
    // they use it.
    node->m_imagePosition = -1.0f;
    if (owner->m_trackType != TRACK_TYPE_GRAPHIC && owner->m_trackType != TRACK_TYPE_INSTANCE)
        return;
    const IKeyframeStore* store = owner->GetKeyframeStore();
    const int32_t k = Store_FindCoveringKey(store, head, length);
    if (k < 0)
        return;
    float position = 0.0f;
    // The cast relies on the caller: only a real-valued parameter track with the image speed id
    // gets here.
    if (ParameterTrack_IntegrateImageSpeed(static_cast<CSequenceParameterTrack*>(u), 0, store->m_pKeyframes[k]->m_frame,
                                           head, &position))
        node->m_imagePosition = position;
}

// The node's own transform from its values; a parent whose track does not keep its origin to
// itself moves the child by that origin.
void BuildTransform(TrackEvalNode* node, const CSequenceBaseTrack* parentTrack)
{
    Matrix transform;
    MatrixIdentity(transform);
    TrackEvalNode_ComposeTransform(transform.m, node->m_posX, node->m_posY, node->m_scaleX, node->m_scaleY,
                                   node->m_rotation, node->m_originX, node->m_originY);
    const TrackEvalNode* parent = node->m_pParent;
    // The parent's origin is final by now, sprite origin included, because its own pass ended
    // before its children began. A top-level node has no parent and is not moved.
    if (parent && parentTrack && (parentTrack->m_traits & 1) == 0) {
        Matrix move;
        MatrixTranslation(move, parent->m_originX, parent->m_originY, 0.0f);
        MatrixMultiply(transform, transform, move);
    }
    std::memcpy(node->m_transform, transform.m, sizeof transform.m);
}

// Values the parent has and the node lacks are taken; values both have are combined.
void CombineWithParent(TrackEvalNode* node)
{
    const TrackEvalNode* p = node->m_pParent;
    if (!p)
        return;
    // Must be worked out before the masks are merged on the next line, since afterwards the node
    // seems to own every value of its parent.
    const uint32_t taken = p->m_valueMask & ~node->m_valueMask;
    // The union also covers ids that are not combined below, such as position, rotation and scale.
    // Those values reach the child through the matrices, but their bits still tell an instance
    // track that something above it placed it.
    node->m_valueMask |= p->m_valueMask;
    const uint32_t mask = node->m_valueMask;
    auto combine = [&](int32_t id, float& own, float parent, bool add) {
        const uint32_t bit = 1u << id;
        if (!(mask & bit))
            return;
        // With a parent gain of 0.5, a node gain of 0.8 becomes 0.4, and a node without a gain
        // takes 0.5. When only the node has the bit, the parent's field still takes part, so a
        // value left there by a creation track keeps its effect.
        own = (taken & bit) ? parent : add ? own + parent : own * parent;
    };
    for (int i = 0; i < 4; ++i) {
        combine(PARAM_BLEND_MULTIPLY, node->m_colourMultiply[i], p->m_colourMultiply[i], false);
        combine(PARAM_BLEND_ADD, node->m_colourAdd[i], p->m_colourAdd[i], true);
    }
    combine(PARAM_GAIN, node->m_gain, p->m_gain, false);
    combine(PARAM_PITCH, node->m_pitch, p->m_pitch, false);
    combine(PARAM_FALLOFF, node->m_falloff, p->m_falloff, false);
    combine(PARAM_IMAGE_SPEED, node->m_imageSpeed, p->m_imageSpeed, false);
    combine(PARAM_IMAGE_INDEX, node->m_imageIndex, p->m_imageIndex, true);
}

} // namespace

// A creation track is evaluated once and its bit is kept in m_creationMask, so later evaluations
// skip it and the node holds the value. An ordinary track is evaluated each time, and overrides a
// creation track of the same id that comes before it.
void EvaluateParameterTracks(float head, float sequenceLength, TrackEvalNode* node, uint32_t mask,
                             CSequenceBaseTrack* owner)
{
    // Only the flags, the origin and the value mask start afresh. The other values stay, which is
    // what lets a creation track's value outlive the pass that set it. The origin is cleared, so
    // its creation tracks have to run again every time.
    node->m_scriptFlags = 0;
    node->m_originX = node->m_originY = 0.0f;
    node->m_valueMask = 0;
    // Origin tracks with the creation flag apply at every evaluation.
    uint32_t created = node->m_creationMask & mask & ~kOriginBit;
    for (CSequenceBaseTrack* u = owner->m_pFirstChild; u; u = u->m_pNext) {
        if (!IsParameterTrack(u->m_trackType) || !u->IsEnabled())
            continue;
        const int32_t id = u->m_builtinName;
        // The modulo keeps the shift below 32 for any id; -1, for example, gives bit 31.
        const uint32_t bit = 1u << (uint32_t(id) % 32u);
        const bool creation = u->m_isCreationTrack != 0;
        if (creation) {
            // Taken in an earlier evaluation, or by an earlier creation track of this one.
            if (created & bit)
                continue;
            if (!(node->m_valueMask & bit))
                created |= bit;
        } else {
            created &= ~bit;
        }
        // A creation track never replaces a value that another track has already given in this
        // evaluation.
        if (!DrivesValue(id, u->m_trackType) || (creation && (node->m_valueMask & bit)))
            continue;
        EvaluateOne(u, id, head, sequenceLength, node);
        node->m_valueMask |= bit;
        if (id == PARAM_IMAGE_INDEX)
            node->m_scriptFlags |= NODE_SCRIPT_IMAGE_INDEX;
        if (id == PARAM_IMAGE_SPEED) {
            node->m_scriptFlags |= NODE_SCRIPT_IMAGE_SPEED;
            IntegrateImagePosition(u, owner, head, sequenceLength, node);
        }
    }
    // Bits outside mask are dropped, so those creation tracks are evaluated again next time. Their
    // values get combined with the parent's in place and must start from the track's own value.
    node->m_creationMask = created & mask & ~kOriginBit;
}

void CSequenceManager::EvaluateTracks(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                                      TrackEvalNode** firstNode, ZqObjectBase* parentObject, Matrix& world,
                                      CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head,
                                      float previousHead, float direction, bool force)
{
    // world is changed for each track and put back from this copy, so siblings and the caller see
    // it unchanged.
    const Matrix incoming = world;
    TrackEvalNode* parentNode = parentObject && parentObject->m_kind == OBJECT_KIND_TRACK_EVAL_NODE
                                    ? static_cast<TrackEvalNode*>(parentObject)
                                    : nullptr;
    TrackEvalNode** link = firstNode;
    for (CSequenceBaseTrack* t = first; t; t = t->m_pNext) {
        if (IsParameterTrack(t->m_trackType) || !t->IsEnabled())
            continue;
        // Lives until the end of the loop body, children included, as the audio and instance steps
        // find their entries by the path SequenceEvalStack_View gives.
        const SequenceEvalStackEntry trackEntry(t);
        TrackEvalNode* node = *link;
        if (!node) {
            node = new TrackEvalNode(parentNode);
            GCWriteBarrier(parentObject, node);
            *link = node;
        }
        // The link moves on only for tracks that passed the test above. Skipped tracks use up no
        // node, so a node can meet another track when one is switched on or off; hence the check
        // below.
        link = &node->m_pNext;
        if (node->m_pTrack != t) {
            node->m_pTrack = t;
            GCWriteBarrier(node, t);
        }
        // With an unmoved head the node keeps its values, unless the parent was evaluated anew.
        const bool reevaluated = force || node->m_lastHeadPosition != head;
        if (reevaluated) {
            const TrackEvalNode* p = node->m_pParent;
            // Withholds the ids for which the parent has a value that no creation track set, so
            // the node's own creation tracks for them run again before combining.
            const uint32_t mask = p ? (~p->m_valueMask | p->m_creationMask) : 0xFFFFFFFFu;
            EvaluateParameterTracks(head, sequence->m_length, node, mask, t);
            node->m_lastHeadPosition = head;
        }
        const TrackPass pass{element, sequence, instance, node, t, head, previousHead, direction, reevaluated};
        // Must come before BuildTransform: the graphic step adds the sprite's origin to the node's
        // origin, which the transform is built from.
        if (t->m_trackType == TRACK_TYPE_GRAPHIC)
            GraphicTrack_Evaluate(pass);
        else if (t->m_trackType == TRACK_TYPE_SEQUENCE)
            SequenceTrack_Evaluate(pass, world, 0);
        if (reevaluated) {
            BuildTransform(node, parentTrack);
            CombineWithParent(node);
        }
        Matrix local;
        std::memcpy(local.m, node->m_transform, sizeof local.m);
        // Done even when the node was not evaluated again, since the incoming matrix can change
        // while the head stands still.
        MatrixMultiply(world, local, incoming);
        switch (t->m_trackType) {
        case TRACK_TYPE_AUDIO: AudioTrack_Evaluate(pass, world); break;
        case TRACK_TYPE_SEQUENCE: SequenceTrack_Evaluate(pass, world, 1); break;
        case TRACK_TYPE_INSTANCE: InstanceTrack_Evaluate(pass, world); break;
        default: break;
        }
        // Passing reevaluated as force makes the children combine again with the parent's new
        // values.
        if (t->m_pFirstChild)
            EvaluateTracks(element, sequence, instance, &node->m_pFirstChild, node, world, t, t->m_pFirstChild, head,
                           previousHead, direction, reevaluated);
        world = incoming;
    }
}
