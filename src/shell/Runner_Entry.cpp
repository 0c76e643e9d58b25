// The process entry: the at-sign move, then the restart loop around one run of a game.
#include "core/Scheduler_Resolution.h"
#include "shell/Runner_Entry.h"

#include "shell/AtSign_Files.h"
#include "shell/CommandLine.h"
#include "core/Folders.h"
#include "shell/Runner.h"
#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "shell/Crash_Dump.h"
#include "shell/IO_Input.h"
#include "shell/Window_Main.h"
#include "core/Runner_State.h"
#include "platform/window/Main_Window.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

uint8_t g_QuitSeen = 0;
uint8_t g_RestartRequested = 0;
std::string g_CommandLine;

namespace {

std::thread::id s_mainThreadId;

// "data.win" beside the executable is the game file when it opens.
void FindDefaultGameFile()
{
    std::string path = GetExecutablePath();
    size_t slash = path.find_last_of('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "data.win";
    if (FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
        ReplaceStateText(g_pGameFileName, path.c_str());
    }
}

void MakeGameFilePathAbsolute()
{
    if (g_pGameFileName == nullptr || g_pGameFileName[0] == '/')
        return;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return;
    std::string absolute = cwd;
    if (absolute.back() != '/')
        absolute += '/';
    absolute += g_pGameFileName;
    ReplaceStateText(g_pGameFileName, absolute.c_str());
}

void RunMainLoop()
{
    while (!g_Headless && g_MainLoopRunning == 1) {
        CopyPendingTouchRecords();
        Run_MainLoop();
        if (IsMainThread())
            PumpPendingMessages();
    }
}

} // namespace

bool IsMainThread()
{
    // Before the entry records it (tests calling the engine directly) the caller is the main thread.
    return s_mainThreadId == std::thread::id() || std::this_thread::get_id() == s_mainThreadId;
}

int Runner_Main(int argc, char** argv)
{
    g_GameExitCode = 0;
    s_mainThreadId = std::this_thread::get_id();
    // A signal during start-up must not end the process half-way: it ends the run as a quit does.
    MainWindow_CatchQuitSignals();
    g_CommandLine = BuildCommandLineFromArgv(argc, argv);
    MoveAtSignFiles();

    do {
        g_RestartRequested = 0;
        FindDefaultGameFile();
        ParseCommandLine(g_CommandLine.c_str());
        if (g_CrashHandlers)
            InstallCrashHandlers();
        MakeGameFilePathAbsolute();

        if (!Runner_Init())
            return 0;
        SetSchedulerResolution(GetSchedulerMinimumPeriod());
        Runner_Startup();
        FocusMainWindow();

        RunMainLoop();

        if (g_MainLoopRunning == 0)
            Run_EndGame();
        Runner_Stop();
        PostQuitToMainWindow();
        Runner_Shutdown();
        Runner_Relaunch();
        Runner_ResetRunState();
    } while (g_RestartRequested);

    ReleaseSchedulerResolution();
    return g_GameExitCode;
}
