/*
 * Carries a game instance through its life: creation, object type, motion, path following, sprite,
 * bounding box, activation and lookup by id. Setters that change position or shape do not compute
 * the box; they set INST_BBOX_DIRTY and tell the collision code, and RefreshBoundingBox does the
 * work when the box is needed. Motion is held twice, as speed with direction and as horizontal and
 * vertical parts, and a setter for one pair recomputes the other. Changes of object or activation
 * set the new state at once and queue the instance on a pending list for the list work. Before the
 * memory goes, ReleaseLinks takes the instance out of the shared structures.
 */
#include "game/Instance.h"

#include "core/Game_Data.h"
#include "gfx/Graphics_FrontEnd.h"
#include "game/Collision_Tree.h"
#include "game/Instance_Commands.h"
#include "game/Instance_Scope.h"
#include "game/Path_Main.h"
#include "game/Rollback_State.h"
#include "game/Physics_World.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Object_Type.h"
#include "game/Option_Main.h"
#include "game/Run_Pending.h"
#include "game/Room.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Main.h"
#include "vm/GC_Object.h"
#include "vm/Instance_Scope_Hooks.h"
#include "vm/Method_Object.h"
#include "vm/Code_Variable.h"
#include "vm/Profiler.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>
#include <vector>

int64_t g_EventPassCounter = 0;
int32_t g_LastInstanceId = 0;

namespace {

constexpr float kPi = 3.1415927f;

// Removes the noise of float trigonometry. A speed of 4 at direction 90 gives a horizontal part
// near -0.0000002, which becomes zero; 3.99995 becomes 4, while 3.9998 stays as it is.
float SnapToInteger(float v)
{
    const float r = std::round(v);
    return std::fabs(v - r) < 0.0001f ? r : v;
}

// Id map: buckets by id, each chain in insertion order (so clearing visits ids as they came).
// Two instances may share an id for a while (a room copied with its live instances): the first
// entered is the one found, and the other takes its place when it leaves.
struct IdMap
{
    // An instance in the map is in exactly one of byId and shadowed, and once in order. The count
    // and the clearing go by order, so they include shadowed instances that a lookup cannot reach.
    std::unordered_map<int32_t, CInstance*> byId;
    std::unordered_multimap<int32_t, CInstance*> shadowed;
    std::vector<CInstance*> order;
};

bool IsShadowed(IdMap& map, CInstance* inst)
{
    auto [first, last] = map.shadowed.equal_range(inst->i_id);
    for (auto it = first; it != last; ++it)
        if (it->second == inst)
            return true;
    return false;
}

IdMap& Ids()
{
    // Built on the first call, so the map is ready even for a caller that runs during static
    // initialisation.
    static IdMap map;
    return map;
}

ZqObjectBase* s_instancePrototype = nullptr;

// Sprites draw an instance from these fields; the hook is filled wherever instances exist.
void ReadSpriteState(CInstance* inst, SpriteInstanceState* out)
{
    out->x = inst->i_x;
    out->y = inst->i_y;
    out->xscale = inst->i_imagescalex;
    out->yscale = inst->i_imagescaley;
    out->angle = inst->i_imageangle;
    out->alpha = inst->i_imagealpha;
    // This is more than a read: for an instance with a skeleton the call may rescale the stored
    // frame first.
    out->imageIndex = inst->GetImageIndex();
    out->blend = uint32_t(inst->i_imageblend);
}
const bool s_spriteHookSet = (g_SpriteReadInstance = ReadSpriteState, true);

} // namespace

ZqObjectBase* Instance_GetPrototype()
{
    if (!s_instancePrototype) {
        // One prototype is shared by the instances and made on the first request. After
        // Instance_ForgetPrototype has cleared the pointer, the next request makes a new one.
        s_instancePrototype = CreateMethodObject();
        s_instancePrototype->m_class = "[[Instance]]";
    }
    return s_instancePrototype;
}

void Instance_ForgetPrototype()
{
    GCContainerRemove(s_instancePrototype);
    s_instancePrototype = nullptr;
}

namespace {

ZqObjectBase* FirstInstanceOfTarget(int32_t target, ZqObjectBase* self, ZqObjectBase* other)
{
    WithIterator it(target, AsInstance(self), AsInstance(other), false);
    return AsObject(it.Current());
}

void ReleaseBody(ZqObjectBase* obj)
{
    if (CInstance* inst = AsInstance(obj); inst->m_pPhysicsObject)
        Physics_DestroyInstanceBody(inst);
}

void RefuseManagedWrite(ZqObjectBase* obj, int32_t id)
{
    const CInstance* inst = AsInstance(obj);
    // The write is let through unless rollback is both enabled and active and the instance's
    // object type is managed.
    if (!g_RollbackMode || g_RollbackActive <= 0 || inst->m_pObject == nullptr ||
        !(inst->m_pObject->m_flags & OBJT_MANAGED))
        return;
    RuntimeError("Writing to variable '%s' in managed object '%s' which is read-only. %s", Variable_NameOrEmpty(id),
                 inst->m_pObject->m_pName ? inst->m_pObject->m_pName : "", g_ManagedChangeReason);
}

// The interpreter reaches instances through these. Whatever makes an instance links this file,
// so a program without instances keeps the empty table, in which no scope names one.
const bool s_InterpreterHooksInstalled =
    (g_InstanceScopeHooks = {Scope_FirstTarget, Scope_WriteAll, Scope_GatherWith, FirstInstanceOfTarget, BoundInstanceId,
                             ReleaseBody, RefuseManagedWrite},
     g_pForgetInstancePrototype = Instance_ForgetPrototype, true);

} // namespace

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists)
    : ZqObjectBase(0, int32_t(VALUE_UNSET))
{
    m_creationStamp = g_EventPassCounter;
    for (int32_t& t : i_timer)
        t = -1;
    m_kind = OBJECT_KIND_INSTANCE;
    m_class = "[[Instance]]";
    m_prototype = Instance_GetPrototype();
    SetObjectIndex(objectIndex, addToObjectLists);
    i_x = x;
    i_y = y;
    i_xstart = i_xprevious = x;
    i_ystart = i_yprevious = y;
    i_id = id;
    // The box is computed on first read, at the position just set, object type or not.
    m_instFlags |= INST_BBOX_DIRTY;
    Object_RegisterNew(this);
    GCWriteBarrier(this, m_prototype);
}

CInstance::~CInstance()
{
    // After the collector released the links on the main thread this may run on the freeing
    // thread while the game plays on: only what the instance alone owns may be touched then.
    if (!m_linksReleased)
        ReleaseLinks();
    delete m_pPathState;
    m_pPathState = nullptr;
    // The path state above is owned and deleted, but the sequence instance is only let go: it is a
    // collected object, which Mark keeps alive.
    m_pSequenceInstance = nullptr;
}

void CInstance::ReleaseLinks()
{
    // The cached active and deactivated lists must never hand out a freed instance.
    g_ActiveInstancesStale = true;
    g_DeactivatedInstancesStale = true;
    // The steps from here on still need the object pointers and the body, so those fields are
    // cleared only after the removals that use them.
    Run_ForgetInstance(this);
    if (m_pPhysicsObject)
        Physics_DestroyInstanceBody(this);
    Collision_RemoveInstance(this);
    ObjectRemoveInstance(m_pObject, this);
    // Between ChangeObject and ApplyObjectChange the instance is still listed under its former
    // type while m_pObject names the new one, so both lists are cleaned.
    if (m_pPreviousObject && m_pPreviousObject != m_pObject)
        ObjectRemoveInstance(m_pPreviousObject, this);
    m_pObject = nullptr;
    m_pPreviousObject = nullptr;
    Skeleton_Free(m_pSkeleton);
    m_pSkeleton = nullptr;
    // Tells the destructor that nothing shared is left to undo, so it does not repeat this work on
    // another thread.
    m_linksReleased = true;
}

bool CInstance::Mark(uint32_t* bitset, int32_t bitCount)
{
    // A false from the base class ends the visit, so the sequence instance is not queued for it.
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    if (m_pSequenceInstance)
        GC_QueueObject(m_pSequenceInstance, false);
    return true;
}

void CInstance::Free(bool keepMap)
{
    // The variables are freed while the instance still exists; after the delete the caller's
    // pointer is dead.
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CInstance::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    FreeVars(this, keepMap, list);
    delete this;
}

void CInstance::ReleaseWeakRefs()
{
    // The shared links go now, and the destructor that follows later finds m_linksReleased set and
    // skips them.
    ReleaseLinks();
    assert(!Collision_HasEntry(this));
    ZqObjectBase::ReleaseWeakRefs();
}

CInstance* NewInstanceObject(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists)
{
    return new CInstance(x, y, id, objectIndex, addToObjectLists);
}

float GetInstanceDepth(ZqObjectBase* obj)
{
    // Objects that are not instances have no depth of their own and get the current one. The
    // fraction is cut towards zero, so -3.7 gives -3.
    return std::trunc(IsInstance(obj) ? AsInstance(obj)->i_depth : g_CurrentDepth);
}

// ---- object type ----

void CInstance::TakeObjectFlags(bool depthToo)
{
    // The type must exist; both callers test m_pObject before they come here.
    CObjectType* type = m_pObject;
    i_maskindex = type->m_maskIndex;
    if (depthToo)
        i_depth = float(type->m_depth);
    if (type->m_flags & OBJT_SOLID) {
        m_instFlags |= INST_SOLID | INST_BBOX_DIRTY;
        Collision_MarkMoved(this);
    } else {
        m_instFlags &= ~INST_SOLID;
        // The collision entry is dropped only when nothing can ask for it: no query covers all
        // objects, and the type neither has collision events nor is queried.
        if (!g_CollisionAllQueried && !(type->m_flags & (OBJT_COLLISION_EVENTS | OBJT_COLLISION_QUERIED)))
            Collision_RemoveInstance(this);
    }
    // Both bits are cleared before they are set from the type, so a visible instance that takes an
    // invisible type becomes invisible.
    m_instFlags = (m_instFlags & ~(INST_VISIBLE | INST_PERSISTENT)) |
                  ((type->m_flags & OBJT_VISIBLE) ? INST_VISIBLE : 0) |
                  ((type->m_flags & OBJT_PERSISTENT) ? INST_PERSISTENT : 0);
    SetSpriteIndex(type->m_spriteIndex);
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool addToLists)
{
    i_objindex = objectIndex == -1 ? 0 : objectIndex;
    if (m_pObject) {
        ObjectRemoveInstance(m_pObject, this);
        m_pObject = nullptr;
    }
    m_pObject = GetObjectTypeFromIndex(objectIndex);
    // With no such type the instance has already left its old list and joins none, and its flags,
    // sprite and depth stay as they were.
    if (!m_pObject)
        return;
    if (addToLists)
        ObjectAddInstance(m_pObject, this);
    TakeObjectFlags(true);
    m_instFlags = (m_instFlags & ~INST_MANAGED) | ((m_pObject->m_flags & OBJT_MANAGED) ? INST_MANAGED : 0);
    m_instFlags |= INST_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::ChangeObject(int32_t objectIndex)
{
    // The flag keeps a second change from queueing the instance again while the first is pending.
    if (!(m_instFlags & INST_OBJECT_CHANGE))
        PendingList_Add(g_ObjectChangeList, this);
    m_instFlags |= INST_OBJECT_CHANGE;
    // Only the first former type is remembered. After changes from A to B to C in one go, the
    // instance is still listed under A, and that is the list ApplyObjectChange must clean.
    if (!m_pPreviousObject)
        m_pPreviousObject = m_pObject;
    i_objindex = objectIndex;
    m_pObject = GetObjectTypeFromIndex(objectIndex);
    if (!m_pObject)
        return;
    // In version 2 data the instance keeps its depth. Older data takes the depth of the new type,
    // so a depth change is queued as well.
    TakeObjectFlags(!g_IsVersion2Data);
    if (!g_IsVersion2Data)
        PendingList_Add(g_DepthChangeList, this);
    // The body was built for the former type, so it is destroyed, and a new one is made only if
    // the new type uses physics.
    if (m_pPhysicsObject) {
        Physics_DestroyInstanceBody(this);
        m_pPhysicsObject = nullptr;
    }
    if (m_pObject->m_usesPhysics)
        BuildPhysicsShape(this, g_pCurrentRoom);
    m_instFlags |= INST_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::ApplyObjectChange()
{
    if (m_pPreviousObject) {
        ObjectRemoveInstance(m_pPreviousObject, this);
        m_pPreviousObject = nullptr;
    }
    ObjectAddInstance(m_pObject, this);
    // A deactivated instance must not be put into the active chain, so its work ends with the
    // object lists.
    if ((m_instFlags & INST_DEACTIVATED) || !g_pCurrentRoom)
        return;
    InstanceChain& list = g_pCurrentRoom->m_active;
    // Unlinking comes before adding, so the chain never holds the instance twice.
    InstanceChain_Unlink(list, this);
    RoomAddActive(list, this);
}

void CInstance::Detach()
{
    // The physics body, the skeleton and m_linksReleased are left alone here, so a later delete
    // still goes through ReleaseLinks.
    Run_ForgetInstance(this);
    Collision_RemoveInstance(this);
    ObjectRemoveInstance(m_pObject, this);
    if (m_pPreviousObject && m_pPreviousObject != m_pObject)
        ObjectRemoveInstance(m_pPreviousObject, this);
    m_pObject = nullptr;
    m_pPreviousObject = nullptr;
}

// ---- motion ----

void CInstance::ComputeHVSpeed()
{
    // Directions run anticlockwise in degrees while y grows downwards, hence the negated sine:
    // speed 4 at direction 90 gives a horizontal part of 0 and a vertical part of -4.
    const double r = double(i_direction * kPi / 180.0f);
    i_hspeed = SnapToInteger(float(std::cos(r) * double(i_speed)));
    i_vspeed = SnapToInteger(float(std::sin(r) * double(-i_speed)));
    m_instFlags |= INST_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::ComputeSpeedDirection()
{
    const float h = i_hspeed;
    const float v = i_vspeed;
    float d;
    if (h == 0.0f) {
        // A purely vertical motion gets its exact angle without atan2. When both parts are zero
        // the direction becomes 0, unlike in ComputeHVSpeed, which leaves the direction alone at
        // speed 0.
        d = v > 0.0f ? 270.0f : v < 0.0f ? 90.0f : 0.0f;
    } else {
        const float a = float(std::atan2(double(v), double(h))) * 180.0f / kPi;
        // The angle is mirrored because y grows downwards. Parts 3 and -4 give about -53.13 from
        // atan2, so direction 53.13 and speed 5; parts 3 and 4 give 306.87.
        d = a > 0.0f ? 360.0f - a : -a;
    }
    // Snapping can lift a value just below 360 to 360 itself, and the remainder then turns it into
    // 0.
    i_direction = std::fmod(SnapToInteger(d), 360.0f);
    i_speed = SnapToInteger(float(std::sqrt(double(h) * double(h) + double(v) * double(v))));
    m_instFlags |= INST_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::SetSpeed(float s)
{
    if (s == i_speed)
        return;
    i_speed = s;
    ComputeHVSpeed();
}

void CInstance::SetDirection(float d)
{
    // The remainder keeps the sign of d, so negative angles need one more turn: -90 becomes 270,
    // and 450 becomes 90.
    float w = std::fmod(d, 360.0f);
    if (w < 0.0f)
        w += 360.0f;
    i_direction = w;
    ComputeHVSpeed();
}

void CInstance::SetHSpeed(float h)
{
    if (h == i_hspeed)
        return;
    i_hspeed = h;
    ComputeSpeedDirection();
}

void CInstance::SetVSpeed(float v)
{
    if (v == i_vspeed)
        return;
    i_vspeed = v;
    ComputeSpeedDirection();
}

void CInstance::AddMotion(float direction, float speed)
{
    // Adds the two motions as vectors. An instance moving right at 3 that gets speed 4 at
    // direction 90 ends with parts of about 3 and -4, thus speed 5.
    const double r = double(direction * kPi / 180.0f);
    i_hspeed += float(std::cos(r) * double(speed));
    i_vspeed -= float(std::sin(r) * double(speed));
    ComputeSpeedDirection();
}

void CInstance::SetPosition(float x, float y)
{
    // An unchanged position is ignored only without a skeleton; with one, the box is marked dirty
    // on every call.
    if (!m_pSkeleton && x == i_x && y == i_y)
        return;
    m_instFlags |= INST_BBOX_DIRTY;
    i_x = x;
    i_y = y;
    Collision_MarkMoved(this);
}

void CInstance::ApplyFriction()
{
    const float f = i_friction;
    const float s = i_speed;
    if (f != 0.0f && s != 0.0f) {
        const float n = s > 0.0f ? s - f : s + f;
        // Friction stops the instance rather than turning it round: speed 2 with friction 3 would
        // give -1 and is set to 0. Negative speeds are treated in the same way, from below.
        if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {
            i_speed = 0.0f;
            ComputeHVSpeed();
        } else if (n != s) {
            i_speed = n;
            ComputeHVSpeed();
        }
    }
    // Gravity comes after friction, so what it adds in this step is not slowed, and it also acts
    // on an instance at rest.
    if (i_gravity != 0.0f)
        AddMotion(i_gravitydir, i_gravity);
}

// ---- paths ----

PathTimelineState* CInstance::PathState()
{
    if (!m_pPathState)
        m_pPathState = new PathTimelineState();
    return m_pPathState;
}

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction)
{
    PathTimelineState* s = PathState();
    s->pathIndex = path;
    // A negative path only ends the current one; its speed, scale and offsets keep their values.
    if (path < 0)
        return;
    CPath* p = PathGet(path);
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!p || !(PathGetLength(p) > 0.0f)) {
        s->pathIndex = -1;
        return;
    }
    s->pathSpeed = speed;
    // A path followed backwards begins at its far end, position 1.
    s->pathPosition = speed >= 0.0f ? 0.0f : 1.0f;
    s->pathPositionPrevious = s->pathPosition;
    s->pathScale = scale;
    if (scale < 0.0f) {
        s->pathIndex = -1;
        return;
    }
    s->pathOrientation = orientation;
    s->pathEndAction = endAction;
    // The offset is where the path's first point lands in the room. A relative path starts from
    // the instance's place, an absolute one from its own coordinates, for which the instance is
    // first moved onto the path.
    if (relative) {
        s->pathXOffset = i_x;
        s->pathYOffset = i_y;
    } else {
        const float at = s->pathSpeed < 0.0f ? 1.0f : 0.0f;
        SetPosition(PathGetX(p, at), PathGetY(p, at));
        s->pathXOffset = PathGetX(p, 0.0f);
        s->pathYOffset = PathGetY(p, 0.0f);
    }
}

void CInstance::SetPathPosition(float p)
{
    PathState()->pathPosition = ClampPathPosition(p);
}

void CInstance::SetPathPositionPrevious(float p)
{
    PathState()->pathPositionPrevious = ClampPathPosition(p);
}

bool CInstance::AdvancePath()
{
    PathTimelineState* s = m_pPathState;
    CPath* path = s ? PathGet(s->pathIndex) : nullptr;
    const float length = path ? PathGetLength(path) : 0.0f;
    if (!path || !(length > 0.0f))
        return false;
    const float theta = s->pathOrientation * kPi / 180.0f;
    float px, py, q;
    PathGetPosition(path, s->pathPosition, &px, &py, &q);
    // The scale divides the step because the path is enlarged by it below. With q 100, speed 4 and
    // length 200 the position grows by 0.02 at scale 1 and by 0.01 at scale 2, and the instance
    // covers the same distance in the room.
    const float step = q / (s->pathScale * 100.0f) * s->pathSpeed;
    SetPathPosition(s->pathPosition + step / length);
    bool result = false;
    const float p = s->pathPosition;
    const float v = s->pathSpeed;
    if (!(p > 0.0f && p < 1.0f)) {
        result = v != 0.0f;
        // Exactly 0 counts as the start only when moving backwards, and exactly 1 as the end only
        // when moving forwards.
        const bool atStart = p < 0.0f || (p == 0.0f && v < 0.0f);
        const bool atEnd = p > 1.0f || (p == 1.0f && v > 0.0f);
        const float c = float(std::cos(double(theta))), sn = float(std::sin(double(theta)));
        switch (s->pathEndAction) {
        case 0:
            if (atStart || atEnd) {
                // Clearing the index ends the path for later calls. The local path pointer is
                // still used below, so the instance lands on the end point in this call.
                s->pathPosition = atStart ? 0.0f : 1.0f;
                s->pathIndex = -1;
            }
            break;
        case 1:
            if (atStart)
                s->pathPosition += 1.0f;
            else if (atEnd)
                s->pathPosition -= 1.0f;
            break;
        case 2:
            if (atStart || atEnd) {
                // The next round begins where this one ended: the offset moves by the turned and
                // scaled vector from the first point to the last, and position 1.02 becomes 0.02.
                const float dx = PathGetX(path, 1.0f) - PathGetX(path, 0.0f);
                const float dy = PathGetY(path, 1.0f) - PathGetY(path, 0.0f);
                const float ox = (c * dx + sn * dy) * s->pathScale;
                const float oy = (c * dy - sn * dx) * s->pathScale;
                const float sign = atStart ? -1.0f : 1.0f;
                s->pathXOffset += sign * ox;
                s->pathYOffset += sign * oy;
                s->pathPosition -= sign;
            }
            break;
        case 3:
            if (atStart) {
                s->pathPosition = -s->pathPosition;
                s->pathSpeed = std::fabs(s->pathSpeed);
            } else if (atEnd) {
                // The overshoot is reflected, so 1.02 becomes 0.98, and the sign of the speed is
                // forced to point back along the path.
                s->pathPosition = 2.0f - s->pathPosition;
                s->pathSpeed = -std::fabs(s->pathSpeed);
            }
            break;
        default:
            s->pathPosition = 1.0f;
            s->pathIndex = -1;
            break;
        }
    }
    float x, y;
    PathGetPosition(path, s->pathPosition, &x, &y, &q);
    const float fx = x - PathGetX(path, 0.0f);
    const float fy = y - PathGetY(path, 0.0f);
    const float c = float(std::cos(double(theta))), sn = float(std::sin(double(theta)));
    // The point is taken relative to the path's start, turned, scaled and moved by the offset. At
    // orientation 90 a point 10 to the right ends up 10 above the start.
    const float X = (c * fx + sn * fy) * s->pathScale + s->pathXOffset;
    const float Y = (c * fy - sn * fx) * s->pathScale + s->pathYOffset;
    // The displacement is passed through the speed setters only to get the direction of travel. It
    // must be read before SetPosition, and the speed is then zeroed so that ordinary motion does
    // not move the instance a second time; the direction survives.
    SetHSpeed(X - i_x);
    SetVSpeed(Y - i_y);
    if (i_speed != 0.0f) {
        i_speed = 0.0f;
        ComputeHVSpeed();
    }
    SetPosition(X, Y);
    return result;
}

// ---- sprite, transform and bounding box ----

void CInstance::SetSpriteIndex(int32_t sprite)
{
    if (sprite == i_spriteindex)
        return;
    // Marks the frame count as unseen, so GetImageIndex does not rescale the frame by a count that
    // belonged to the former sprite.
    m_frameCountSeen = -1.0f;
    i_spriteindex = sprite;
    int32_t n = 0;
    if (CSprite* data = Sprite_Data(sprite)) {
        n = data->frameCount;
        Skeleton_Free(m_pSkeleton);
        m_pSkeleton = nullptr;
        GetSkeletonInstance();
    }
    // Frame 6 restarts at 0 on a sprite of 4 frames, while frame 2 is kept. For a missing sprite n
    // stays 0, so frames from 0 up are reset too.
    if (int32_t(i_imageindex) >= n)
        i_imageindex = 0.0f;
    m_instFlags |= INST_BBOX_DIRTY;
    Collision_MarkMoved(this);
}

void CInstance::SetMaskIndex(int32_t mask)
{
    if (mask == i_maskindex)
        return;
    m_instFlags |= INST_BBOX_DIRTY;
    // A negative mask means that the sprite itself gives the box.
    i_maskindex = mask;
    Collision_MarkMoved(this);
}

float CInstance::GetImageIndex()
{
    // A skeleton's frame count follows its animation and the frame rate; the frame keeps its place
    // in the animation when that count changes.
    CSprite* sprite = m_pSkeleton ? Sprite_Data(i_spriteindex) : nullptr;
    if (sprite == nullptr)
        return i_imageindex;
    const float n = sprite->kind == SPRITE_KIND_SKELETON ? m_pSkeleton->GetFrameCount(sprite, 0)
                                                         : float(sprite->frameCount);
    if (n > 0.0f) {
        if (m_frameCountSeen > 0.0f && m_frameCountSeen != n) {
            // When the count goes from 10 to 20, frame 5 becomes 10 and the skeleton's last frame
            // is scaled with it. The first read after a sprite change only records the count.
            const float ratio = n / m_frameCountSeen;
            i_imageindex *= ratio;
            m_pSkeleton->SetLastFrame(float(int(m_pSkeleton->GetLastFrame() * ratio)));
        }
        m_frameCountSeen = n;
    }
    return i_imageindex;
}

int32_t CInstance::GetImageNumber()
{
    CSprite* sprite = Sprite_Data(i_spriteindex);
    if (sprite == nullptr)
        return 0;
    if (sprite->kind == SPRITE_KIND_SKELETON) {
        CSkeletonInstance* skeleton = GetSkeletonInstance();
        return skeleton ? int32_t(skeleton->GetFrameCount(sprite, 0)) : 0;
    }
    return sprite->frameCount;
}

CSkeletonInstance* CInstance::GetSkeletonInstance()
{
    if (m_pSkeleton == nullptr) {
        CSprite* sprite = Sprite_Data(i_spriteindex);
        // Made on demand, and only for skeleton sprites, so the result can be null. The instance
        // owns it until SetSpriteIndex or ReleaseLinks frees it.
        if (sprite != nullptr && sprite->kind == SPRITE_KIND_SKELETON && sprite->skeleton != nullptr)
            m_pSkeleton = new CSkeletonInstance(sprite->skeleton);
    }
    return m_pSkeleton;
}

void CInstance::UpdateUntransformed()
{
    // The flag sums up these five fields by exact comparison, so code that writes one of them
    // directly has to call this afterwards.
    if (i_imagescalex == 1.0f && i_imagescaley == 1.0f && i_imageangle == 0.0f && i_imageblend == 0xFFFFFF &&
        i_imagealpha == 1.0f)
        m_instFlags |= INST_UNTRANSFORMED;
    else
        m_instFlags &= ~INST_UNTRANSFORMED;
}

namespace {
// The reference must be one of the instance's own fields, since the summary flag is recomputed
// from them right after the store.
void SetTransformField(CInstance* inst, float& field, float value)
{
    if (field == value)
        return;
    field = value;
    inst->UpdateUntransformed();
    inst->m_instFlags |= INST_BBOX_DIRTY;
    Collision_MarkMoved(inst);
}
} // namespace

void CInstance::SetImageAngle(float a) { SetTransformField(this, i_imageangle, a); }
void CInstance::SetImageXScale(float s) { SetTransformField(this, i_imagescalex, s); }
void CInstance::SetImageYScale(float s) { SetTransformField(this, i_imagescaley, s); }

void CInstance::ComputeBoundingBox(bool updateCollisionTree)
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_COMPUTE_BOUNDING_BOX);
    CSprite* sprite = Sprite_Data(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
    // The old box is kept so that the collision code can compare it with the new one.
    const float previous[4] = {i_bbox[0], i_bbox[1], i_bbox[2], i_bbox[3]};
    if (!sprite) {
        // Without a sprite the box shrinks to the single point of the position.
        i_bbox[0] = i_bbox[2] = i_x;
        i_bbox[1] = i_bbox[3] = i_y;
        m_instFlags &= ~(INST_PRECISE | INST_BBOX_DIRTY);
        return;
    }
    const bool pixel = g_PixelAlignedCollisions;
    const float bl = sprite->bbox[0], bt = sprite->bbox[1], br = sprite->bbox[2], bb = sprite->bbox[3];
    const float ox = float(sprite->xOrigin), oy = float(sprite->yOrigin);
    const float sx = i_imagescalex, sy = i_imagescaley;
    const bool sliced = sprite->HasActiveNineSlice();
    float left, top, right, bottom;
    if (i_imageangle == 0.0f && sliced) {
        float box[4];
        sprite->GetScaledBBox(box, sx, sy);
        left = box[0] + i_x;
        top = box[1] + i_y;
        right = box[2] + i_x;
        bottom = box[3] + i_y;
    } else if (i_imageangle == 0.0f) {
        // Sprite boxes include their last pixel, hence the + 1. Edges 0 and 15 with origin 8,
        // scale 2 and x 100 give 84 and 116, and pixel mode makes the latter 115.
        left = (bl - ox) * sx + i_x;
        right = sx * (br - bl + 1.0f) + left;
        top = (bt - oy) * sy + i_y;
        bottom = sy * (bb - bt + 1.0f) + top;
        if (pixel) {
            left = std::round(left);
            right = std::round(right);
            top = std::round(top);
            bottom = std::round(bottom);
        }
        // A negative scale yields the edges in reverse. The swap must come before the pixel
        // correction, which has to shorten the larger edge.
        if (right < left)
            std::swap(left, right);
        if (bottom < top)
            std::swap(top, bottom);
        if (pixel) {
            right -= 1.0f;
            bottom -= 1.0f;
        }
    } else {
        float x0 = (std::fmin(bl, br) - ox) * sx, x1 = (std::fmax(bl, br) - ox + 1.0f) * sx;
        float y0 = (std::fmin(bt, bb) - oy) * sy, y1 = (std::fmax(bt, bb) - oy + 1.0f) * sy;
        if (sliced) {
            float box[4];
            sprite->GetScaledBBox(box, sx, sy);
            // In pixel mode the end of the box is inclusive, so 1 is added here to balance the 1
            // taken off after the rotation.
            const float inclusive = pixel ? 1.0f : 0.0f;
            x0 = box[0];
            y0 = box[1];
            x1 = box[2] + inclusive;
            y1 = box[3] + inclusive;
        }
        const double theta = double(i_imageangle) * 3.141592653589793 / 180.0;
        const float c = float(std::cos(theta)), s = float(std::sin(theta));
        // A corner turns into c * x + s * y and c * y - s * x, and the extreme of such a sum is
        // the sum of the extremes, so the four corners need not be built. At 90 degrees a box 20
        // wide and 10 high from the origin reaches 10 to the right and 20 up.
        left = i_x + std::fmin(c * x0, c * x1) + std::fmin(s * y0, s * y1);
        right = i_x + std::fmax(c * x0, c * x1) + std::fmax(s * y0, s * y1);
        top = i_y + std::fmin(c * y0, c * y1) - std::fmax(s * x0, s * x1);
        bottom = i_y + std::fmax(c * y0, c * y1) - std::fmin(s * x0, s * x1);
        if (pixel) {
            left = std::round(left);
            top = std::round(top);
            right = std::round(right) - 1.0f;
            bottom = std::round(bottom) - 1.0f;
        }
    }
    i_bbox[0] = left;
    i_bbox[1] = top;
    i_bbox[2] = right;
    i_bbox[3] = bottom;
    m_instFlags = (m_instFlags & ~(INST_PRECISE | INST_BBOX_DIRTY)) | (sprite->precise ? INST_PRECISE : 0);
    if (updateCollisionTree)
        Collision_BoundsChanged(this, previous);
}

void CInstance::RefreshBoundingBox()
{
    if (m_instFlags & INST_BBOX_DIRTY)
        ComputeBoundingBox(true);
}

// ---- alarms and activation ----

int32_t CInstance::GetAlarm(int index) const
{
    return index >= 0 && index < 12 ? i_timer[index] : -1;
}

int32_t CInstance::SetAlarm(int index, int32_t value)
{
    if (index >= 0 && index < 12)
        i_timer[index] = value;
    // The value is returned even when the index is outside 0-11 and nothing was stored.
    return value;
}

namespace {
void MarkListsChanged()
{
    g_ActiveInstancesStale = true;
    g_DeactivatedInstancesStale = true;
    if (g_pCurrentRoom)
        g_pCurrentRoom->m_listsChanged[0] = g_pCurrentRoom->m_listsChanged[1] = 1;
}
} // namespace

void CInstance::Activate()
{
    const bool was = (m_instFlags & INST_DEACTIVATED) != 0;
    // One flag tells which list holds the instance, the other which state is wanted. Work is
    // queued only if the instance sits in the deactivated list, so undoing a Deactivate before the
    // lists were changed adds no entry.
    if (m_instFlags & INST_IN_DEACTIVATED_LIST)
        PendingList_Add(g_ActivationChangeList, this);
    if (was)
        Collision_MarkMoved(this);
    m_instFlags &= ~INST_DEACTIVATED;
    if (was)
        MarkListsChanged();
}

void CInstance::Deactivate()
{
    const bool was = (m_instFlags & INST_DEACTIVATED) != 0;
    if (!(m_instFlags & INST_IN_DEACTIVATED_LIST))
        PendingList_Add(g_ActivationChangeList, this);
    m_instFlags |= INST_DEACTIVATED;
    if (!was)
        MarkListsChanged();
}

void CInstance::SetDeactivated(bool deactivated)
{
    // Sets the state without queueing the instance, unlike Activate and Deactivate, so moving it
    // between the lists is left to the caller.
    const bool was = (m_instFlags & INST_DEACTIVATED) != 0;
    if (deactivated) {
        m_instFlags |= INST_DEACTIVATED;
    } else {
        if (was)
            Collision_MarkMoved(this);
        m_instFlags &= ~INST_DEACTIVATED;
    }
    if (was != deactivated)
        MarkListsChanged();
}

// ---- id map ----

CInstance* GetInstanceFromID(int32_t id)
{
    if (id < 0)
        return nullptr;
    auto it = Ids().byId.find(id);
    return it == Ids().byId.end() ? nullptr : it->second;
}

void InstanceIdMap_Add(CInstance* inst)
{
    IdMap& map = Ids();
    auto [it, added] = map.byId.emplace(inst->i_id, inst);
    // Adding the same instance twice changes nothing. A different instance with a known id goes to
    // the shadowed ones and does not replace the one that lookups find.
    if (!added && (it->second == inst || IsShadowed(map, inst)))
        return;
    if (!added)
        map.shadowed.emplace(inst->i_id, inst);
    map.order.push_back(inst);
}

void InstanceIdMap_Remove(CInstance* inst)
{
    // The search goes by the present i_id, so an id must not change while its instance is in the
    // map.
    IdMap& map = Ids();
    auto it = map.byId.find(inst->i_id);
    if (it == map.byId.end())
        return;
    if (it->second == inst) {
        auto next = map.shadowed.find(inst->i_id);
        if (next != map.shadowed.end()) {
            // The id stays known: a waiting instance that shares it becomes the one that lookups
            // return.
            it->second = next->second;
            map.shadowed.erase(next);
        } else {
            map.byId.erase(it);
        }
    } else {
        auto [first, last] = map.shadowed.equal_range(inst->i_id);
        auto found = std::find_if(first, last, [inst](const auto& entry) { return entry.second == inst; });
        if (found == last)
            return;
        map.shadowed.erase(found);
    }
    std::vector<CInstance*>& order = map.order;
    // A linear search, so removal slows down as the number of instances grows; erasing in place
    // keeps the others in order.
    for (auto o = order.begin(); o != order.end(); ++o) {
        if (*o == inst) {
            order.erase(o);
            break;
        }
    }
}

int InstanceIdMap_Count()
{
    return int(Ids().order.size());
}

void ClearInstanceIdMap()
{
    std::vector<CInstance*> all;
    // The map is emptied before the first delete, so a lookup made while the instances die cannot
    // return one already freed.
    all.swap(Ids().order);
    Ids().byId.clear();
    Ids().shadowed.clear();
    for (CInstance* inst : all) {
        if (g_GCEnabled)
            GCContainerRemove(AsObject(inst));
        delete inst;
    }
}

double BoundInstanceId(ZqObjectBase* obj)
{
    // A double holds any 32-bit id exactly.
    return double(AsInstance(obj)->i_id);
}
