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

// The rest of a with block's instances beyond the first two, held for popenv by a list id
// (0: none). Take gives the next object slot handle and, when none is left, frees the list and
// clears the id.
int32_t WithList_Make(std::vector<int32_t> handles);
int32_t WithList_Take(int32_t& list);
void WithList_Free(int32_t& list);
