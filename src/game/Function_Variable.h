#pragma once
#include "vm/Function_Table.h"

#include <cstdint>

class CInstance;
class ZqObjectBase;

// The first instance that a number names for the caller (-1 self, -2 other, -3 all, an object
// index or an instance id), or null.
ZqObjectBase* Variable_FirstInstance(int32_t target, CInstance* self, CInstance* other);

// The built variable access routines of the misc family.
BuiltinRoutines Variable_Routines();
