#pragma once
// What a crash report asks of the interpreter. Both are called inside a fatal-signal handler:
// they may only read, and write with async-signal-safe calls.

// Writes the script call stack to the descriptor, one entry per line.
void Crash_WriteScriptCallStack(int fd);
// The name of the script function that is running, or null when none runs.
const char* Crash_FailingFunctionName();
