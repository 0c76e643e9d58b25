#pragma once
// The graphics family registers the window_ and display_ built-ins with its other names; their
// routines belong to the main window, which the shell owns and defines them beside.
#include "vm/Function_Table.h"

// The built window and display routines of the graphics family.
BuiltinRoutines Window_Routines();
// screen_save and screen_save_part, beside them in the shell.
BuiltinRoutines Screen_Routines();
// The surface built-ins (Function_Surface.cpp).
BuiltinRoutines Surface_Routines();
