#include "game/Instance_Activation.h"

#include "game/Instance.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Object_Type.h"
#include "game/Run_Pending.h"
#include "game/Room.h"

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

// The two cached lists live for the whole process.
std::vector<CInstance*>& ActiveList()
{
    static std::vector<CInstance*> list;
    return list;
}

std::vector<CInstance*>& DeactivatedList()
{
    static std::vector<CInstance*> list;
    return list;
}

// Appends the chain's instances that pass the filter, running the test on each. A test may
// change flags, so the walk takes the next instance first.
template <typename Filter>
void Gather(std::vector<CInstance*>& list, const InstanceChain& chain, Filter filter, InstanceListTest test)
{
    for (CInstance* inst = chain.head; inst;) {
        CInstance* next = inst->m_pNextDepth;
        if (filter(inst)) {
            list.push_back(inst);
            if (test)
                test(inst);
        }
        inst = next;
    }
}

bool OutsideBox(CInstance* inst, const ActivationRegion& r)
{
    inst->RefreshBoundingBox();
    const float* box = inst->i_bbox; // left, top, right, bottom
    return box[1] > r.bottom || r.top > box[3] || box[0] > r.right || r.left > box[2];
}

// Rebuilds a cached list from the room's active list and then its deactivated list. While
// activation changes wait for the end of the stage, the instances that changed sit in the
// other list, so the list that does not normally hold them is walked as well.
template <typename Filter>
const std::vector<CInstance*>& Collect(std::vector<CInstance*>& list, bool& stale, InstanceListTest test,
                                       bool ofDeactivated, Filter filter)
{
    if (!test && !stale)
        return list;
    list.clear();
    stale = false;
    CRoom* room = g_pCurrentRoom;
    if (room == nullptr)
        return list;
    const bool changesWait = !g_ActivationChangeList.empty();
    if (!ofDeactivated || changesWait)
        Gather(list, room->m_active, filter, test);
    if (ofDeactivated || changesWait)
        Gather(list, room->m_deactivated, filter, test);
    return list;
}

} // namespace

const std::vector<CInstance*>& CollectActiveInstances(InstanceListTest test)
{
    return Collect(ActiveList(), g_ActiveInstancesStale, test, false, Qualifies);
}

const std::vector<CInstance*>& CollectDeactivatedInstances(InstanceListTest test)
{
    return Collect(DeactivatedList(), g_DeactivatedInstancesStale, test, true, DeactivatedOnly);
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
