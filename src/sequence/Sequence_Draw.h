#pragma once
// Drawing a sequence element: its instance's tracks walked with the nodes the last update
// evaluated, each visible track drawn by its type under its node's transform.
#include <cstdint>

struct GR_Bounds;
struct CLayer;
struct CLayerElement;
struct CLayerSequenceElement;
class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;

// The element's instance drawn with the element's place, angle and scales; nothing without an
// instance, its nodes or its sequence.
void SequenceElement_Draw(const GR_Bounds& rect, CLayer* layer, CLayerElement* element);
// A sequence's tracks; the sequence's origin applies unless it is nested.
void DrawSequenceTracks(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* nodes,
                        float head, float previousHead, float direction, CSequence* sequence, bool nested);
// Whether a track of a list takes the next node of the list's nodes: every enabled track but the
// parameter tracks, as the update gave them.
bool TrackTakesNode(const CSequenceBaseTrack* track);
// A track list walked with its node list.
void DrawTrackList(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* nodes, float head,
                   float previousHead, float direction, CSequenceBaseTrack* tracks, CSequence* sequence);

// A track's tint: each of red, green and blue the node's multiply plus add times the element's
// blend channel, clamped to 0..255; alpha the node's multiply plus add times the element's alpha,
// unclamped (each drawer clamps it its own way).
struct TrackColour
{
    uint32_t rgb;
    float alpha;
};
TrackColour TrackColour_Of(const CLayerSequenceElement* element, const TrackEvalNode* node);

// The drawers by track type, each under the world matrix its node set.
void DrawGraphicTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                      CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence);
void DrawInstanceTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                       CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence);
void DrawSequenceTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                       CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence);
void DrawClipMaskTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                       CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence);
void DrawTextTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                   CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence);
