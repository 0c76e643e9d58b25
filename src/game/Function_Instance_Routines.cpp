// The instance built-ins that create, change, count and destroy instances.
#include "game/Function_Game_Routines.h"

#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Object_Type.h"
#include "game/Run_Pending.h"
#include "game/Rollback_State.h"
#include "game/Run_Frame_Hook.h"
#include "game/Room.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Scope.h"

// Carries out script requests to create, find, count, change and destroy instances, and holds the
// counter and mode that restrict such work on managed objects. The built-ins read their arguments,
// then hand the work to a Command_ function or walk the instances themselves. Destruction by
// target goes through DestroyInstances, which either kills at once or marks the instance for later
// while a rollback runs. Rollback_RaiseActive and Rollback_LowerActive must balance, because the
// restriction checks read the counter they share.
int32_t g_RollbackActive = 0;
const char* g_ManagedChangeReason = "No error";
bool g_RollbackMode = false;

namespace {
// Writes are refused only in rollback mode; creation, change and destruction whenever restricted.
void UpdateWriteGuard()
{
    // Derived from two values, so it has to be recomputed after either changes. With a counter of
    // 1 and the mode off, writes stay allowed, yet ManagedAndRestricted already reports managed
    // objects as restricted.
    g_ManagedWritesRefused = g_RollbackMode && g_RollbackActive > 0;
}
} // namespace

void Rollback_RaiseActive(const char* reason)
{
    // A counter rather than a flag, so restricted sections can nest: two raises need two lowers.
    // Only the latest reason is kept, and lowering does not bring back the earlier one.
    ++g_RollbackActive;
    g_ManagedChangeReason = reason;
    UpdateWriteGuard();
}

void Rollback_LowerActive()
{
    // Call only after a matching raise. At -1 ManagedAndRestricted would still restrict, since it
    // tests for nonzero, while the write guard tests for more than 0.
    --g_RollbackActive;
    UpdateWriteGuard();
}

void Rollback_SetMode(bool on)
{
    g_RollbackMode = on;
    UpdateWriteGuard();
}

namespace {

// The test comes before the flags are read, so self or other may be something that is not an
// instance.
bool Qualifies(CInstance* inst)
{
    return InstanceOf(inst) != nullptr && !(inst->m_instFlags & INST_NOT_LIVE);
}

// Reads inst without a null test, so callers first make sure that InstanceOf accepts it.
bool ManagedAndRestricted(const CInstance* inst)
{
    return g_RollbackActive != 0 && inst->m_pObject != nullptr && (inst->m_pObject->m_flags & OBJT_MANAGED);
}

// The variables struct of the creation built-ins: the optional 5th argument.
ZqObjectBase* CreationStruct(int argc, RValue* args)
{
    // Leaving the argument out is no error and gives null. Once it is given it must be a non-null
    // object, and an instance is refused although it is an object too.
    if (argc < 5)
        return nullptr;
    const RValue& arg = args[4];
    if (RValue_Kind(&arg) == VALUE_OBJECT && arg.pObj != nullptr && arg.pObj->m_kind != OBJECT_KIND_INSTANCE)
        return arg.pObj;
    RuntimeError("argument 5 needs to be a struct");
    return nullptr;
}

// The result of the creation built-ins: a reference to the instance id, or the given id for none.
void SetInstanceRef(RValue& result, CInstance* inst, int32_t none)
{
    const int32_t id = inst != nullptr ? inst->i_id : none;
    // The id fills the low 32 bits under a fixed high word. The cast to uint32_t keeps a negative
    // id from spreading its sign upwards: -1 gives 0x7ff80000ffffffff, and 100001 gives
    // 0x7ff80000000186a1.
    result.v64 = int64_t((uint64_t(0x7ff80000u) << 32) | uint32_t(id));
    result.flags = 0;
    result.kind = VALUE_REF;
}

} // namespace

int32_t DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool force)
{
    WithIterator it(target, self, other, false);
    for (CInstance* inst = it.Current(); inst; inst = it.Current()) {
        // Step on first, because the events run below may change the instance the walk stands on.
        it.Advance();
        if (InstanceOf(inst) == nullptr)
            continue;
        if (ManagedAndRestricted(inst))
            RuntimeError("Unable to destroy managed object during draw or destroy event and before the rollback "
                         "start event.");
        // An instance already dead must not run its cleanup or be counted again. A deferred one
        // still passes, so a forced call can finish it.
        if (inst->m_instFlags & (INST_DEAD | INST_DEACTIVATED))
            continue;
        // A rollback may return to a frame in which the instance still lives: it stays, marked,
        // until the confirmed frame passes the one it was destroyed in.
        if (!force && (inst->m_instFlags & INST_MANAGED) && Run_IsRollbackRunning()) {
            // The first request wins: a repeat changes neither the frame, the count nor the choice
            // of event.
            if (!(inst->m_instFlags & INST_DESTROY_DEFERRED)) {
                inst->m_instFlags |= INST_DESTROY_DEFERRED;
                ++g_DeferredDestroyCount;
                inst->m_deferredFrame = Rollback_GetFrame();
                if (runDestroyEvent)
                    inst->m_instFlags |= INST_DEFERRED_DESTROY_EVENT;
                else
                    inst->m_instFlags &= ~INST_DEFERRED_DESTROY_EVENT;
            }
            continue;
        }
        if (runDestroyEvent) {
            Command_DestroyInstance(inst);
        } else {
            // Cleanup runs even when the destroy event is left out, and before the dead flag is
            // set. The instance is only marked and counted here, not freed.
            PerformEvent(inst, inst, EVENT_CLEANUP, 0);
            inst->m_instFlags |= INST_DEAD;
            ++g_DeadInstanceCount;
        }
    }
    return 0;
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    bool found = false;
    WithIterator it(ZqGI32(args, 0), self, other, false);
    for (CInstance* inst = it.Current(); inst && !found; inst = it.Current()) {
        it.Advance();
        // One live match settles the answer, and the loop condition then ends the walk.
        found = Qualifies(inst);
    }
    RValue_SetReal(&result, found ? 1 : 0);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int32_t target = ZqGI32(args, 0);
    // The count command gets no self or other, so these two targets are answered here and can only
    // give 0 or 1.
    if (target == -1 || target == -2) {
        CInstance* inst = target == -1 ? self : other;
        RValue_SetReal(&result, Qualifies(inst) ? 1 : 0);
        return;
    }
    RValue_SetReal(&result, Command_InstanceNumber(target));
}

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int32_t target = ZqGI32(args, 0);
    const int32_t n = ZqGI32(args, 1);
    int32_t id = -4;
    // A negative index names no instance.
    if (n >= 0) {
        // Starting at -1 makes the first live match number 0. For n = 1 and the matches live,
        // dead, live, the dead one is not counted and the third is returned.
        int32_t count = -1;
        WithIterator it(target, self, other, false);
        for (CInstance* inst = it.Current(); inst; inst = it.Current()) {
            it.Advance();
            if (Qualifies(inst) && ++count == n) {
                id = inst->i_id;
                break;
            }
        }
    }
    RValue_SetReal(&result, id);
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // With no arguments the caller destroys itself and its destroy event runs.
    const int32_t target = argc > 0 ? ZqGI32(args, 0) : -1;
    const bool runDestroyEvent = argc > 1 ? ZqGB(args, 1) : true;
    DestroyInstances(self, other, target, runDestroyEvent, false);
}

void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t n = ZqGI32(args, 0);
    int32_t id = -4;
    if (g_pCurrentRoom != nullptr && n >= 0) {
        int32_t i = 0;
        // Position in the room's depth-linked list, walked from the head on each call. Unlike
        // F_InstanceFind, this counts instances whatever their flags.
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth, ++i)
            if (i == n) {
                id = inst->i_id;
                break;
            }
    }
    RValue_SetReal(&result, id);
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const int32_t depth = ZqGI32(args, 2);
    const int32_t object = ZqGI32(args, 3);
    ZqObjectBase* variables = CreationStruct(argc, args);
    // A failed creation gives a reference holding -1 here, but -4 in F_InstanceCreateLayer.
    SetInstanceRef(result, Command_CreateInstance(object, x, y, float(depth), nullptr, variables), -1);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const int32_t object = ZqGI32(args, 3);
    ZqObjectBase* variables = CreationStruct(argc, args);
    CInstance* inst = nullptr;
    // A string names the layer, and a value of another kind is read as its number.
    if (RValue_Kind(&args[2]) == VALUE_STRING)
        inst = Command_CreateInstanceLayerName(object, x, y, ZqGS(args, 2), nullptr, variables);
    else
        inst = Command_CreateInstanceLayer(object, x, y, ZqGI32(args, 2), nullptr, variables);
    SetInstanceRef(result, inst, -4);
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t object = ZqGI32(args, 0);
    const bool performEvents = ZqGB(args, 1);
    // The test for an instance comes first, as self may be something else. The message carries the
    // reason from the latest raise.
    if (InstanceOf(self) != nullptr && ManagedAndRestricted(self))
        RuntimeError("Unable to change managed object: %s", g_ManagedChangeReason);
    Command_ChangeInstance(self, object, performEvents);
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const int32_t object = ZqGI32(args, 2);
    Command_ChangeInstancesAtPosition(x, y, object, ZqGB(args, 3));
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    Command_DestroyInstancesAtPosition(x, y);
}
