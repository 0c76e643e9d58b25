#include "vm/Remote_Debugger.h"

// STAND-IN: the remote debugger queues event texts for its client; until it exists they are dropped.
void Debug_LogEvent(int, const char*, ...) {}
// STAND-IN: no debugger client ever connects until the remote debugger exists.
bool Debug_IsConnected()
{
    return false;
}
// STAND-IN: starts the thread that serves the debugger client during a blocking dialog.
void Debug_StartThread() {}
// STAND-IN: stops that thread.
void Debug_StopThread() {}
// STAND-IN: hands the client the error and runs its paused loop until it continues.
void Debug_PauseOnError(const char*) {}
