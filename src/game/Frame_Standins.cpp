// Stand-ins: the services the frame calls in subsystems that are not built yet. Each is replaced
// by the real one when its subsystem is built.
#include "game/Run_Loop.h"

// STAND-IN: timelines run their moments (no timeline exists yet).
void Run_ProcessTimelines() {}
