#pragma once
// The values of the runner's command-line switches. The shell's parser (shell/CommandLine.h)
// writes them once per pass of the restart loop; every layer may read them.

// Every token read by the last parse, switch values included, for parameter_count and
// parameter_string. Tokens beyond the 100th are still acted on but not kept.
int GetParameterCount();
const char* GetParameter(int index); // null outside 0 .. count - 1
// The parser's side of that list: emptied at the start of every parse, one token appended per
// token read (tokens beyond COMMAND_LINE_MAX_PARAMETERS are dropped).
constexpr int COMMAND_LINE_MAX_PARAMETERS = 100;
void CommandLine_ClearParameters();
void CommandLine_AppendParameter(const char* token);

// Reset at the start of every parse:
extern bool g_DebugMode;             // "-debug" (also the "Debug" key of options.ini)
extern int g_DebugOverlayFlags;      // 2 with "-debug" (overlay shown); 0x10 with "-audiodebug"
extern bool g_NativeCallsOff;        // "-ext": the external-call dispatchers return at once
extern bool g_InputRecord;           // "-record"
extern bool g_InputPlayback;         // "-playback"
extern bool g_CodeExecutionOff;      // "-oldexec": code entries return at once with success
extern bool g_AudioOff;              // "-noaudio"
extern bool g_StartInAWindow;        // "-inawindow": fullscreen settings of the game data ignored

// Kept from one pass to the next:
extern bool g_PhysicsChecksToErrorReport; // "-debug": the physics kit's failed checks are reported
extern bool g_VMTrace;               // "-trace" (also the "Trace" key of options.ini)
extern bool g_ShowErrorDialogs;      // cleared by "-noerrors"; the option defaults set it again
extern bool g_CrashHandlers;         // "-minidump", "-fullminidump", "-headless"
extern bool g_FullMiniDump;          // "-fullminidump": full-memory dumps
extern bool g_NetworkDebug;          // "-networkdebug": framed packets dumped on the diagnostics console
extern bool g_Headless;              // "-headless"
extern bool g_GarbageCollection;     // cleared by "-headless"
extern bool g_NoDirectInput;         // "-nodirectinput"
extern bool g_SleepMarginFromCommandLine; // "SleepMargin" of options.ini is then ignored
extern int g_ProfileDumpSeconds;     // "-profiledump" interval; 0 writes only at stop

// Texts owned by their slot (ReplaceStateText); null when not given. A missing value is "".
extern char* g_pMiniDumpDir;         // "-minidumpdir"
extern char* g_pExitGameFileName;    // "-exit": the game started after this one ends
extern char* g_pDirParameter;        // "-dir": kept, nothing reads it
extern char* g_pZqDebugPath;         // "-zqdebugpath": kept, nothing reads it
extern char* g_pInputRecordFile;     // "-record" and "-playback" share it; the later one wins
extern char* g_pOutputLogFile;       // "-output": the error console's log file
extern char* g_pDebugOutputLogFile;  // "-debugoutput": the diagnostics and trace log file
extern char* g_pProfileDumpFile;     // "-profiledump"
