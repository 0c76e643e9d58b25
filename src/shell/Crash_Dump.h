#pragma once
// Crash reports. With "-minidump", "-fullminidump" or "-headless" a fatal signal prints what the
// script engine was doing, writes a text report with the native call stack into a file named by
// a new UUID (in the "-minidumpdir" folder, else the save area, else the current folder) and
// ends the process with exit code 1.

// Installs the handlers for this pass of the restart loop (declared with the start-up services).
void InstallCrashHandlers();

// The dump types that the report names: normal, or full with "-fullminidump".
constexpr unsigned CRASH_DUMP_NORMAL = 5;
constexpr unsigned CRASH_DUMP_FULL = 0x1a25;
