#pragma once
// The built routines of the motion-planning grid built-ins (the game family registers them).
#include "vm/Function_Table.h"

BuiltinRoutines GridRoutines();
