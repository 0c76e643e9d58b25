#include "game/Collision_Query.h"

#include "data/Support_Data_Structures.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "room/Room.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"

namespace {

bool Live(const CInstance* inst)
{
    return !(inst->m_instFlags & INST_NOT_LIVE);
}

// Walks the live candidates of a target directly: -3 the active list, an id that instance, an
// object index its inclusive list. The test returns true for a hit; with a list every hit is
// collected, without one the first hit ends the walk.
template <typename Test> CInstance* WalkCandidates(int32_t target, CInstance* skip, CDS_List* list, Test test)
{
    if (g_pCurrentRoom == nullptr)
        return nullptr;
    auto consider = [&](CInstance* inst) {
        if (inst == nullptr || inst == skip || !Live(inst) || !test(inst))
            return false;
        if (list == nullptr)
            return true;
        RValue id;
        RValue_SetReal(&id, inst->i_id);
        list->Add(&id);
        return false;
    };
    if (target == -3) {
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth)
            if (consider(inst))
                return inst;
    } else if (target >= 100000) {
        CInstance* inst = GetInstanceFromID(target);
        if (consider(inst))
            return inst;
    } else if (CObjectType* type = GetObjectTypeFromIndex(target)) {
        for (InstanceListNode* node = type->m_inclusiveInstances.first; node; node = node->next)
            if (consider(node->inst))
                return node->inst;
    }
    return nullptr;
}

} // namespace

CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* list)
{
    return WalkCandidates(target, nullptr, list, [&](CInstance* inst) { return inst->CollisionPoint(x, y, true); });
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CDS_List* list)
{
    if (g_pCurrentRoom == nullptr)
        return nullptr;
    if (InstanceOf(self) == nullptr) {
        RuntimeError("current self is not an instance");
        return nullptr;
    }
    const float oldX = self->i_x, oldY = self->i_y;
    float oldBox[4];
    for (int i = 0; i < 4; ++i)
        oldBox[i] = self->i_bbox[i];
    const uint32_t oldDirty = self->m_instFlags & INST_BBOX_DIRTY;
    self->SetPosition(x, y);
    self->ComputeBoundingBox(true);
    // STAND-IN: the collision tree narrows the candidates to those whose boxes meet self's box at
    // (x, y) and gives them in its own order; until it is built every candidate is walked in
    // list order, which finds the same instances.
    CInstance* found =
        WalkCandidates(target, self, list, [&](CInstance* inst) { return self->CollisionInstance(inst, true); });
    self->SetPosition(oldX, oldY);
    for (int i = 0; i < 4; ++i)
        self->i_bbox[i] = oldBox[i];
    self->m_instFlags = (self->m_instFlags & ~INST_BBOX_DIRTY) | oldDirty;
    return found;
}
