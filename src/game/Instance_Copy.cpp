// Copying one instance's whole state into another: instance_copy, and the instances of a room
// copy.
#include "game/Instance.h"

#include "game/Collision_Tree.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Sprite_Class.h"
#include "game/Object_Type.h"
#include "vm/GC_Object.h"

#include <algorithm>

namespace {

// Releases every variable of an instance's property map and the map itself.
void ReleasePropertyMap(ZqObjectBase* obj)
{
    PropertyMap* map = obj->m_properties;
    if (!map)
        return;
    // A remembered cell of a variable goes with the variables.
    PropertyCell_Invalidate();
    // The walk frees each value and then its cell; the map itself must go last, since the
    // enumeration reads it.
    int32_t pos = 0;
    while (RValue* cell = PropertyMap_Next(map, &pos, nullptr)) {
        RValue_Free(cell);
        ReleaseValueCell(cell, nullptr);
    }
    delete map;
    obj->m_properties = nullptr;
}

} // namespace

// Makes this instance a duplicate of source, its id included, so both carry the same i_id
// afterwards. With addToLists false it still takes the object type but is not entered in that
// type's instance list.
void CInstance::CopyFrom(CInstance* source, bool addToLists)
{
    if (!source || source == this)
        return;
    // Leaving the old type's list has to come before m_pObject is overwritten below, while the old
    // type is still known.
    if (m_pObject) {
        ObjectRemoveInstance(m_pObject, this);
        m_pObject = nullptr;
    }
    m_frameCountSeen = -1.0f;

    i_id = source->i_id;
    i_spriteindex = source->i_spriteindex;
    m_sequencePosition = source->m_sequencePosition;
    m_animationWord = source->m_animationWord;
    m_imageSpeedMultiplier = source->m_imageSpeedMultiplier;
    i_imageindex = source->i_imageindex;
    i_imagespeed = source->i_imagespeed;
    i_imagescalex = source->i_imagescalex;
    i_imagescaley = source->i_imagescaley;
    i_imageangle = source->i_imageangle;
    i_imagealpha = source->i_imagealpha;
    i_imageblend = source->i_imageblend;
    i_maskindex = source->i_maskindex;
    i_depth = source->i_depth;
    i_x = source->i_x;
    i_y = source->i_y;
    i_xstart = source->i_xstart;
    i_ystart = source->i_ystart;
    i_xprevious = source->i_xprevious;
    i_yprevious = source->i_yprevious;
    i_direction = source->i_direction;
    i_speed = source->i_speed;
    i_friction = source->i_friction;
    i_gravitydir = source->i_gravitydir;
    i_gravity = source->i_gravity;
    i_hspeed = source->i_hspeed;
    i_vspeed = source->i_vspeed;
    // A source with an outdated box passes that state on, and the collision code is told that this
    // instance moved. The box and its dirty flag are copied together, so they still agree.
    if (source->m_instFlags & INST_BBOX_DIRTY) {
        m_instFlags |= INST_BBOX_DIRTY;
        Collision_MarkMoved(this);
    }
    std::copy(std::begin(source->i_bbox), std::end(source->i_bbox), std::begin(i_bbox));
    i_objindex = source->i_objindex;
    m_pObject = source->m_pObject;
    if (addToLists && m_pObject)
        ObjectAddInstance(m_pObject, this);
    std::copy(std::begin(source->i_timer), std::end(source->i_timer), std::begin(i_timer));

    // The old variables are released first, so none that the source lacks is left mixed in with
    // the copied ones.
    if (source->m_properties) {
        ReleasePropertyMap(this);
        ContextStackScope owner(this);
        EnsurePropertyMap();
        int32_t pos = 0;
        int32_t id = 0;
        // The enumeration also gives the variable's id, which places each value under the same
        // variable here.
        while (RValue* from = PropertyMap_Next(source->m_properties, &pos, &id)) {
            RValue* cell = GetOrCreateOwnVar(id);
            cell->kind = from->kind;
            cell->flags = from->flags;
            RValue_Copy(cell, from);
        }
    }

    // The whole word is replaced, not merged, so flags that only this instance had are lost.
    m_instFlags = source->m_instFlags;
    if (const PathTimelineState* from = source->m_pPathState) {
        // The fields are copied into this instance's own state and the pointer is not shared, so
        // moving one instance along its path leaves the other where it is.
        PathTimelineState* to = PathState();
        to->pathIndex = from->pathIndex;
        to->pathPosition = ClampPathPosition(from->pathPosition);
        to->pathSpeed = from->pathSpeed;
        to->pathScale = from->pathScale;
        to->pathOrientation = from->pathOrientation;
        to->pathEndAction = from->pathEndAction;
        to->pathPositionPrevious = from->pathPositionPrevious;
        to->timelineIndex = from->timelineIndex;
        to->timelinePrevious = from->timelinePrevious;
        to->timelinePosition = from->timelinePosition;
        to->timelineSpeed = from->timelineSpeed;
    }
    m_copiedWords[0] = source->m_copiedWords[0];
    m_copiedWords[1] = source->m_copiedWords[1];
    if (source->m_pSkeleton) {
        // The old skeleton is released before its pointer is replaced, and the new one is a
        // separate copy that this instance holds.
        Skeleton_Free(m_pSkeleton);
        m_pSkeleton = Skeleton_Copy(source->m_pSkeleton);
    }
    m_layerId = source->m_layerId;
}
