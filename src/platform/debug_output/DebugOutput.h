#pragma once

// The debugger output channel. Linux has no system-wide debugger text channel, so the text goes to
// the process's standard error stream, unbuffered, where a debugger or a terminal shows it apart
// from standard output.
void OutputDebugStringA(const char* text);
