/*
 * Folds a node's multiply and add colours with the element's blend and alpha into one tint.
 */
#include "sequence/Sequence_Draw.h"

#include "sequence/Track_Eval_Node.h"

#include "room/Layer.h"

#include <algorithm>

TrackColour TrackColour_Of(const CLayerSequenceElement* element, const TrackEvalNode* node)
{
    const uint32_t blend = uint32_t(element->m_imageBlend);
    TrackColour colour{0, (node->m_colourMultiply[3] + node->m_colourAdd[3]) * element->m_imageAlpha};
    for (int c = 0; c < 3; ++c) {
        const float channel = float((blend >> (8 * c)) & 0xFFu);
        // A multiply of 0.5 and an add of 0.25 turn a channel of 200 into 150.
        const float value = (node->m_colourMultiply[c] + node->m_colourAdd[c]) * channel;
        colour.rgb |= uint32_t(std::clamp(value, 0.0f, 255.0f)) << (8 * c);
    }
    return colour;
}
