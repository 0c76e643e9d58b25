#pragma once
// The sequence instances that a layer's sequence elements play belong to the sequence folder
// above, which fills this table when it is linked in. Until then no instance can be made and a
// sequence element stays without one.

#include <cstdint>

struct GR_Bounds;
struct CLayer;
struct CLayerElement;

struct SequenceElementHooks
{
    // A new instance of the sequence at the head position, its id; -1 when none can be made.
    int32_t (*newInstance)(int32_t sequenceIndex, float headPosition, float speedScale);
    // Runs the instance's event (0 create, 12 clean up); nothing for an unknown id.
    void (*performEvent)(int32_t instanceId, int32_t type, int32_t subtype);
    // Runs the instance's clean-up event and destroys it; false for an unknown id.
    bool (*destroyInstance)(int32_t instanceId);
    // Draws the element's sequence instance track by track; null draws nothing.
    void (*drawElement)(const GR_Bounds& rect, CLayer* layer, CLayerElement* element);
};
extern SequenceElementHooks g_SequenceElementHooks;
