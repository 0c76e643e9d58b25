// Clip-mask tracks draw their subject track's children only where their mask track's children
// draw, through a level of the stencil clip.
#include "sequence/Sequence_Draw.h"

#include "sequence/Clip_Stencil.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Eval_Node.h"
#include "sequence/Track_Path.h"

namespace {

struct Part
{
    CSequenceBaseTrack* track = nullptr;
    TrackEvalNode* node = nullptr;
};

} // namespace

void DrawClipMaskTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                       CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence)
{
    Part mask, subject;
    TrackEvalNode* next = node->m_pFirstChild;
    for (CSequenceBaseTrack* child = track->m_pFirstChild; child && next; child = child->m_pNext) {
        if (!TrackTakesNode(child))
            continue;
        if (child->m_trackType == TRACK_TYPE_CLIPMASK_MASK && !mask.track)
            mask = Part{child, next};
        else if (child->m_trackType == TRACK_TYPE_CLIPMASK_SUBJECT && !subject.track)
            subject = Part{child, next};
        next = next->m_pNext;
    }
    // Without a mask nothing of the subject shows; without a subject there is nothing to show.
    if (!mask.track || !subject.track)
        return;
    auto drawChildren = [&](const Part& part) {
        const SequenceEvalStackEntry trackEntry(part.track);
        DrawTrackList(rect, layer, element, part.node->m_pFirstChild, head, previousHead, direction,
                      part.track->m_pFirstChild, sequence);
    };
    ClipLevelScope level;
    drawChildren(mask);
    ClipLevel_BeginSubject();
    drawChildren(subject);
    ClipLevel_BeginErase();
    drawChildren(mask);
}
