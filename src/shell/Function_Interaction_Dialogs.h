#pragma once
// The built routines of the dialog built-ins of the interaction family.
#include "vm/Function_Table.h"

BuiltinRoutines DialogRoutines();
