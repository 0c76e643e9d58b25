// The per-step update of a room's layers: every layer scrolls by its speeds and its background,
// sprite and tilemap elements animate, visible or not.
#include "room/Background.h"
#include "room/Layer.h"
#include "room/Layer_Sequence_Hooks.h"
#include "game/Room.h"
#include "room/Room_Layers.h"

#include "core/Frame_Timer.h"
#include "core/Game_Data_Reader.h"
#include "game/Instance.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <cmath>

LayerSequenceHooks g_LayerSequenceHooks;

int32_t LayerSprite_FrameCount(int32_t spriteIndex)
{
    const CSprite* sprite = Sprite_Data(spriteIndex);
    if (!sprite)
        return 0;
    // A skeleton sprite counts the frames of its first animation; without skeleton data it has 1.
    if (sprite->kind == SPRITE_KIND_SKELETON) {
        if (sprite->skeleton == nullptr || sprite->skeleton->GetSkeletonData() == nullptr)
            return 1;
        CSkeletonInstance counter(sprite->skeleton);
        counter.SetAnimation(nullptr, nullptr);
        return int32_t(counter.GetFrameCount(sprite, 0));
    }
    return sprite->frameCount;
}

namespace {

// One correction only: an index a whole cycle or more out of range stays out of range.
float WrapOnce(float index, int32_t frames)
{
    if (index >= float(frames))
        return index - float(frames);
    if (index < 0.0f)
        return index + float(frames);
    return index;
}

void StepBackground(LayerBackgroundData* d, double fps)
{
    if (d->speedType == 1)
        d->imageIndex += d->imageSpeed;
    else if (fps != 0.0)
        d->imageIndex += float(d->imageSpeed / fps);
    d->imageIndex = WrapOnce(d->imageIndex, LayerSprite_FrameCount(d->spriteIndex));
}

void StepSprite(CLayerSpriteElement* e, double fps)
{
    const CSprite* sprite = Sprite_Data(e->m_spriteIndex);
    if (!sprite) {
        if (e->m_speedType == 1)
            e->m_imageIndex += e->m_imageSpeed;
        return;
    }
    if (sprite->sequence) {
        const double perUnit = sprite->playbackSpeedUnit == 1 ? 1.0 : fps;
        const float oldHead = e->m_sequencePos;
        e->m_sequencePos = float(double(e->m_sequencePos) + double(sprite->playbackSpeed) / perUnit *
                                                                 double(e->m_sequenceDir) * double(e->m_imageSpeed));
        if (g_LayerSequenceHooks.spriteHeadMoved)
            g_LayerSequenceHooks.spriteHeadMoved(e, sprite, oldHead, perUnit);
        return;
    }
    if (e->m_speedType == 1)
        e->m_imageIndex += e->m_imageSpeed;
    else if (fps != 0.0)
        e->m_imageIndex += float(double(sprite->playbackSpeed) * double(e->m_imageSpeed) / fps);
    e->m_imageIndex = WrapOnce(e->m_imageIndex, LayerSprite_FrameCount(e->m_spriteIndex));
}

// A tileset without animation data (frame time or frame count not above 0) leaves the frame as
// it is: dividing by such a value would make the frame not a number, or run it below 0.
void StepTilemap(CLayerTilemapElement* e, double fps)
{
    const CBackground* tileset = GetBackground(e->m_backgroundIndex);
    if (!tileset || tileset->m_frameTime <= 0 || tileset->m_framesPerTile <= 0 || !(fps > 0.0))
        return;
    e->m_frame = float(std::fmod(double(e->m_frame) + 1e6 / double(tileset->m_frameTime) / fps,
                                 double(tileset->m_framesPerTile)));
}

} // namespace

void UpdateLayerElements(CRoom* room)
{
    if (!room || !g_IsVersion2Data)
        return;
    for (CLayer* layer = room->m_layersHead; layer; layer = layer->m_pNext) {
        const double fps = g_FrameTimer.GetFPS();
        layer->m_xoffset += layer->m_hspeed;
        layer->m_yoffset += layer->m_vspeed;
        for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext) {
            switch (e->m_type) {
            case eLayerElement_Background:
                if (LayerBackgroundData* d = static_cast<CLayerBackgroundElement*>(e)->m_pBackground)
                    StepBackground(d, fps);
                break;
            case eLayerElement_Sprite: StepSprite(static_cast<CLayerSpriteElement*>(e), fps); break;
            case eLayerElement_Tilemap: StepTilemap(static_cast<CLayerTilemapElement*>(e), fps); break;
            case eLayerElement_Instance: {
                // Deactivated instances stand at the tail: nothing after the first one animates.
                const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
                if (inst && (inst->m_instFlags & INST_DEACTIVATED))
                    e = layer->m_elementsTail;
                break;
            }
            default: break;
            }
        }
    }
}
