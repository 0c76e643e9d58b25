// Instance tracks: the game instance of the key at the head is shown and placed by the track;
// those of other keys stay in the room, hidden.
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Sequence_Track_Walk.h"
#include "sequence/Track_Eval.h"
#include "sequence/Track_Eval_Node.h"
#include "sequence/Track_Path.h"

#include "core/Frame_Timer.h"
#include "game/Instance.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/GC_Object.h"

#include <cmath>

namespace {

// Makes the game instances of an instance track follow that track. InstanceTrack_Evaluate splits
// the world matrix into a placement, gathers the element's own changes and visits each key's
// instance: DriveActive shows and sets the one under the head, the others are hidden. A property
// is written only if a track, the element or a non-neutral transform calls for it; otherwise the
// instance keeps its own. The value mask must already include the parent's bits, which the track
// walk sees to.
constexpr uint32_t kPositionBit = 1u << PARAM_POSITION, kRotationBit = 1u << PARAM_ROTATION,
                   kScaleBit = 1u << PARAM_SCALE, kMultiplyBit = 1u << PARAM_BLEND_MULTIPLY,
                   kImageSpeedBit = 1u << PARAM_IMAGE_SPEED, kImageIndexBit = 1u << PARAM_IMAGE_INDEX;

// The defaults are neutral, so a pass without an element adds no colour, alpha or change of its
// own.
struct ElementLook
{
    uint32_t changed = 0; // the element's change word
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    bool layerOffset = false;
};

ElementLook LookOf(CLayerSequenceElement* element)
{
    ElementLook look;
    if (!element)
        return look;
    look.changed = element->m_overrides;
    // Drops the top byte, so that the comparison with 0xFFFFFF reliably recognises white.
    look.blend = uint32_t(element->m_imageBlend) & 0xFFFFFFu;
    look.alpha = element->m_imageAlpha;
    if (const CLayer* layer = element->m_pLayer)
        look.layerOffset = layer->m_xoffset != 0.0f || layer->m_yoffset != 0.0f;
    return look;
}

// Multiplies the node's colour, already combined with its parents', by the element's blend and
// alpha, and writes the result over the instance's own colour.
void ApplyColour(CInstance* inst, const TrackEvalNode* node, const ElementLook& look, const Placement& p)
{
    int32_t blend = 0;
    for (int c = 0; c < 3; ++c) {
        const float multiply = node->m_colourMultiply[c];
        const float element = float((look.blend >> (8 * c)) & 0xFFu) / 255.0f;
        const float component = look.blend == 0xFFFFFFu ? multiply * 255.0f : element * multiply * 255.0f;
        // Clamped to a byte and cut, not rounded: against white, 0.5 gives 127.5 and so 127, 1.2
        // gives 306 and so 255, and a negative factor gives 0.
        const int32_t byte = component > 0.0f ? int32_t(std::fmin(component, 255.0f)) : 0;
        blend |= byte << (8 * c);
    }
    inst->i_imageblend = blend;
    inst->i_imagealpha = node->m_colourMultiply[3] * look.alpha;
    // The flag holds only while scale, angle, colour and alpha are all exactly neutral, so it has
    // to be cleared again as soon as one of them differs.
    const bool plain = p.scaleX == 1.0f && p.scaleY == 1.0f && p.angle == 0.0f && blend == 0xFFFFFF &&
                       inst->i_imagealpha == 1.0f;
    if (plain)
        inst->m_instFlags |= INST_UNTRANSFORMED;
    else
        inst->m_instFlags &= ~INST_UNTRANSFORMED;
}

// The frame of a sprite that carries its own sequence, from the image position the track's image
// speed gave.
void ApplySpriteSequenceFrame(CInstance* inst, const TrackPass& pass)
{
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    CSequence* s = sprite ? sprite->sequence : nullptr;
    // The zero test protects the divisions below. On this return the instance keeps its image
    // index.
    if (!s || pass.node->m_imagePosition < 0.0f || pass.sequence->m_playbackSpeed == 0.0f)
        return;
    const float playing = pass.sequence->m_playbackSpeed;
    // Converts the position from the playing sequence's rate to the sprite's. At type 0, a sprite
    // speed of 15 in a sequence at 30 halves it, so 20 becomes 10. Otherwise the sprite's speed
    // counts per game frame: 0.5 at 60 frames per second and a sequence at 30 gives a factor of 1.
    const float factor = s->m_playbackSpeedType == 0 ? s->m_playbackSpeed / playing
                                                     : s->m_playbackSpeed * (float(g_FrameTimer.GetFPS()) / playing);
    float position = pass.node->m_imagePosition * factor;
    float direction = pass.head < pass.previousHead ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    // Brings the position back into the sprite's sequence by its loop rule; without this, a
    // position past the end would find no key below.
    Sequence_WrapHead(s, &position, &direction, &finished, &wrapped);
    CSequenceBaseTrack* frames = s->m_pFirstTrack;
    IKeyframeStore* store =
        frames && frames->m_trackType == TRACK_TYPE_SPRITE_FRAMES ? frames->KeyframeStore() : nullptr;
    if (!store)
        return;
    const int32_t k = Store_FindCoveringKey(store, position, s->m_length);
    const auto* key = k < 0 ? nullptr : Key_As<CSpriteFramesTrackKey>(Keyframe_FirstKey(store->m_pKeyframes[k]));
    inst->i_imageindex = key ? float(key->m_imageIndex) : -1.0f;
}

void DriveActive(CInstance* inst, const TrackPass& pass, const Placement& p, const ElementLook& look)
{
    TrackEvalNode* node = pass.node;
    // Holds the parent's bits too, so an instance under a moving or turning track is placed even
    // if its own track has no such value.
    const uint32_t values = node->m_valueMask;
    node->m_typeWords[NODE_WORD_INSTANCE_ID] = inst->i_id;
    inst->m_instFlags |= INST_VISIBLE;
    // A track's value, a script's change to the element or a layer offset say the instance is
    // placed; so does a transform that is not neutral by itself (an element placed in the room, a
    // sequence origin), which no change word marks: without it the instance would stay where it
    // was made, at (0, 0), unturned and unscaled, away from the element's other tracks.
    if ((values & kPositionBit) || (look.changed & kPositionBit) || look.layerOffset || p.x != 0.0f || p.y != 0.0f)
        inst->SetPosition(p.x, p.y);
    if ((values & kRotationBit) || (look.changed & kRotationBit) || p.angle != 0.0f)
        inst->SetImageAngle(p.angle);
    if ((values & kScaleBit) || (look.changed & kScaleBit) || p.scaleX != 1.0f || p.scaleY != 1.0f) {
        inst->SetImageXScale(p.scaleX);
        inst->SetImageYScale(p.scaleY);
    }
    // Runs after the placement is known, because the untransformed flag depends on scale and angle
    // as well as on colour.
    if ((values & kMultiplyBit) || look.blend != 0xFFFFFFu || look.alpha != 1.0f)
        ApplyColour(inst, node, look, p);
    if (values & kImageSpeedBit) {
        inst->i_imagespeed = node->m_imageSpeed;
        // A track-driven image index wins over the frame worked out from the image speed.
        if (!(values & kImageIndexBit))
            ApplySpriteSequenceFrame(inst, pass);
    }
    if (values & kImageIndexBit)
        inst->i_imageindex = node->m_imageIndex;
}

} // namespace

void InstanceTrack_Evaluate(const TrackPass& pass, const Matrix& world)
{
    TrackEvalNode* node = pass.node;
    // Stands for no instance until DriveActive writes a real id, so scripts reading the node do
    // not see the id of a key the head has left.
    node->m_typeWords[NODE_WORD_INSTANCE_ID] = -4;
    IKeyframeStore* store = pass.track->GetKeyframeStore();
    CSequenceInstance* instance = pass.instance;
    if (!store || !instance)
        return;
    const Placement placement = TrackEval_Decompose(world, node->m_rotation);
    const ElementLook look = LookOf(pass.element);
    // Between keys this is -1, which matches no key, so all the track's instances are hidden.
    const int32_t active = Store_FindCoveringKey(store, pass.head, pass.sequence->m_length);
    ForEachStoreKey(store, [&](int32_t i, CKeyframeBase*, CTrackKeyBase*) {
        const TrackPath path = SequenceEvalStack_View();
        SequenceInstanceEntry* const* found = instance->m_instanceMap.Find(TrackPathKey{&path});
        // An entry may be absent, have no instance yet, or name one that no longer exists; all
        // three cases are passed over.
        CInstance* inst = found && (*found)->m_instanceId >= 0 ? GetInstanceFromID((*found)->m_instanceId) : nullptr;
        if (!inst)
            return;
        // Marked on hidden instances too: they belong to the sequence whether or not the head is
        // on their key.
        inst->m_instFlags |= INST_IN_SEQUENCE;
        inst->m_pSequenceInstance = instance;
        GCWriteBarrier(AsObject(inst), instance);
        if (i == active)
            DriveActive(inst, pass, placement, look);
        else
            inst->m_instFlags &= ~INST_VISIBLE;
    });
}

Placement TrackEval_Decompose(const Matrix& world, float nodeRotation)
{
    const float* m = world.m;
    // The angle comes from the first row and is negated, so a row of (0, 1) gives -90 degrees. The
    // scales are row lengths and thus never negative, which is why mirroring has to be found
    // separately.
    Placement p{m[12], m[13], float(std::atan2(m[1], m[0])) * -57.295776f, std::sqrt(m[0] * m[0] + m[1] * m[1]),
                std::sqrt(m[4] * m[4] + m[5] * m[5])};
    // A negative determinant means one axis is mirrored. With node rotation 0, m[5] = -1 leaves
    // the angle at 0 and gives scaleY = -1. With m[0] = -1 the angle comes out as -180, which is
    // not the node's, so it becomes -360, a full turn, and scaleX = -1.
    if (m[0] * m[5] - m[1] * m[4] < 0.0f) {
        // The tolerance absorbs the rounding of the trip through the matrix and back.
        if (std::fabs(p.angle - nodeRotation) <= 0.0001f) {
            p.scaleY = -p.scaleY;
        } else {
            p.angle -= 180.0f;
            p.scaleX = -p.scaleX;
        }
    }
    return p;
}
