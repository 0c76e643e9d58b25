// STAND-IN: the game-data, instance and frame-loop services that start-up and shutdown call,
// until the loader, the instances and the frame loop are built.
#include "shell/Runner_Services.h"

#include "shell/Console.h"
#include "shell/Runner.h"
#include "shell/Runner_State.h"

// STAND-IN: preparing and running the game come with the frame loop.
bool PrepareGame() { return false; }
void Run_Start() { g_MainLoopRunning = 1; }
void Run_MainLoop() {}
void Run_EndGame() {}

// STAND-IN: the run state's defaults and reset.
void Runner_InitRunState()
{
    g_MainLoopRunning = 0;
    g_QuitSeen = 0;
}

void Runner_ResetRunState()
{
    ReplaceStateText(g_pGameFileName, nullptr);
    ClearGameDirectoryCache();
}

// STAND-IN: the background and sprite textures come with their assets.
void Background_InitTextures() {}
void Sprite_InitTextures() {}

// STAND-IN: tables of paths, highscores, object types, instances and grids.
void Path_ClearTable() {}
void HighScore_Reset() {}
void HighScore_Load() {}
void HighScore_Save() {}
void ObjectChangeList_Clear() {}
void MotionGrid_FreeAll() {}
void Instances_FreeAll() {}
void Room_FreeRuntimeCopies() {}
void EventLists_Free() {}
void ObjectTypes_Free() {}
void GameDisplayName_Forget() {}
