#pragma once
// The built routines of the operating-system queries and URL opening that the platform family
// registers, and of the clipboard and window handles that the misc family registers.
#include "vm/Function_Table.h"

BuiltinRoutines Os_Routines();
BuiltinRoutines Clipboard_Routines();
