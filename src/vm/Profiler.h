#pragma once
// The profiler: the call tree of timed samples, its record for the remote debugger, and the
// text report of "-profiledump".
class DebugReply;

void Profiler_SetEnabled(bool enabled);
void Profiler_SetPaused(bool paused);
void ProfilerSendToDebugger(DebugReply& reply);
void Profiler_Finish();
void Profiler_Free();
