#include "shell/Console_Links.h"

// STAND-IN: the remote debugger owns this flag and sets it when its server starts for game data
// older than major version 2.
bool g_DebuggerOldProtocol = false;

// STAND-IN: the remote debugger appends the text to its 32 KB queue for the next status reply.
void Debug_QueueText(const char* text)
{
    (void)text;
}
