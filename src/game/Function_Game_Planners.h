#pragma once
// The built routines of the linear and potential-field planner built-ins (the game family
// registers them).
#include "vm/Function_Table.h"

BuiltinRoutines PlannerRoutines();
