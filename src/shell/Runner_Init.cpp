// First initialisation of each pass of the restart loop.
#include "shell/Runner.h"

#include "core/Memory_Manager.h"
#include "draw/Particle_Main.h"
#include "game/High_Score.h"
#include "game/Path_Main.h"
#include "gfx/Embedded_Blocks.h"
#include "game/High_Score.h"
#include "game/Path_Table.h"
#include "game/Run_Pending.h"
#include "game/Run_State.h"
#include "gfx/Graphics_Primitive.h"
#include "platform/window/Main_Window.h"
#include "room/Room_Views.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "shell/Window_Main.h"
#include "vm/Variable_Builtin.h"
#include "core/Timing.h"
#include "core/Folders.h"
#include "vm/RuntimeError.h"

void OutOfMemoryHandler(const char* text)
{
    RuntimeError("%s", text);
}

void PlatformInit()
{
    // Common controls and the image library need no start-up here.
    ZeroPendingTouchRecords();
    MemoryManager::Init();
}

bool Runner_Init()
{
    try {
        MemoryManager::SetOutOfMemoryHandler(OutOfMemoryHandler);
        SetEmbeddedBlocks(EmbeddedBlocks_Image());
        Timing_Init();
        PlatformInit();
        TempDirectory_Init();
        Circle_InitTable();
        InitViewRecords();
        Particles_Reset();
        Runner_InitRunState();
        // A run starts with no quit seen or pending: the quit posted as the last run ended was
        // that run's, and taken here it would end the debugger's waits of this one at once.
        g_QuitSeen = 0;
        (void)MainWindow_TakeQuit();
        InitBuiltinVariables();
        PathResetTable();
        HighScore_Clear();
        ObjectChangeList_Clear();
        RegisterCameraFunctions();
        ProcessMessages();
    } catch (const ZqTQLException& exception) {
        ReportUnhandledException(exception);
    }
    return true;
}
