// The instance built-ins that deactivate and activate instances. A change takes effect on the
// flag at once (the instance leaves or rejoins the event passes) and moves the instance between
// the room's lists when the current update stage ends.
#include "game/Function_Game_Routines.h"

#include "game/Instance.h"
#include "game/Instance_Activation.h"
#include "game/Instance_Commands.h"
#include "game/Run_Pending.h"
#include "vm/Builtin_Args.h"

namespace {

// Switches instances off and on, for the whole room, for a target or for a region. Region calls
// first store their rectangle in a global and then run a collecting pass with a per-instance
// callback. Where notme applies, self is switched off with the rest and then switched back on,
// unless it is dead or its destruction is deferred.
bool GoneOrDeferred(const CInstance* inst)
{
    return (inst->m_instFlags & (INST_DEAD | INST_DESTROY_DEFERRED)) != 0;
}

void ReadRegion(RValue* args)
{
    const float left = ZqGF(args, 0), top = ZqGF(args, 1);
    const float width = ZqGF(args, 2), height = ZqGF(args, 3);
    // Width and height become right and bottom edges: 10, 20, 30, 40 is stored as 10, 20, 40, 60.
    g_ActivationRegion = ActivationRegion{left, top, left + width, top + height, ZqGB(args, 4)};
}

} // namespace

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const bool notMe = ZqGB(args, 0);
    for (CInstance* inst : CollectActiveInstances())
        inst->Deactivate();
    CInstance* me = InstanceOf(self);
    if (notMe && me != nullptr && !GoneOrDeferred(me))
        me->Activate();
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    WithIterator it(ZqGI32(args, 0), self, other, false);
    for (CInstance* inst = it.Current(); inst; inst = it.Current()) {
        // Step on before the change, so the iterator no longer stands on the instance being
        // deactivated.
        it.Advance();
        if (InstanceOf(inst) != nullptr && !(inst->m_instFlags & INST_NOT_LIVE))
            inst->Deactivate();
    }
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    ReadRegion(args);
    const bool notMe = ZqGB(args, 5);
    CollectActiveInstances(DeactivateIfInRegion);
    CInstance* me = InstanceOf(self);
    // Self may have been outside the region, so it is reactivated only if it is now flagged as
    // deactivated.
    if (notMe && me != nullptr && !GoneOrDeferred(me) && (me->m_instFlags & INST_DEACTIVATED))
        me->Activate();
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    for (CInstance* inst : CollectDeactivatedInstances()) {
        // Deactivated must be the only bit of the mask that is set; an instance with another of
        // its bits stays as it is.
        if ((inst->m_instFlags & INST_NOT_LIVE) != INST_DEACTIVATED)
            continue;
        PendingList_Add(g_ActivationChangeList, inst);
        inst->SetDeactivated(false);
    }
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    ActivateInstances(self, other, ZqGI32(args, 0));
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ReadRegion(args);
    CollectDeactivatedInstances(ActivateIfInRegion);
}
