// Graphic tracks draw the sprite of the key at the head, at the frame the key's local time (or
// the node's overrides) gives, coloured by the node and the element.
#include "sequence/Sequence_Draw.h"

#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Eval.h"
#include "sequence/Track_Eval_Node.h"

#include "core/Frame_Timer.h"
#include "core/Matrix.h"
#include "gfx/Graphics_Functions.h"
#include "room/Layer.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames per parent-sequence frame that the sprite plays at.
float FrameRate(const CSprite* sprite, const CSequence* parent)
{
    const CSequence* own = sprite->sequence;
    if (!own) {
        float rate = sprite->playbackSpeed == 0.0f ? 1.0f : sprite->playbackSpeed;
        if (sprite->playbackSpeedUnit == 0)
            rate /= parent->m_playbackSpeed;
        return rate;
    }
    if (own->m_playbackSpeedType == 1)
        return own->m_playbackSpeed * (float(g_FrameTimer.GetFPS()) / parent->m_playbackSpeed);
    return own->m_playbackSpeed / parent->m_playbackSpeed;
}

// The frame shown of a sprite of at least two frames.
int32_t ChooseFrame(CSprite* sprite, const TrackEvalNode* node, const IKeyframeStore* store, int32_t k, float head,
                    float previousHead, const CSequence* parent)
{
    const int32_t count = sprite->frameCount;
    const float from = store->m_pKeyframes[k]->m_frame;
    const float local = std::min(std::max(head, from), from + Keyframe_GetEffectiveLength(store, k, parent->m_length)) - from;
    const float rate = FrameRate(sprite, parent);
    float position = rate * local;
    if ((node->m_scriptFlags & NODE_SCRIPT_IMAGE_SPEED) && node->m_imagePosition >= 0.0f)
        position = rate * node->m_imagePosition;
    if (node->m_scriptFlags & NODE_SCRIPT_IMAGE_INDEX)
        return std::clamp(int32_t(node->m_imageIndex), 0, count - 1);
    if (CSequence* own = sprite->sequence) {
        float direction = head < previousHead ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        Sequence_WrapHead(own, &position, &direction, &finished, &wrapped);
        CSequenceBaseTrack* frames = own->m_pFirstTrack;
        while (frames && frames->m_trackType != TRACK_TYPE_SPRITE_FRAMES)
            frames = frames->m_pNext;
        return frames ? int32_t(SpriteFramesTrack_Evaluate(frames, position)) : 0;
    }
    int32_t f = int32_t(position);
    if (f < 0) {
        const int32_t back = (-f) % count;
        f = back == 0 ? 0 : count - back;
    } else if (f >= count) {
        f %= count;
    }
    return f;
}

// A nine-slice that its node resizes keeps its corners unscaled: for the draw, the world's scale
// leaves the matrix for the draw's own scales (x, y). A scale from above the node (the element's,
// a parent's) zooms the whole sprite, corners and all. Other sprites draw at scale 1.
class NineSliceScale
{
public:
    NineSliceScale(const CSprite* sprite, const TrackEvalNode* node)
    {
        if (!sprite->HasActiveNineSlice())
            return;
        const float* own = node->m_transform;
        auto off = [](float length) { return length < 0.999f || length > 1.001f; };
        if (!off(std::hypot(own[0], own[1], own[2])) && !off(std::hypot(own[4], own[5], own[6])))
            return;
        GetMatrix(MATRIX_WORLD, m_saved.m);
        const float xAxis = std::hypot(m_saved.m[0], m_saved.m[1], m_saved.m[2]);
        const float yAxis = std::hypot(m_saved.m[4], m_saved.m[5], m_saved.m[6]);
        if (xAxis <= 0.0f || yAxis <= 0.0f)
            return;
        Matrix normalised = m_saved;
        for (int i = 0; i < 3; ++i) {
            normalised.m[i] /= xAxis;
            normalised.m[4 + i] /= yAxis;
        }
        SetMatrix(MATRIX_WORLD, normalised.m);
        x = xAxis;
        y = yAxis;
        m_replaced = true;
    }
    ~NineSliceScale()
    {
        if (m_replaced)
            SetMatrix(MATRIX_WORLD, m_saved.m);
    }
    NineSliceScale(const NineSliceScale&) = delete;
    NineSliceScale& operator=(const NineSliceScale&) = delete;

    float x = 1.0f, y = 1.0f;

private:
    Matrix m_saved;
    bool m_replaced = false;
};

} // namespace

void DrawGraphicTrack(const GR_Bounds&, CLayer* layer, CLayerElement* any, TrackEvalNode* node,
                      CSequenceBaseTrack* track, float head, float previousHead, float, CSequence* sequence)
{
    IKeyframeStore* store = track->GetKeyframeStore();
    const int32_t k = store ? Store_FindCoveringKey(store, head, sequence->m_length) : -1;
    const auto* key = k < 0 ? nullptr : Key_As<CGraphicTrackKey>(Keyframe_FirstKey(store->m_pKeyframes[k]));
    if (!key || !Sprite_Exists(key->m_spriteIndex))
        return;
    CSprite* sprite = Sprite_Data(key->m_spriteIndex);
    const int32_t frame =
        sprite->frameCount < 2 ? 0 : ChooseFrame(sprite, node, store, k, head, previousHead, sequence);

    const TrackColour colour = TrackColour_Of(static_cast<const CLayerSequenceElement*>(any), node);
    const float alpha = std::clamp(colour.alpha, 0.0f, 1.0f);

    const NineSliceScale scale(sprite, node);
    sprite->Draw(float(frame), float(sprite->xOrigin) * scale.x + layer->m_xoffset,
                 float(sprite->yOrigin) * scale.y + layer->m_yoffset, scale.x, scale.y, 0.0f, colour.rgb, alpha);
}
