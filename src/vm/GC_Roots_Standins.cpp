// STAND-IN: rooms, layers, cameras and the remote debugger are not built yet. The real hooks
// answer whether g_pCurrentRoom is set and give g_LayerScriptInstance, the camera table's
// shared script instance and the debugger's scratch instance, each when it exists.
#include "vm/GC_Roots.h"

bool GC_RoomIsCurrent() { return false; }
ZqObjectBase* GC_LayerScriptInstance() { return nullptr; }
ZqObjectBase* GC_ScriptMethodSelf() { return nullptr; }
ZqObjectBase* GC_DebuggerScratchInstance() { return nullptr; }
