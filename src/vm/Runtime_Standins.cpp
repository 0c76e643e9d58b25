// STAND-IN: the language runtime's services that start-up and shutdown call. Each is replaced
// by the real one as the interpreter, registries, debugger, profiler and collector are built.
#include "vm/Debug_Reply.h"
#include "vm/Profiler.h"
#include "vm/RuntimeError.h"

#include "core/Console.h"

#include <cstdio>
#include <cstdlib>

// STAND-IN: the profiler is not built yet: it is never on, and its record for the debugger is
// the one of a profiler that counted no frame.
void Profiler_SetEnabled(bool) {}
void Profiler_SetPaused(bool) {}
void ProfilerSendToDebugger(DebugReply& reply)
{
    reply.I32(0);
}
void Profiler_Finish() {}
void Profiler_Free() {}
