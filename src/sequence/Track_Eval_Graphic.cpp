// Graphic tracks: the sprite of the key at the head, its origin, and the message keys of a sprite
// that carries a sequence, as the key's time passes through that sequence.
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Events.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Eval.h"
#include "sequence/Track_Eval_Node.h"

#include "core/Frame_Timer.h"
#include "room/Layer.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>

namespace {

// The sprite's sequence position for a head inside keyframe k, before wrapping.
float SubPosition(const TrackPass& pass, float head, const CKeyframeBase* k, float effectiveLength, float factor)
{
    const TrackEvalNode* node = pass.node;
    if ((node->m_scriptFlags & NODE_SCRIPT_IMAGE_SPEED) && node->m_imagePosition >= 0.0f)
        return node->m_imagePosition * factor;
    return (std::clamp(head, k->m_frame, k->m_frame + effectiveLength) - k->m_frame) * factor;
}

// The sub-position moves through the sprite's sequence as the head moves through the key: the
// message keys it passes in this update are raised, each once.
void CollectSpriteEvents(const TrackPass& pass, IKeyframeStore* store, int32_t k, const CSprite* sprite)
{
    CSequence* s = sprite->sequence;
    const int32_t ks = Store_FindCoveringKey(store, pass.head, s->m_length);
    if (ks < 0)
        return;
    const CKeyframeBase* keyframe = store->m_pKeyframes[k];
    const float effective = Keyframe_GetEffectiveLength(store, ks, s->m_length);
    const float factor = s->m_playbackSpeedType == 0 ? 1.0f : float(g_FrameTimer.GetFPS());
    float position = SubPosition(pass, pass.head, keyframe, effective, factor);
    float previous = SubPosition(pass, pass.previousHead, keyframe, effective, factor);
    const float moved = position - previous;
    float direction = pass.head < pass.previousHead ? -1.0f : 1.0f;
    float previousDirection = direction;
    bool finished = false, wrapped = false, previousWrapped = false;
    Sequence_WrapHead(s, &position, &direction, &finished, &wrapped);
    Sequence_WrapHead(s, &previous, &previousDirection, &finished, &previousWrapped);
    CSequenceBaseTrack* frames = s->m_pFirstTrack;
    IKeyframeStore* messages = s->m_pMessageEventStore;
    if (moved == 0.0f || !frames || frames->m_trackType != TRACK_TYPE_SPRITE_FRAMES || !messages ||
        messages->m_count <= 0)
        return;
    const int32_t elementId = pass.element ? pass.element->m_id : -1;
    KeyframeStore_ForEachPassed(messages, s->m_loopMode, 1.0f / std::fabs(moved), s->m_length, previous, position,
                                direction, true, false,
                                [&](CKeyframeBase* passed, int32_t) { Sequence_AddSpriteEvent(passed, elementId); });
}

} // namespace

void GraphicTrack_Evaluate(const TrackPass& pass)
{
    TrackEvalNode* node = pass.node;
    node->m_typeWords[NODE_WORD_SPRITE_INDEX] = -1;
    IKeyframeStore* store = pass.track->GetKeyframeStore();
    const int32_t k = Store_FindCoveringKey(store, pass.head, pass.sequence->m_length);
    if (k < 0)
        return;
    const auto* key = Key_As<CGraphicTrackKey>(Keyframe_FirstKey(store->m_pKeyframes[k]));
    const CSprite* sprite = key ? Sprite_Data(key->m_spriteIndex) : nullptr;
    if (!sprite)
        return;
    node->m_typeWords[NODE_WORD_SPRITE_INDEX] = key->m_spriteIndex;
    if (pass.reevaluated) {
        if (!(node->m_scriptFlags & NODE_SCRIPT_ORIGIN_X))
            node->m_originX += float(sprite->xOrigin);
        if (!(node->m_scriptFlags & NODE_SCRIPT_ORIGIN_Y))
            node->m_originY += float(sprite->yOrigin);
    }
    if (sprite->sequence && sprite->frameCount > 1 && !(node->m_scriptFlags & NODE_SCRIPT_IMAGE_INDEX))
        CollectSpriteEvents(pass, store, k, sprite);
}
