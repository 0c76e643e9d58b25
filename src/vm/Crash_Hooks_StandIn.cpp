#include "vm/Crash_Hooks.h"

// STAND-IN: the interpreter writes the entries that debug_get_callstack gives, read from its
// frames without allocating.
void Crash_WriteScriptCallStack(int) {}

// STAND-IN: the interpreter answers the name in its current function record.
const char* Crash_FailingFunctionName()
{
    return nullptr;
}
