/*
 * Holds the switch values and the list of tokens from the last parse, with the defaults that stand
 * until a parse writes them. A parse first clears the list, then appends token by token; readers
 * get the count and look tokens up by index. The slots below the count are the ones in use.
 */
#include "core/CommandLine_Switches.h"

#include "core/Runner_State.h"

bool g_DebugMode = false;
int g_DebugOverlayFlags = 0;
bool g_NativeCallsOff = false;
bool g_InputRecord = false;
bool g_InputPlayback = false;
bool g_CodeExecutionOff = false;
bool g_AudioOff = false;
bool g_StartInAWindow = false;

bool g_PhysicsChecksToErrorReport = false;
bool g_VMTrace = false;
bool g_ShowErrorDialogs = true;
bool g_CrashHandlers = false;
bool g_FullMiniDump = false;
bool g_NetworkDebug = false;
bool g_Headless = false;
bool g_GarbageCollection = true;
bool g_NoDirectInput = false;
bool g_SleepMarginFromCommandLine = false;
int g_ProfileDumpSeconds = 0;

char* g_pMiniDumpDir = nullptr;
char* g_pExitGameFileName = nullptr;
char* g_pDirParameter = nullptr;
char* g_pZqDebugPath = nullptr;
char* g_pInputRecordFile = nullptr;
char* g_pOutputLogFile = nullptr;
char* g_pDebugOutputLogFile = nullptr;
char* g_pProfileDumpFile = nullptr;

namespace
{
char* s_Parameters[COMMAND_LINE_MAX_PARAMETERS];
int s_ParameterCount = 0;
} // namespace

void CommandLine_ClearParameters()
{
    // Must run before the count is reset, since the count bounds the walk.
    for (int i = 0; i < s_ParameterCount; ++i)
        ReplaceStateText(s_Parameters[i], nullptr);
    s_ParameterCount = 0;
}

void CommandLine_AppendParameter(const char* token)
{
    // The 101st token stops here, leaving the list and count unchanged.
    if (s_ParameterCount >= COMMAND_LINE_MAX_PARAMETERS)
        return;
    ReplaceStateText(s_Parameters[s_ParameterCount], token);
    ++s_ParameterCount;
}

int GetParameterCount()
{
    return s_ParameterCount;
}

const char* GetParameter(int index)
{
    if (index < 0 || index >= s_ParameterCount)
        return nullptr;
    return s_Parameters[index];
}
