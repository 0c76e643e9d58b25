#pragma once
// Drawing a sequence element: its instance's tracks walked with the nodes the last update
// evaluated, each visible track drawn by its type under its node's transform.
#include <cstdint>

struct GR_Bounds;
struct CLayer;
struct CLayerElement;
class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;

// The element's instance drawn with the element's place, angle and scales; nothing without an
// instance, its nodes or its sequence.
void SequenceElement_Draw(const GR_Bounds& rect, CLayer* layer, CLayerElement* element);
// A sequence's tracks; the sequence's origin applies unless it is nested.
void DrawSequenceTracks(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* nodes,
                        float head, float previousHead, float direction, CSequence* sequence, bool nested);
// A track list walked with its node list.
void DrawTrackList(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* nodes, float head,
                   float previousHead, float direction, CSequenceBaseTrack* tracks, CSequence* sequence);

// The drawers by track type, each under the world matrix its node set.
void DrawGraphicTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                      CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence);
void DrawInstanceTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                       CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence);
void DrawSequenceTrack(const GR_Bounds& rect, CLayer* layer, CLayerElement* element, TrackEvalNode* node,
                       CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence);
