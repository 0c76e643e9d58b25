// STAND-IN: the language runtime's services that start-up and shutdown call. Each is replaced
// by the real one as the interpreter, registries, debugger, profiler and collector are built.
#include "vm/Profiler.h"
#include "vm/Remote_Debugger.h"
#include "vm/RuntimeError.h"

#include "core/Console.h"

#include <cstdio>
#include <cstdlib>

uint8_t g_DebuggerUseNewConnection = 0;
uint8_t g_DebuggerWaiting = 0;


// STAND-IN: the remote debugger is not built yet; no server can be opened.
void Debug_InitRemoteInterface() {}
bool CreateDebuggerServer() { return false; }
void DebuggerCreateIPSocket() {}
bool DebuggerServerExists() { return false; }
// The remote debugger owns this flag and sets it when its server starts for game data older than
// major version 2; it then appends console text to its 32 KB queue for the next status reply.
bool g_DebuggerOldProtocol = false;
void Debug_QueueText(const char*) {}
void DestroyDebuggerServer() {}
// STAND-IN: the profiler is not built yet.
void Profiler_Finish() {}
void Profiler_Free() {}
