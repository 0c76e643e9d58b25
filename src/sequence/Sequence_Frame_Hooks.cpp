// What the frame loop asks of sequences: their step events, the update of the room's sequence
// elements, the sprites' message broadcast, the preparation of their event functions, and the
// heads of instances whose sprite a sequence times.
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Events.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"

#include "core/Frame_Timer.h"
#include "game/Event_Dispatch.h"
#include "game/Frame_Hooks.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "room/Layer.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/VM_Strings.h"

#include <algorithm>
#include <cmath>

namespace {

// The animation word's bit for a head that ping-pong turned back.
constexpr uint32_t kAnimationBackwards = 0x1;

// The frame of the key covering the head; -1 when none does.
float FrameAt(const IKeyframeStore* store, float head, float length)
{
    const int32_t k = Store_FindCoveringKey(store, head, length);
    const auto* key = k < 0 ? nullptr : Key_As<CSpriteFramesTrackKey>(Keyframe_FirstKey(store->m_pKeyframes[k]));
    return key ? float(key->m_imageIndex) : -1.0f;
}

// The head at which the frames track shows the image index: whole loops of the keys count whole
// sequence lengths.
float HeadOfImage(const IKeyframeStore* store, float image, float length)
{
    const float n = float(store->m_count);
    const float loops = std::isfinite(image) ? std::floor(image / n) : 0.0f;
    // Far from 0 the remainder loses its precision: it is held to the keys before it is counted.
    const float within = std::clamp(std::isfinite(image) ? image - loops * n : 0.0f, 0.0f, n);
    int32_t k = int32_t(within);
    if (double(within) - double(k) > 1.0 - g_MathEpsilon)
        ++k;
    k = std::clamp(k, int32_t(0), store->m_count - 1);
    return loops * length + store->m_pKeyframes[k]->m_frame;
}

bool AdvanceSequenceSprite(CInstance* inst, const CSprite* sprite)
{
    const CSequence* sequence = sprite->sequence;
    if (const IKeyframeStore* store = Sequence_SpriteFramesStore(sequence); store && store->m_count > 0) {
        const float shown = FrameAt(store, inst->m_sequencePosition, sequence->m_length);
        if (std::fabs(double(inst->i_imageindex) - double(shown)) > g_MathEpsilon)
            Instance_SetSequenceHead(inst, HeadOfImage(store, inst->i_imageindex, sequence->m_length), true);
    }
    double step = double(inst->i_imagespeed) * double(inst->m_imageSpeedMultiplier) * double(sequence->m_playbackSpeed);
    if (sequence->m_playbackSpeedType == 0)
        step /= g_FrameTimer.GetFPS();
    const float direction = (inst->m_animationWord & kAnimationBackwards) ? -1.0f : 1.0f;
    Instance_SetSequenceHead(inst, float(double(inst->m_sequencePosition) + step * direction), false);
    return true;
}

void StepEvent(int32_t subtype)
{
    g_SequenceManager.PerformInstanceEvent(g_pCurrentRoom, 3, subtype);
}

void UpdateElements()
{
    g_SequenceManager.UpdateElements(g_pCurrentRoom);
}

const bool s_FrameHooksFilled = (g_FrameSequenceHooks = FrameSequenceHooks{Sequence_PrepareEvents, StepEvent,
                                                                           UpdateElements, Sprite_BroadcastMessages,
                                                                           AdvanceSequenceSprite},
                                 true);

} // namespace

void Instance_SetSequenceHead(CInstance* inst, float head, bool fromImageIndex)
{
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    CSequence* sequence = sprite ? sprite->sequence : nullptr;
    if (!sequence)
        return;
    const float previous = inst->m_sequencePosition;
    float direction = (inst->m_animationWord & kAnimationBackwards) ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    Sequence_WrapHead(sequence, &head, &direction, &finished, &wrapped);
    inst->m_sequencePosition = head;
    if (direction < 0.0f)
        inst->m_animationWord |= kAnimationBackwards;
    else
        inst->m_animationWord &= ~kAnimationBackwards;
    if (const IKeyframeStore* store = Sequence_SpriteFramesStore(sequence))
        inst->i_imageindex = FrameAt(store, head, sequence->m_length);
    const IKeyframeStore* messages = sequence->m_pMessageEventStore;
    if (!fromImageIndex && sequence->m_playbackSpeed != 0.0f && messages && messages->m_count > 0 && g_pCurrentRoom)
        if (CLayerInstanceElement* const* element = g_pCurrentRoom->m_instanceElementLookup.Find(inst->i_id))
            Sequence_CollectMessageEvents(sequence, (*element)->m_id,
                                          g_FrameTimer.GetFPS(), inst->i_imagespeed, direction, previous, head);
    if (finished)
        PerformEvent(inst, inst, EVENT_OTHER, 7);
}
