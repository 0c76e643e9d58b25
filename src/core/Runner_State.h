#pragma once
#include <cstdint>
#include <string>

// Process state of the start-up that the command line also writes.

// The game file path: "data.win" beside the executable, replaced by a "-game" value; null when
// no game file is known. A text owned by the slot (see ReplaceStateText).
extern char* g_pGameFileName;

// Replaces the text a state slot owns with a copy of text (null leaves the slot empty), freeing the
// earlier copy. Every state text of the command line and start-up is set through this so that one
// allocator owns them all.
void ReplaceStateText(char*& slot, const char* text);

// The game file's folder with a trailing separator, cached per run.
const std::string& GetGameDirectory();
// Forgets the game folder and the working directory, both of which belong to one run.
void ClearGameDirectoryCache();

// 1 while the main loop runs. The entry's restart loop writes it; the collector asks it before
// calling dispose methods, which need a running game.
extern uint8_t g_MainLoopRunning;

// Returned by the process; game_end and the error report write it.
extern int32_t g_GameExitCode;
