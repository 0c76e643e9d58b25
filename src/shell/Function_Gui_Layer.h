#pragma once
// The application surface's switches and the GUI layer's size and scale: built-ins of the
// platform family.
#include "vm/Function_Table.h"

BuiltinRoutines GuiLayer_Routines();
