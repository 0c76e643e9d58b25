#pragma once
// The built routines of the saved-game built-ins (the game family registers them).
#include "vm/Function_Table.h"

BuiltinRoutines SavedGameRoutines();
