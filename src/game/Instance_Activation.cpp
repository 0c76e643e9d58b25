#include "game/Instance_Activation.h"

#include "game/Instance.h"
#include "game/Instance_Services.h"
#include "game/Object_Type.h"
#include "game/Run_Pending.h"
#include "room/Room.h"

ActivationRegion g_ActivationRegion;

namespace {

constexpr uint32_t kGoneOrDeferred = INST_DEAD | INST_DESTROY_DEFERRED;

bool Qualifies(const CInstance* inst)
{
    return !(inst->m_instFlags & INST_NOT_LIVE);
}

// Of the dead, deactivated and deferred bits only the deactivated one is set.
bool DeactivatedOnly(const CInstance* inst)
{
    return (inst->m_instFlags & INST_NOT_LIVE) == INST_DEACTIVATED;
}

std::vector<CInstance*>& ActiveList()
{
    static std::vector<CInstance*> list = [] {
        std::vector<CInstance*> l;
        l.reserve(32);
        return l;
    }();
    return list;
}

std::vector<CInstance*>& DeactivatedList()
{
    static std::vector<CInstance*> list = [] {
        std::vector<CInstance*> l;
        l.reserve(32);
        return l;
    }();
    return list;
}

void Put(std::vector<CInstance*>& list, CInstance* inst, InstanceListTest test)
{
    list.push_back(inst);
    if (test)
        test(inst);
}

bool OutsideBox(CInstance* inst, const ActivationRegion& r)
{
    inst->RefreshBoundingBox();
    const float* box = inst->i_bbox; // left, top, right, bottom
    return box[1] > r.bottom || r.top > box[3] || box[0] > r.right || r.left > box[2];
}

} // namespace

const std::vector<CInstance*>& CollectActiveInstances(InstanceListTest test)
{
    std::vector<CInstance*>& list = ActiveList();
    if (!test && !g_ActiveInstancesStale)
        return list;
    list.clear();
    g_ActiveInstancesStale = false;
    CRoom* room = g_pCurrentRoom;
    if (room == nullptr)
        return list;
    // A test may change the flags; the walk takes the next instance first.
    for (CInstance* inst = room->m_active.head; inst;) {
        CInstance* next = inst->m_pNextDepth;
        if (Qualifies(inst))
            Put(list, inst, test);
        inst = next;
    }
    // Activated in this step: still in the deactivated list until the stage ends.
    if (!g_ActivationChangeList.empty()) {
        for (CInstance* inst = room->m_deactivated.head; inst;) {
            CInstance* next = inst->m_pNextDepth;
            if (Qualifies(inst))
                Put(list, inst, test);
            inst = next;
        }
    }
    return list;
}

const std::vector<CInstance*>& CollectDeactivatedInstances(InstanceListTest test)
{
    std::vector<CInstance*>& list = DeactivatedList();
    if (!test && !g_DeactivatedInstancesStale)
        return list;
    list.clear();
    g_DeactivatedInstancesStale = false;
    CRoom* room = g_pCurrentRoom;
    if (room == nullptr)
        return list;
    // Deactivated in this step: still in the active list until the stage ends.
    if (!g_ActivationChangeList.empty()) {
        for (CInstance* inst = room->m_active.head; inst;) {
            CInstance* next = inst->m_pNextDepth;
            if (DeactivatedOnly(inst))
                Put(list, inst, test);
            inst = next;
        }
    }
    for (CInstance* inst = room->m_deactivated.head; inst;) {
        CInstance* next = inst->m_pNextDepth;
        if (DeactivatedOnly(inst))
            Put(list, inst, test);
        inst = next;
    }
    return list;
}

void DeactivateIfInRegion(CInstance* inst)
{
    if (OutsideBox(inst, g_ActivationRegion) != g_ActivationRegion.inside)
        inst->Deactivate();
}

void ActivateIfInRegion(CInstance* inst)
{
    const ActivationRegion& r = g_ActivationRegion;
    bool outside = false;
    if (Sprite_Exists(inst->i_spriteindex) || Sprite_Exists(inst->i_maskindex))
        outside = OutsideBox(inst, r);
    else
        outside = inst->i_y > r.bottom || r.top > inst->i_y || inst->i_x > r.right || inst->i_x < r.left;
    if (outside != r.inside && DeactivatedOnly(inst))
        inst->Activate();
}

void ActivateInstances(CInstance* self, CInstance* other, int32_t target)
{
    if (target == -1 || target == -2) {
        CInstance* inst = InstanceOf(target == -1 ? self : other);
        if (inst != nullptr && !(inst->m_instFlags & kGoneOrDeferred))
            inst->Activate();
        return;
    }
    if (target >= 100000) {
        CInstance* inst = GetInstanceFromID(target);
        if (inst != nullptr && DeactivatedOnly(inst))
            inst->Activate();
        return;
    }
    // The list stays as it is while instances are activated: a stale flag only marks it for the
    // next request.
    for (CInstance* inst : CollectDeactivatedInstances()) {
        if (!DeactivatedOnly(inst))
            continue;
        if (target == -3 || ObjectIsOrDescends(inst->m_pObject, target))
            inst->Activate();
    }
}
