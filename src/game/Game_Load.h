#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The game data file, whole in memory for the run; chunk offsets are offsets from its start.
extern uint8_t* g_pGameData;
extern size_t g_GameDataSize;

// Finds the game file, reads it whole and reads the settings beside it. Ends the process with
// exit code 1 when there is no game to run.
void RunnerLoadGame();
// Asks the player for the game file when none was given; the path, or null when cancelled. The
// shell fills it with its open-file dialog.
extern const char* (*g_pChooseGameFile)();

// Frees the game data image.
void GameData_Free();

// The path the game data was read from, after RunnerLoadGame.
extern std::string g_GameLoadPath;

bool PrepareGame();
bool GraphicsStart();
