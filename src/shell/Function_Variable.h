#pragma once
class CInstance;
class ZqObjectBase;

#include <cstdint>

// The first instance that a number names for the caller (-1 self, -2 other, -3 all, an object
// index or an instance id), or null.
ZqObjectBase* Variable_FirstInstance(int32_t target, CInstance* self, CInstance* other);

// Puts the variable access built-ins in place over their registered names.
void Variable_Register();
