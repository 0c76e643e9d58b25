#pragma once
#include "vm/Function_Table.h"

// The built Base64 and digest routines of the platform family.
BuiltinRoutines Encoding_Routines();
