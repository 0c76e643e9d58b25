#pragma once
#include <cstdint>
#include <string>

// Process-wide state of the runner's entry and restart loop. Main thread only.

extern uint8_t g_QuitSeen;          // set when the pump removes a quit message
extern uint8_t g_RestartRequested;  // set by Runner_Relaunch; the restart loop runs again while set

bool IsMainThread();

bool Runner_Init();
void Runner_Startup();
void Runner_Stop();
void Runner_Shutdown();
void Runner_Relaunch();


// Passed to the memory manager: reports running out of memory as a script error.
void OutOfMemoryHandler(const char* text);


// Release mode (set) installs the unchecked forms of the grid cell accessors and the vertex
// writers and turns the ds containers' checks off; clear puts the checked forms back.
void SetReleaseMode(bool release);

// Posts a quit to the main window; the pump then ends the main loop.
void PostQuitToMainWindow();

// The command line of the run (UTF-8), replaced only by a relaunch.
extern std::string g_CommandLine;

void PlatformInit();

// Registers every built-in family, in the order that fixes the built-in ids, printing each
// family's word on the start-up trace (the header reader calls it through g_pRegisterAllBuiltins).
void Function_RegisterAll();
