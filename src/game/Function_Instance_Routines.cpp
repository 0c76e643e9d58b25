// The instance built-ins that find, count and destroy instances.
#include "game/Function_Game_Routines.h"

#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Object_Type.h"
#include "game/Run_Pending.h"
#include "room/Room.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

namespace {

bool Qualifies(CInstance* inst)
{
    return InstanceOf(inst) != nullptr && !(inst->m_instFlags & INST_NOT_LIVE);
}

// Walks the qualifying instances of a target; the walk moves on before the body runs, so the
// body may destroy the instance it is given.
template <typename Body> void ForEachQualifying(int32_t target, CInstance* self, CInstance* other, Body body)
{
    WithIterator it(target, self, other, false);
    for (CInstance* inst = it.Current(); inst; inst = it.Current()) {
        it.Advance();
        if (Qualifies(inst) && !body(inst))
            return;
    }
}

} // namespace

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    bool found = false;
    ForEachQualifying(ZqGI32(args, 0), self, other, [&](CInstance*) {
        found = true;
        return false;
    });
    RValue_SetReal(&result, found ? 1 : 0);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int32_t target = ZqGI32(args, 0);
    if (target == -1 || target == -2) {
        CInstance* inst = target == -1 ? self : other;
        RValue_SetReal(&result, Qualifies(inst) ? 1 : 0);
        return;
    }
    RValue_SetReal(&result, Command_InstanceNumber(target));
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = argc > 0 ? ZqGI32(args, 0) : -1;
    const bool runDestroyEvent = argc > 1 ? ZqGB(args, 1) : true;
    // STAND-IN: managed objects of a rollback game are refused or destroyed later by the rollback
    // layer; rollback is not built, so every instance is destroyed at once.
    ForEachQualifying(target, self, other, [&](CInstance* inst) {
        if (runDestroyEvent) {
            Command_DestroyInstance(inst);
        } else {
            PerformEvent(inst, inst, EVENT_CLEANUP, 0);
            inst->m_instFlags |= INST_DEAD;
            ++g_DeadInstanceCount;
        }
        return true;
    });
}

void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t n = ZqGI32(args, 0);
    int32_t id = -4;
    if (g_pCurrentRoom != nullptr && n >= 0) {
        int32_t i = 0;
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth, ++i)
            if (i == n) {
                id = inst->i_id;
                break;
            }
    }
    RValue_SetReal(&result, id);
}
