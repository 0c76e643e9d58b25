#pragma once
// How the interpreter reaches the game's instances: the scopes (all instances, an object index,
// an instance id), with blocks and the targets of calls. The instances' owner fills the table
// when it is linked in; until then no scope names an instance.

#include "vm/RValue.h"

#include <cstdint>
#include <vector>

class ZqObjectBase;

struct InstanceScopeHooks
{
    // The instance a read of the scope uses, or null.
    ZqObjectBase* (*firstTarget)(int32_t scope) = nullptr;
    // Writes to every instance the scope names; raises when it names none.
    bool (*writeAll)(int32_t scope, int32_t id, int32_t index, RValue* value) = nullptr;
    // The instances a with block over the target runs for, in gathering order.
    void (*gatherWith)(int32_t target, std::vector<ZqObjectBase*>& out) = nullptr;
    // The first instance a target value names for that self and other, or null.
    ZqObjectBase* (*firstOfTarget)(int32_t target, ZqObjectBase* self, ZqObjectBase* other) = nullptr;
    // The id of an object of kind OBJECT_KIND_INSTANCE, from its instance record.
    double (*boundInstanceId)(ZqObjectBase* obj) = nullptr;
    // Frees the physics body of an object of kind OBJECT_KIND_INSTANCE, when it has one.
    void (*releaseBody)(ZqObjectBase* obj) = nullptr;
    // Raises when obj is an instance of a managed object type (see g_ManagedWritesRefused).
    void (*refuseManagedWrite)(ZqObjectBase* obj, int32_t id) = nullptr;
};
extern InstanceScopeHooks g_InstanceScopeHooks;

inline ZqObjectBase* Scope_FirstTargetHook(int32_t scope)
{
    return g_InstanceScopeHooks.firstTarget ? g_InstanceScopeHooks.firstTarget(scope) : nullptr;
}

inline double Scope_BoundInstanceIdHook(ZqObjectBase* obj)
{
    return g_InstanceScopeHooks.boundInstanceId ? g_InstanceScopeHooks.boundInstanceId(obj) : 0.0;
}

inline ZqObjectBase* Scope_FirstOfTargetHook(int32_t target, ZqObjectBase* self, ZqObjectBase* other)
{
    return g_InstanceScopeHooks.firstOfTarget ? g_InstanceScopeHooks.firstOfTarget(target, self, other) : nullptr;
}
