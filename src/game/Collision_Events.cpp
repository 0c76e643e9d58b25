// The collision-event pass: each instance queued since the last pass meets the tree entries
// around it; the pairs whose objects have a Collision event for each other get their events, and
// solid ones are kept apart.
#include "game/Collision_Query.h"

#include "game/Collision_Tree.h"
#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Object_Type.h"
#include "game/Rollback_State.h"
#include "vm/Profiler.h"

#include <utility>
#include <vector>

namespace {

// Numbers the passes; an instance records the pass that last examined it as a moving instance.
int64_t s_pass = 1;

std::vector<std::pair<CInstance*, CInstance*>>& Pairs()
{
    static std::vector<std::pair<CInstance*, CInstance*>> pairs = [] {
        std::vector<std::pair<CInstance*, CInstance*>> v;
        v.reserve(32);
        return v;
    }();
    return pairs;
}

bool HasCollisionEventFor(const CInstance* inst, const CInstance* other)
{
    return inst->m_pObject != nullptr && HasObjectEvent(inst->m_pObject, EVENT_COLLISION, other->i_objindex);
}

struct Examined
{
    CInstance* moving;
};

bool RecordPair(CInstance* other, void* user)
{
    CInstance* moving = static_cast<Examined*>(user)->moving;
    // An instance already examined in this pass recorded its pairs from its own side.
    if (other == moving || other->m_collisionPass == s_pass)
        return true;
    if (HasCollisionEventFor(moving, other) || HasCollisionEventFor(other, moving))
        Pairs().emplace_back(moving, other);
    return true;
}

// A mask that animates per frame keeps its instance queued.
bool AnimatedMask(const CInstance* inst)
{
    if (!(inst->m_instFlags & INST_PRECISE))
        return false;
    const CSprite* sprite = Sprite_Data(inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex);
    return sprite != nullptr && sprite->frameCount > 1;
}

void BackToPrevious(CInstance* inst)
{
    inst->SetPosition(inst->i_xprevious, inst->i_yprevious);
    if (PathTimelineState* path = inst->m_pPathState; path != nullptr && path->pathIndex >= 0)
        inst->SetPathPosition(path->pathPositionPrevious);
}

bool EitherSolid(const CInstance* a, const CInstance* b)
{
    return ((a->m_instFlags | b->m_instFlags) & INST_SOLID) != 0;
}

// The events of a colliding pair, with solid ones held at their previous places.
void Collide(CInstance* a, CInstance* b)
{
    if (EitherSolid(a, b)) {
        BackToPrevious(a);
        BackToPrevious(b);
    }
    PerformEvent(a, b, EVENT_COLLISION, b->i_objindex);
    PerformEvent(b, a, EVENT_COLLISION, a->i_objindex);
    if (!EitherSolid(a, b))
        return;
    // Each tries its motion once more; if that still meets the other, both stay back.
    for (CInstance* inst : {a, b}) {
        inst->AdvancePath();
        inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
    }
    if (a->CollisionInstance(b, true)) {
        BackToPrevious(a);
        BackToPrevious(b);
    }
}

void ProcessPair(CInstance* a, CInstance* b)
{
    if (!a->CollisionInstance(b, false) || ((a->m_instFlags | b->m_instFlags) & INST_DEACTIVATED))
        return;
    Collision_QueueEventCheck(b);
    Collide(a, b);
}

// In a rollback game managed instances stay out of the tree; every pair of object types joined by
// a collision event of which one is managed is tested instance by instance, in list order, so
// every peer meets the same pairs.
void ProcessManagedPairs()
{
    for (const auto& [first, second] : CollisionPairs()) {
        CObjectType* a = GetObjectTypeFromIndex(first);
        CObjectType* b = GetObjectTypeFromIndex(second);
        if (a == nullptr || b == nullptr || !((a->m_flags | b->m_flags) & OBJT_MANAGED))
            continue;
        for (InstanceListNode* h = a->m_instances.first; h; h = h->next) {
            for (InstanceListNode* m = b->m_instances.first; m; m = m->next) {
                if ((h->inst->m_instFlags & INST_NOT_LIVE) || (m->inst->m_instFlags & INST_NOT_LIVE))
                    continue;
                if (h->inst->CollisionInstance(m->inst, true))
                    Collide(h->inst, m->inst);
            }
        }
    }
}

} // namespace

void Collision_ProcessEvents()
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_HANDLE_COLLISION);
    std::vector<std::pair<CInstance*, CInstance*>>& pairs = Pairs();
    pairs.clear();
    if (g_CollisionTree != nullptr)
        Collision_UpdateTree();
    std::vector<CInstance*> held;
    while (CInstance* moving = g_CollisionEventList.PopFront()) {
        if (moving->m_instFlags & INST_NOT_LIVE)
            continue;
        Examined examined{moving};
        Collision_Search(&moving->i_bbox[0], &moving->i_bbox[2], RecordPair, &examined);
        if (AnimatedMask(moving))
            held.push_back(moving);
        moving->m_collisionPass = s_pass;
    }
    ++s_pass;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        g_CollisionEventList.PushFront(*it);
    // The events may queue more pairs' instances for the next pass, never for this one.
    for (size_t i = 0; i < pairs.size(); ++i)
        ProcessPair(pairs[i].first, pairs[i].second);
    if (g_RollbackMode)
        ProcessManagedPairs();
}
