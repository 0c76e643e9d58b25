#pragma once
// Debug output, game speed, collector control, event, alarm and release-mode built-ins.
#include "vm/Function_Table.h"
#include "vm/Remote_Debugger.h"

#include <cstdint>

class ZqObjectBase;

// The switches of debug_event.
extern uint8_t g_IgnoreBadReferences;
extern uint8_t g_BreakOnError;

// Prints the resource counts to the diagnostics console and stores the ds, grid and buffer
// counts into result.
void Debug_ResourceCounts(ZqObjectBase* result);

// The built routines of the misc family: debug output, game speed and collector control; events
// and alarms.
BuiltinRoutines MiscRoutines_Routines();
BuiltinRoutines MiscEvents_Routines();
// The external call and extension option built-ins.
BuiltinRoutines MiscExternal_Routines();
// The animated GIF built-ins.
BuiltinRoutines MiscGif_Routines();
// tql_release_mode, which the platform family registers.
BuiltinRoutines ReleaseMode_Routines();
// After the platform family's registration: the checked accessors are in place again.
void ReleaseMode_Reset();
