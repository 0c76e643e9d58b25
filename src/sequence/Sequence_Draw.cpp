// The walk of a sequence element's draw: the element's and the sequence's placement, then every
// track with its node, nested sequences drawn at their own local head.
#include "sequence/Sequence_Draw.h"

#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Eval.h"
#include "sequence/Track_Eval_Node.h"
#include "sequence/Track_Path.h"

#include "core/Matrix.h"
#include "gfx/Graphics_Functions.h"
#include "room/Layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The world matrix replaced by local x world until the scope ends.
class WorldScope
{
public:
    // Scopes nest: each multiplies its matrix in front of the world it finds, so the innermost
    // transform applies to a point first and the enclosing ones after it.
    explicit WorldScope(const Matrix& local)
    {
        GetMatrix(MATRIX_WORLD, m_saved.m);
        Matrix combined;
        MatrixMultiply(combined, local, m_saved);
        SetMatrix(MATRIX_WORLD, combined.m);
    }
    // Puts back the exact saved matrix rather than an inverse, so nested scopes must end in the
    // reverse order of their start, as block scope ensures.
    ~WorldScope() { SetMatrix(MATRIX_WORLD, m_saved.m); }
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

private:
    Matrix m_saved;
};

using Drawer = void (*)(const GR_Bounds&, CLayer*, CLayerElement*, TrackEvalNode*, CSequenceBaseTrack*, float, float,
                        float, CSequence*);

Drawer DrawerOf(int32_t type)
{
    // Types without a drawer give null, which is no error: DrawTrackList still applies their
    // transform and walks their children.
    switch (type) {
    case TRACK_TYPE_GRAPHIC: return DrawGraphicTrack;
    case TRACK_TYPE_SEQUENCE: return DrawSequenceTrack;
    case TRACK_TYPE_INSTANCE: return DrawInstanceTrack;
    case TRACK_TYPE_CLIPMASK: return DrawClipMaskTrack;
    case TRACK_TYPE_TEXT: return DrawTextTrack;
    default: return nullptr;
    }
}

} // namespace

void SequenceElement_Draw(const GR_Bounds& rect, CLayer* layer, CLayerElement* any)
{
    auto* element = static_cast<CLayerSequenceElement*>(any);
    CSequenceInstance* instance = SequenceInstance_Data(element->m_instanceIndex);
    if (!instance || !instance->m_pActiveNodes)
        return;
    CSequence* sequence = Sequence_Data(instance->m_sequenceIndex);
    if (!sequence)
        return;
    const bool placed = element->m_x != 0.0f || element->m_y != 0.0f || element->m_imageAngle != 0.0f ||
                        element->m_imageScaleX != 1.0f || element->m_imageScaleY != 1.0f;
    // Scale comes first, then rotation. The place is written straight into the translation cells
    // afterwards, so neither of them moves it.
    Matrix scale, rotation, local;
    MatrixScaling(scale, element->m_imageScaleX, element->m_imageScaleY, 1.0f);
    MatrixRotationZ(rotation, element->m_imageAngle);
    MatrixMultiply(local, scale, rotation);
    local.m[12] = element->m_x;
    local.m[13] = element->m_y;
    // Keeps the sequence on the evaluation stack for the whole draw. DrawSequenceTrack looks there
    // to refuse self-nesting, and DrawInstanceTrack builds its lookup path from it.
    const SequenceEvalStackEntry sequenceEntry(sequence);
    Matrix identity;
    MatrixIdentity(identity);
    WorldScope world(placed ? local : identity);
    DrawSequenceTracks(rect, layer, element, instance->m_pActiveNodes, instance->m_headPosition,
                       instance->m_lastHeadPosition, instance->m_headDirection, sequence, false);
}

void DrawSequenceTracks(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* nodes,
                        float head, float previousHead, float direction, CSequence* sequence, bool nested)
{
    Matrix local;
    MatrixIdentity(local);
    // The origin shift is the innermost transform, so the element scales and turns about the
    // origin. With origin x 10, scale 2 and element x 100, a point at x 10 lands at (10 - 10) * 2
    // + 100 = 100.
    if (!nested) {
        local.m[12] = -sequence->m_xOrigin;
        local.m[13] = -sequence->m_yOrigin;
    }
    WorldScope world(local);
    DrawTrackList(rect, layer, element, nodes, head, previousHead, direction, sequence->m_pFirstTrack, sequence);
}

bool TrackTakesNode(const CSequenceBaseTrack* track)
{
    // The range test excludes both ends and whatever lies between, so it depends on the parameter
    // types being consecutive in the enum.
    const int32_t type = track->m_trackType;
    return (type < TRACK_TYPE_REAL || type > TRACK_TYPE_STRING) && track->IsEnabled();
}

void DrawTrackList(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* nodes, float head,
                   float previousHead, float direction, CSequenceBaseTrack* tracks, CSequence* sequence)
{
    TrackEvalNode* node = nodes;
    for (CSequenceBaseTrack* track = tracks; track; track = track->m_pNext) {
        if (!TrackTakesNode(track))
            continue;
        // A track added after the last update has no node: it and those after it wait for one.
        if (!node)
            return;
        TrackEvalNode* own = node;
        // The node list advances before the visibility test because a hidden track still owns a
        // node. Skipping it without advancing would give the later tracks their neighbours'
        // transforms.
        node = node->m_pNext;
        if (!track->IsVisible())
            continue;
        const SequenceEvalStackEntry trackEntry(track);
        const int32_t type = track->m_trackType;
        // Mask and subject tracks use up their node but draw nothing here. DrawClipMaskTrack draws
        // their children itself, between the stencil steps.
        if (type != TRACK_TYPE_CLIPMASK_MASK && type != TRACK_TYPE_CLIPMASK_SUBJECT) {
            Matrix transform;
            std::memcpy(transform.m, own->m_transform, sizeof transform.m);
            // This scope also covers the child list below, so children are placed relative to
            // their parent track.
            WorldScope world(transform);
            if (Drawer draw = DrawerOf(type))
                draw(rect, layer, element, own, track, head, previousHead, direction, sequence);
            if (track->m_pFirstChild)
                DrawTrackList(rect, layer, element, own->m_pFirstChild, head, previousHead, direction,
                              track->m_pFirstChild, sequence);
        }
    }
}

void DrawSequenceTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                       CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence)
{
    (void)direction;
    IKeyframeStore* store = track->GetKeyframeStore();
    const int32_t k = store ? Store_FindCoveringKey(store, head, sequence->m_length) : -1;
    if (k < 0)
        return;
    CKeyframeBase* keyframe = store->m_pKeyframes[k];
    auto* key = Key_As<CSequenceTrackKey>(Keyframe_FirstKey(keyframe));
    CSequence* nested = key ? Sequence_Data(key->m_sequenceIndex) : nullptr;
    // A sequence that nests itself is not entered again.
    if (!nested || SequenceEvalStack_Holds(nested))
        return;
    // Keyframe, key and nested sequence go on the stack in this order, and stay there while the
    // nested tracks draw, so paths built further down run through them.
    const SequenceEvalStackEntry keyframeEntry(keyframe);
    const SequenceEvalStackEntry keyEntry(key);
    const SequenceEvalStackEntry nestedEntry(nested);
    const float from = keyframe->m_frame, span = Keyframe_GetSpan(store, k, sequence->m_length);
    const float whole = std::trunc(head);
    // The test uses whole frames and leaves the end out. For a key at 10 with span 5, a head of
    // 14.7 counts as 14 and draws, while 15 does not.
    if (from <= whole && whole < from + span) {
        // The ratio is nested frames per parent frame: a nested speed of 60 in a parent at 30
        // gives 2. A parent speed of 0 keeps it at 1, which avoids the division.
        float ratio = 1.0f;
        if (sequence->m_playbackSpeed != 0.0f) {
            ratio = nested->m_playbackSpeed;
            if (sequence->m_playbackSpeedType == 0)
                ratio /= sequence->m_playbackSpeed;
        }
        if (node->m_scriptFlags & NODE_SCRIPT_IMAGE_SPEED)
            ratio *= node->m_imageSpeed;
        // Heads are held to the key's last whole frame before scaling. With the key at 10, span 5
        // and ratio 2, a head of 12.5 gives local 5, and 14.7 is held to 14 and gives 8.
        const float last = from + span - 1.0f;
        float local = (std::min(std::max(head, from), last) - from) * ratio;
        const float localPrevious = (std::min(std::max(previousHead, from), last) - from) * ratio;
        float localDirection = head < previousHead ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        // Applies the nested sequence's own looping to the local head and direction. The finished
        // and wrapped results are dropped, since drawing changes no playback state.
        Sequence_WrapHead(nested, &local, &localDirection, &finished, &wrapped);
        DrawSequenceTracks(rect, layer, element, node->m_pFirstChild, local, localPrevious, localDirection, nested,
                           true);
    }
}
