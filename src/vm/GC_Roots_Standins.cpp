// STAND-IN: the remote debugger is not built yet. The real hook gives the debugger's scratch
// instance when it exists.
#include "vm/Remote_Debugger.h"

ZqObjectBase* GC_DebuggerScratchInstance() { return nullptr; }
