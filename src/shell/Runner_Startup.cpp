// The start sequence of a run, with the trace lines that show how far it got.
#include "shell/Runner.h"

#include "core/Memory_Manager.h"
#include "draw/Particle_Main.h"
#include "core/Mutex.h"
#include "core/Runner_State.h"
#include "core/Thread.h"
#include "shell/CommandLine.h"
#include "core/Console.h"
#include "audio/Audio_Voices.h"
#include "game/Game_Header.h"
#include "game/Run_Loop.h"
#include "game/Runner_Form.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/State_Block.h"
#include "gfx/Vertex_Builder.h"
#include "shell/IO_Input.h"
#include "shell/Splash_Screen.h"
#include "shell/Window_Main.h"
#include "shell/Debug_Server.h"
#include "vm/Remote_Debugger.h"
#include "vm/VM_Exec.h"
#include "vm/Variable_Scope.h"
#include "game/Game_Load.h"
#include "data/Save_Area.h"
#include "vm/RuntimeError.h"
#include "rollback/Rollback_Random.h"

#include <cstdlib>
#include <ctime>

namespace {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionBuild = 0;
constexpr int kVersionRevision = 0;

// Kept for the run; the error form has no behaviour of its own on this platform.
struct ErrorForm
{
};
ErrorForm* s_errorForm = nullptr;

Mutex* s_stringRefMutex = nullptr;

// A new thread-kind slot each pass, the main thread storing 1 in it; the previous pass's slot
// is given back first so that restarts cannot run out of slots.
void MarkMainThreadKind()
{
    TlsIndex previous = g_ThreadKindSlot.load();
    if (previous != TLS_INVALID_INDEX)
        Tls_Free(previous);
    TlsIndex slot = Tls_Alloc();
    g_ThreadKindSlot.store(slot);
    Tls_Set(slot, reinterpret_cast<void*>(uintptr_t{1}));
}

void ShowSplash()
{
    bool interpolation = GetTextureInterpolation();
    SetTextureInterpolation(true);
    for (int round = 0; round < 5; ++round) {
        BeginFrame();
        DrawClear(0xff000000u);
        ShowSplashScreen(round);
        EndFrame(true);
        ProcessMessages();
        FlushVerts();
    }
    SetTextureInterpolation(interpolation);
    ShowSplashScreen(-1);
}

void StartDebuggerServer()
{
    if (GameHeader_DebugByte() != 0)
        return;
    if (!g_DebugMode)
        g_DebuggerUseNewConnection = 1;
    else if (!g_DebuggerUseNewConnection && GameHeader_MajorVersion() < 2)
        return;
    if (DebuggerServerExists())
        return;
    g_pErrorConsole->Printf("Start debug server2\n");
    if (CreateDebuggerServer()) {
        g_DebuggerOldProtocol = GameHeader_MajorVersion() < 2;
        g_pConsoleDebuggerQueue = g_DebuggerOldProtocol ? Debug_QueueText : nullptr;
        DebuggerCreateIPSocket();
        g_DebuggerWaiting = 1;
    } else {
        g_pErrorConsole->Printf("[DbgServer]Failed\n");
        DestroyDebuggerServer();
    }
}

} // namespace

void Runner_Startup()
{
    try {
        g_pTraceConsole->Printf("Create Error Form\n");
        if (s_errorForm == nullptr)
            s_errorForm = new ErrorForm();

        MemoryManager::Init();
        g_pTraceConsole->Printf("\n***************************************\n*     Orvo Games Runner v%d.%d(%d)[r%d]    *\n***************************************\t \n",
                                kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision);
        if (s_stringRefMutex == nullptr)
            s_stringRefMutex = new Mutex("MemoryManagerMutex");
        MarkMainThreadKind();

        RunnerLoadGame();

        g_pTraceConsole->Printf("Get Resolution\n");
        LoadChunkHeaders(g_pGameData, g_GameDataSize);
        // Every file the game opens, checks or writes resolves against the save area, which the
        // project name names.
        SaveArea_SetProjectName(g_GameHeader.projectName.c_str());
        // A write killed half-way leaves its temporary file behind; nothing else ever takes it.
        SaveArea_RemoveStaleTemporaries();

        g_pTraceConsole->Printf("Create Window\n");
        CreateMainWindow(GameHeader_WindowWidth(), GameHeader_WindowHeight());

        g_pTraceConsole->Printf("Init Graphics\n");
        if (!GraphicsStart())
            return;

        g_pTraceConsole->Printf("IO Init\n");
        IO_Init();
        g_pTraceConsole->Printf("Process Messages\n");
        ProcessMessages();
        g_pTraceConsole->Printf("Splash!\n");
        if (!g_Headless && SplashWanted())
            ShowSplash();
        g_pTraceConsole->Printf("Start Frame\n");
        BeginFrame();
        g_pTraceConsole->Printf("Part Create Textures\n");
        Particles_CreateTextures();
        g_pTraceConsole->Printf("Debug Init Remote Interface\n");
        Debug_InitRemoteInterface();
        g_pTraceConsole->Printf("VM Init\n");
        VM_Init();
        StartDebuggerServer();
        g_pTraceConsole->Printf("Create Load Form\n");
        g_pTraceConsole->Printf("Do The Work\n");

        RollbackRandom_Seed(static_cast<uint32_t>(std::time(nullptr)));
        if (!LoadGameData()) {
            // A load that fails without an error report (which ends the process) must not end
            // the run as a success either.
            g_pDebugConsole->Printf("Failed to load the game\n");
            g_GameExitCode = 1;
            return;
        }
        GlobalVarFlags_Init();
        g_pTraceConsole->Printf("PrepareGame()\n");
        if (!PrepareGame())
            return;
        g_pTraceConsole->Printf("Run_Start\n");
        Run_Start();
        // The game's start sets the loop running whatever came before it; a quit the pump took
        // earlier in start-up (a signal, the window closed during the splash) still ends the run
        // before its first frame.
        if (g_QuitSeen)
            g_MainLoopRunning = 0;
        Audio_PostSystemStatus();
    } catch (const ZqTQLException& exception) {
        ReportUnhandledException(exception);
    }
}
