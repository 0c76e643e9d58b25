// The collision tests of instances whose sprite is a skeleton: the skeleton is posed at the
// instance's frame and transform, and its bounding-box attachments are what collides.
#include "game/Instance_Collision.h"

#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "game/Run_State.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

namespace {

CSkeletonInstance* SkeletonOf(CInstance* inst)
{
    return inst->GetSkeletonInstance();
}

int32_t SpriteOf(CInstance* inst)
{
    return inst->i_spriteindex;
}

float ImageSpeed(CInstance* inst)
{
    return inst->i_imagespeed;
}

void PerformOther(CInstance* inst, int subtype)
{
    PerformEvent(inst, inst, EVENT_OTHER, subtype);
}

// Falls back to 30 while no room is current, so the hook can be called at any time.
double RoomSpeed()
{
    return g_pCurrentRoom != nullptr ? double(g_pCurrentRoom->m_speed) : 30.0;
}

// The comma expression fills the hook table during static initialisation and the bool exists only
// to trigger it. Static initialisers in other source files cannot rely on the hooks being filled
// already.
const bool s_skeletonHooksFilled = (g_SkeletonInstanceHooks = SkeletonInstanceHooks{SkeletonOf, SpriteOf, ImageSpeed,
                                                                                     PerformOther, RoomSpeed,
                                                                                     &g_EventDataMap},
                                    true);

// The frame comes from GetImageIndex() and not from the raw i_imageindex field; position, scale
// and angle are the stored values.
SkeletonPose PoseOf(CInstance* inst)
{
    return SkeletonPose{inst->GetImageIndex(), inst->i_x,          inst->i_y,
                        inst->i_imagescalex,   inst->i_imagescaley, inst->i_imageangle};
}

} // namespace

// Tests m_pSkeleton directly instead of calling GetSkeletonInstance(), so an instance whose field
// is null answers false. On false, bbox is left untouched.
bool Skeleton_GetBounds(CInstance* inst, float bbox[4])
{
    CSkeletonInstance* skeleton = inst->m_pSkeleton;
    if (skeleton == nullptr)
        return false;
    // The bounds pose runs the instance's Animation Update, which reads the instance being measured.
    CInstance* saved = g_pSkeletonDrawInstance;
    g_pSkeletonDrawInstance = inst;
    int box[4];
    const SkeletonPose pose = PoseOf(inst);
    const bool found = skeleton->GetBounds(box, pose);
    // Restored before found is tested, so both exits put back the previous draw instance.
    g_pSkeletonDrawInstance = saved;
    if (!found)
        return false;
    for (int i = 0; i < 4; ++i)
        bbox[i] = float(box[i]);
    return true;
}

bool Skeleton_PointCollision(CInstance* inst, float x, float y)
{
    return inst->m_pSkeleton != nullptr && inst->m_pSkeleton->CollidePoint(PoseOf(inst), x, y);
}

bool Skeleton_RectangleCollision(CInstance* inst, float x1, float y1, float x2, float y2)
{
    return inst->m_pSkeleton != nullptr && inst->m_pSkeleton->CollideRectangle(PoseOf(inst), x1, y1, x2, y2);
}

bool Skeleton_LineCollision(CInstance* inst, float x1, float y1, float x2, float y2)
{
    return inst->m_pSkeleton != nullptr && inst->m_pSkeleton->CollideLine(PoseOf(inst), x1, y1, x2, y2);
}

bool Skeleton_EllipseCollision(CInstance* inst, float x1, float y1, float x2, float y2)
{
    return inst->m_pSkeleton != nullptr && inst->m_pSkeleton->CollideEllipse(PoseOf(inst), x1, y1, x2, y2);
}

// The other side collides as a skeleton only when it has one and no mask of its own. With a
// skeleton and i_maskindex 7, it is tested as sprite 7's mask instead; with no skeleton and
// i_maskindex -1, its own sprite is used.
bool Skeleton_InstanceCollision(CInstance* inst, CInstance* other)
{
    CSkeletonInstance* mine = inst->m_pSkeleton;
    if (mine == nullptr)
        return false;
    if (other->m_pSkeleton != nullptr && other->i_maskindex < 0)
        return mine->CollideSkeleton(PoseOf(inst), other->m_pSkeleton, PoseOf(other));
    CSprite* sprite = Sprite_Data(other->i_maskindex >= 0 ? other->i_maskindex : other->i_spriteindex);
    if (sprite == nullptr)
        return false;
    const SkeletonPose otherPose = PoseOf(other);
    // The other instance's box is passed as stored, with no refresh here, and its frame is cut to
    // a whole number: 2.9 tests frame 2.
    return mine->CollideMask(PoseOf(inst), sprite, other->i_bbox, int(other->GetImageIndex()), otherPose);
}
