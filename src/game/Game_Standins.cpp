// STAND-IN: the game-data, instance and frame-loop services that start-up and shutdown call,
// until the loader, the instances and the frame loop are built.
#include "shell/Runner_Services.h"

#include "game/Game_Load.h"
#include "shell/Console.h"
#include "shell/Runner.h"
#include "shell/Runner_State.h"

// STAND-IN: preparing and running the game come with the frame loop.
bool PrepareGame() { return false; }
void Run_Start() { g_MainLoopRunning = 1; }
void Run_MainLoop() {}
void Run_EndGame() {}

// STAND-IN: the background and sprite textures come with their assets.
void Background_InitTextures() {}
void Sprite_InitTextures() {}

// STAND-IN: tables of paths, highscores, object types, instances and grids.
void Path_ClearTable() {}
void HighScore_Reset() {}
void HighScore_Load() {}
void HighScore_Save() {}
void MotionGrid_FreeAll() {}
void Room_FreeRuntimeCopies() {}
void GameDisplayName_Forget() {}
