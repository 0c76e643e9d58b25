#include "shell/Console_Links.h"

// STAND-IN: the remote debugger owns this flag and sets it when its server starts for game data
// older than major version 2.
bool g_DebuggerOldProtocol = false;

// STAND-IN: the remote debugger appends the text to its 32 KB queue for the next status reply.
void Debug_QueueText(const char* text)
{
    (void)text;
}

// STAND-IN: the file layer opens files on UTF-8 paths; Linux paths are UTF-8 already.
FILE* FOpenUtf8(const char* path, const char* mode)
{
    return fopen(path, mode);
}
