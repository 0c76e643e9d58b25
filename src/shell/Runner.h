#pragma once
#include <cstdint>
#include <string>

// Process-wide state of the runner's entry and restart loop. Main thread only.

extern int32_t g_GameExitCode;      // returned by the process; game_end and the error report write it
extern uint8_t g_QuitSeen;          // set when the pump removes a quit message
extern uint8_t g_RestartRequested;  // set by Runner_Relaunch; the restart loop runs again while set

bool IsMainThread();

bool Runner_Init();
void Runner_Startup();
void Runner_Stop();
void Runner_Shutdown();
void Runner_Relaunch();

// Registers every built-in family, printing each family's word on the start-up trace; called
// while the header chunk is read.
void Function_RegisterAll();

// Passed to the memory manager: reports running out of memory as a script error.
void OutOfMemoryHandler(const char* text);

// Scheduler resolution (the timer period); -1 when none is in force.
void SetSchedulerResolution(int periodMs);
int GetSchedulerResolution();
void ReleaseSchedulerResolution();
int GetSchedulerMinimumPeriod();

// Release mode (set) installs the unchecked forms of the grid cell accessors and the vertex
// writers and turns the ds containers' checks off; clear puts the checked forms back.
void SetReleaseMode(bool release);

// Posts a quit to the main window; the pump then ends the main loop.
void PostQuitToMainWindow();

// The command line of the run (UTF-8), replaced only by a relaunch.
extern std::string g_CommandLine;

void PlatformInit();
