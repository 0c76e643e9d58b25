#pragma once
// The virtual-key built-ins of the platform family and their aliases.
#include "vm/Function_Table.h"

BuiltinRoutines VirtualKey_Routines();
