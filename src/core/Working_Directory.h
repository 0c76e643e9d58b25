#pragma once
// The game's working directory: the folder of the game data file with its trailing separator,
// as working_directory reports it. Made once per run while the game file is found.

// Null until SetupWorkingDirectory has run in this run.
extern char* g_pWorkingDirectory;

// Sets the working directory from the game file's absolute path, unless it is already set.
void SetupWorkingDirectory(const char* gamePath);
// Frees it at the end of a run.
void WorkingDirectory_Free();
