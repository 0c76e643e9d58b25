#pragma once
#include <cstddef>
#include <string>

#include "shell/Timing.h" // g_SleepMargin, which "-sleepmargin" sets

// The runner's switches, read from the UTF-8 command line once per pass of the restart loop.

constexpr size_t COMMAND_LINE_TOKEN_SIZE = 4096; // longest token kept: 4,095 bytes
constexpr int COMMAND_LINE_MAX_PARAMETERS = 100;

// The token last read by NextCommandLineToken, zero-terminated. A longer token is cut to
// COMMAND_LINE_TOKEN_SIZE - 1 bytes; the rest of it is skipped, never read as a new token.
extern char g_CommandLineToken[COMMAND_LINE_TOKEN_SIZE];

// Reads the token at position of text into g_CommandLineToken, appends a copy to the parameter list
// and returns the position after it. With no text, or only separators left, nothing is appended.
size_t NextCommandLineToken(size_t position, const char* text);

// A byte that ends a token outside double quotes: at most 32 as a signed byte, so the space, the
// control characters and every byte of a non-ASCII character.
inline bool IsCommandLineSeparator(unsigned char c)
{
    return c <= 32 || c >= 0x80;
}

// Resets the per-pass switches, empties the parameter list and applies every switch of text.
// With no text nothing is done at all.
void ParseCommandLine(const char* text);

// Every token read by the last parse, switch values included, for parameter_count and
// parameter_string. Tokens beyond the 100th are still acted on but not kept.
int GetParameterCount();
const char* GetParameter(int index); // null outside 0 .. count - 1

// The process's arguments joined into one command line that ParseCommandLine splits back into the
// same tokens: an argument that is empty or holds a byte <= 32 or >= 0x80 is put in double quotes.
// A double quote cannot stand inside a token, so quotes inside an argument are left out; the rest
// of that argument stays one token.
std::string BuildCommandLineFromArgv(int argc, const char* const* argv);

// ---- Switch state ------------------------------------------------------------------------------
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
