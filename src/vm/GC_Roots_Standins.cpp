// STAND-IN: the remote debugger is not built yet. The real hook gives the debugger's scratch
// instance when it exists.
#include "vm/GC_Roots.h"

ZqObjectBase* GC_DebuggerScratchInstance() { return nullptr; }
