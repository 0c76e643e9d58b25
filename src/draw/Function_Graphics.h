#pragma once
// The graphics family registers the window_ and display_ built-ins with its other names; their
// routines belong to the main window, which the shell owns and defines them beside.
#include "vm/Function_Table.h"

// The built window and display routines of the graphics family.
// The window built-ins of the graphics family, and screen_save and screen_save_part beside them,
// are built with the window, in the shell, which fills these when it is linked in; until then
// their names are registered without routines.
extern BuiltinRoutines (*g_pWindowRoutines)();
extern BuiltinRoutines (*g_pScreenRoutines)();
// The surface built-ins (Function_Surface.cpp).
BuiltinRoutines Surface_Routines();

// Registers the family's built-ins (the order of the names fixes their ids).
void Function_Graphics_Init();
