// Sprite elements whose sprite carries a sequence: the layer step moves the head, and the
// sequence's loop mode and frames track decide where it stays and which frame shows.
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Events.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"

#include "room/Layer.h"
#include "room/Layer_Sequence_Hooks.h"
#include "sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>

namespace {

void SpriteHeadMoved(CLayerSpriteElement* element, const CSprite* sprite, float oldHead, double framesPerUnit)
{
    const CSequence* sequence = sprite->sequence;
    bool finished = false, wrapped = false;
    Sequence_WrapHead(sequence, &element->m_sequencePos, &element->m_sequenceDir, &finished, &wrapped);
    if (const IKeyframeStore* store = Sequence_SpriteFramesStore(sequence)) {
        const int32_t k = Store_FindCoveringKey(store, element->m_sequencePos, sequence->m_length);
        const auto* key = k < 0 ? nullptr : Key_As<CSpriteFramesTrackKey>(Keyframe_FirstKey(store->m_pKeyframes[k]));
        element->m_imageIndex = key ? float(key->m_imageIndex) : -1.0f;
    }
    Sequence_CollectMessageEvents(const_cast<CSequence*>(sequence), element->m_id, framesPerUnit, sprite->playbackSpeed,
                                  element->m_sequenceDir, oldHead, element->m_sequencePos);
}

// The head goes as far into key k as the image's fraction says.
bool SpriteFrameToHead(CLayerSpriteElement* element, const CSprite* sprite, float image)
{
    const IKeyframeStore* store = Sequence_SpriteFramesStore(sprite->sequence);
    if (!store || store->m_count <= 0)
        return false;
    // An image that is not a number names no key: the first one.
    const float w = std::isfinite(image) ? WrapFloat(image, float(store->m_count)) : 0.0f;
    const int32_t k = std::clamp(int32_t(w), int32_t(0), store->m_count - 1);
    const CKeyframeBase* keyframe = store->m_pKeyframes[k];
    element->m_sequencePos = keyframe->m_frame + (w - float(k)) * keyframe->m_length;
    element->m_imageIndex = w;
    return true;
}

const bool s_LayerHooksInstalled =
    (g_LayerSequenceHooks = LayerSequenceHooks{SpriteHeadMoved, SpriteFrameToHead}, true);

} // namespace
