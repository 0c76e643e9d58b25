#include "vm/Remote_Debugger.h"

// STAND-IN: the remote debugger queues event texts for its client; until it exists they are dropped.
void Debug_LogEvent(int, const char*, ...) {}
