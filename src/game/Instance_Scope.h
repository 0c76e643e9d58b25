#pragma once
// How the interpreter's instance scopes (all instances, an object index, an instance id) name
// instances: the first one a read uses, every one a write or a with block visits.

#include "vm/RValue.h"

#include <cstdint>
#include <vector>

class ZqObjectBase;

// The instance a read of the scope uses, or null.
ZqObjectBase* Scope_FirstTarget(int32_t scope);
// Writes to every instance the scope names; raises when it names none.
bool Scope_WriteAll(int32_t scope, int32_t id, int32_t index, RValue* value);
// The instances a with block over the target runs for, in gathering order.
void Scope_GatherWith(int32_t target, std::vector<ZqObjectBase*>& out);

