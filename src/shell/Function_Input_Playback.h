#pragma once
// The recorded input buffer's built-ins of the platform family.
#include "vm/Function_Table.h"

BuiltinRoutines InputPlayback_Routines();
