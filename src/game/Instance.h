#pragma once
// The game instance: the script object that is self while an object's events run, with the
// fields that the frame loop, drawing, collisions and paths read and write.

#include "vm/ZqObjectBase.h"

#include <cmath>
#include <cstdint>

class CObjectType;
class CCode;
class IBuffer;
class CSkeletonInstance;
class CPhysicsObject;

// Instance flag word.
constexpr uint32_t INST_DEAD = 0x1;
constexpr uint32_t INST_DEACTIVATED = 0x2;
constexpr uint32_t INST_CREATED = 0x4;
constexpr uint32_t INST_BBOX_DIRTY = 0x8;
constexpr uint32_t INST_VISIBLE = 0x10;
constexpr uint32_t INST_SOLID = 0x20;
constexpr uint32_t INST_PERSISTENT = 0x40;
constexpr uint32_t INST_DESTROYING = 0x80;
// Entered the room it is in from the carry list; keeps a placed instance that took a carried
// one's state from running its Create.
constexpr uint32_t INST_CARRIED_IN = 0x100;
constexpr uint32_t INST_PRECISE = 0x200;
constexpr uint32_t INST_ON_LAYER = 0x400;
constexpr uint32_t INST_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INST_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INST_UNTRANSFORMED = 0x4000;
constexpr uint32_t INST_IN_COLLISION_TREE = 0x8000;
constexpr uint32_t INST_SEQUENCE_OWNED = 0x10000;
constexpr uint32_t INST_IN_SEQUENCE = 0x20000;
constexpr uint32_t INST_OBJECT_CHANGE = 0x40000;
constexpr uint32_t INST_IN_DEACTIVATED_LIST = 0x80000;
constexpr uint32_t INST_DESTROY_DEFERRED = 0x100000;
constexpr uint32_t INST_MANAGED = 0x200000;
// A deferred destruction runs the Destroy event when it comes due (else only Clean Up).
constexpr uint32_t INST_DEFERRED_DESTROY_EVENT = 0x400000;

// Not dead, deactivated or waiting for deferred destruction.
constexpr uint32_t INST_NOT_LIVE = INST_DEAD | INST_DEACTIVATED | INST_DESTROY_DEFERRED;

// Bits that record which engine lists hold this very instance; a copy or a saved record must not
// claim the memberships of another instance.
constexpr uint32_t INST_MEMBERSHIP_FLAGS = INST_ON_LAYER | INST_IN_COLLISION_TREE | INST_OBJECT_CHANGE |
                                           INST_IN_DEACTIVATED_LIST;

// A path position kept to 0..1 (a NaN, as a damaged saved game may hold, becomes 0).
inline float ClampPathPosition(float p)
{
    return std::fmin(std::fmax(p, 0.0f), 1.0f);
}

// Made on first use; path index and timeline index -1, timeline speed 1, all else 0.
struct PathTimelineState
{
    int32_t pathIndex = -1;
    float pathPosition = 0.0f;
    float pathPositionPrevious = 0.0f;
    float pathSpeed = 0.0f;
    float pathScale = 0.0f;
    float pathOrientation = 0.0f;
    int32_t pathEndAction = 0;
    float pathXOffset = 0.0f;
    float pathYOffset = 0.0f;
    int32_t timelineIndex = -1;
    float timelinePrevious = 0.0f;
    float timelinePosition = 0.0f;
    float timelineSpeed = 1.0f;
};

// A place in one of the collision bookkeeping lists (Collision_Tree.h); `list` is null while the
// instance is in none.
struct InstanceLinkList;
struct InstanceLink
{
    CInstance* next = nullptr;
    CInstance* prev = nullptr;
    InstanceLinkList* list = nullptr;
};

class CInstance : public ZqObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    ~CInstance() override;

    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;
    void ReleaseWeakRefs() override;

    // Object type.
    void SetObjectIndex(int32_t objectIndex, bool addToLists);
    void ChangeObject(int32_t objectIndex);
    void ApplyObjectChange();
    void Detach();

    // Motion.
    void ComputeHVSpeed();
    void ComputeSpeedDirection();
    void SetSpeed(float s);
    void SetDirection(float d);
    void SetHSpeed(float h);
    void SetVSpeed(float v);
    void AddMotion(float direction, float speed);
    void SetPosition(float x, float y);
    void ApplyFriction();

    // Paths.
    PathTimelineState* PathState();
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    void SetPathPosition(float p);
    void SetPathPositionPrevious(float p);
    bool AdvancePath();

    // Sprite, frame, transform and bounding box.
    void SetSpriteIndex(int32_t sprite);
    void SetMaskIndex(int32_t mask);
    float GetImageIndex();
    int32_t GetImageNumber();
    // The animated skeleton of a skeleton sprite, made on first use; null for other sprites.
    CSkeletonInstance* GetSkeletonInstance();
    void SetImageAngle(float a);
    void SetImageXScale(float s);
    void SetImageYScale(float s);
    void UpdateUntransformed();
    void ComputeBoundingBox(bool updateCollisionTree);
    // Recomputes the box when it is out of date.
    void RefreshBoundingBox();

    // Collision tests (Instance_Collision.cpp). Rectangles and ellipses are given by two corners
    // in any order; the ellipse is the one inscribed in its rectangle.
    bool CollisionPoint(float x, float y, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionInstance(CInstance* other, bool refreshBoxes);
    // This instance has a skeleton: its pose's bounds against the other's mask.
    bool CollisionSkeleton(CInstance* other, bool precise);

    // Alarms: 0 to 11; any other index reads -1 and ignores writes.
    int32_t GetAlarm(int index) const;
    int32_t SetAlarm(int index, int32_t value);

    // Whole-instance copy and the saved-game record (Instance_Copy.cpp, Instance_Serialise.cpp).
    // The copy takes the source's id; a caller that wants its own id puts it back afterwards.
    void CopyFrom(CInstance* source, bool addToLists);
    void Serialise(IBuffer* buffer);
    // False when the record was cut or lied about its variable count: what could be read is kept.
    bool Deserialise(IBuffer* buffer, bool addToLists);

    // Activation.
    void Activate();
    void Deactivate();
    void SetDeactivated(bool deactivated);

    int64_t m_creationStamp = 0;
    // The rollback frame at which the destruction was deferred (INST_DESTROY_DEFERRED).
    int64_t m_deferredFrame = 0;
    CObjectType* m_pObject = nullptr;
    CPhysicsObject* m_pPhysicsObject = nullptr;
    CSkeletonInstance* m_pSkeleton = nullptr;
    ZqObjectBase* m_pSequenceInstance = nullptr;
    uint32_t m_instFlags = 0;
    int32_t i_id = 0;
    int32_t i_objindex = 0;
    int32_t i_spriteindex = -1;
    float m_sequencePosition = 0.0f;
    uint32_t m_animationWord = 0;
    float m_imageSpeedMultiplier = 1.0f;
    float i_imageindex = 0.0f;
    float i_imagespeed = 1.0f;
    float i_imagescalex = 1.0f;
    float i_imagescaley = 1.0f;
    float i_imageangle = 0.0f;
    float i_imagealpha = 1.0f;
    int32_t i_imageblend = 0xFFFFFF;
    float i_x = 0.0f;
    float i_y = 0.0f;
    float i_xstart = 0.0f;
    float i_ystart = 0.0f;
    float i_xprevious = 0.0f;
    float i_yprevious = 0.0f;
    float i_direction = 0.0f;
    float i_speed = 0.0f;
    float i_friction = 0.0f;
    float i_gravitydir = 270.0f;
    float i_gravity = 0.0f;
    float i_hspeed = 0.0f;
    float i_vspeed = 0.0f;
    float i_bbox[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t i_timer[12];
    int32_t m_words1[2] = {-1, -1};
    PathTimelineState* m_pPathState = nullptr;
    uint32_t m_copiedWords[2] = {0, 0};
    CObjectType* m_pPreviousObject = nullptr;
    int32_t m_layerId = -1;
    int32_t i_maskindex = -1;
    uint16_t m_mouseOver = 2;
    CInstance* m_pPrevDepth = nullptr;
    CInstance* m_pNextDepth = nullptr;
    float i_depth = 0.0f;
    float m_sortedDepth = 0.0f;
    float m_frameCountSeen = -1.0f;
    int32_t m_lastWord = -1;
    // Creation and pre-creation code from the room's instance entry.
    CCode* m_pCreationCode = nullptr;
    CCode* m_pPreCreateCode = nullptr;
    ZqObjectBase* m_pOwnerTrack = nullptr;
    // Collision bookkeeping: the moved list, the list of instances the next collision-event pass
    // examines, and the pass that last examined this one as a moving instance.
    InstanceLink m_movedLink;
    InstanceLink m_eventLink;
    int64_t m_collisionPass = 0;

private:
    // Takes the instance out of every shared list and record; the destructor does it only when
    // the collector has not done it already.
    void ReleaseLinks();
    void TakeObjectFlags(bool depthToo);

    bool m_linksReleased = false;
};

inline bool IsInstance(const ZqObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE;
}

// The instance behind a self, or null when self is not a game instance.
inline CInstance* InstanceOf(CInstance* self)
{
    return IsInstance(AsObject(self)) ? self : nullptr;
}

// The one prototype every instance shares: class "[[Instance]]", with a "toString" that gives
// the instance's variables in the struct text form. Made on first use.
ZqObjectBase* Instance_GetPrototype();
// At shutdown, and whenever the variable names are read afresh: the prototype is left to the
// collector and made again on next use.
void Instance_ForgetPrototype();

// Allocates and constructs an instance.
CInstance* NewInstanceObject(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);

// The depth an object draws at, truncated toward zero: an instance's own, else the renderer's
// current drawing depth.
float GetInstanceDepth(ZqObjectBase* obj);

// Counts event passes; an instance carries the value it was made in.
extern int64_t g_EventPassCounter;

// Instance ids.
extern int32_t g_LastInstanceId;
CInstance* GetInstanceFromID(int32_t id);
void InstanceIdMap_Add(CInstance* inst);
void InstanceIdMap_Remove(CInstance* inst);
// Unlinks every listed instance and deletes it.
void ClearInstanceIdMap();
int InstanceIdMap_Count();

// The id of an object of kind OBJECT_KIND_INSTANCE, from its instance record (the interpreter
// asks it through its scope hooks).
double BoundInstanceId(ZqObjectBase* obj);
