/*
 * Turns the command line's text into the runner's settings. NextCommandLineToken copies one token
 * into a shared buffer, adds it to the parameter list and returns where it stopped;
 * ParseCommandLine matches that token against the switches and calls it again for a switch that
 * takes a value. A pass first resets part of the settings, while the others, such as the file
 * names, keep what an earlier pass gave them. Order counts, as "-debug" looks at the game file
 * known so far.
 */
#include "shell/CommandLine.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Folders.h"
#include "core/Runner_State.h"
#include "data/Save_Area.h"

char g_CommandLineToken[COMMAND_LINE_TOKEN_SIZE];

namespace
{
// A decimal number as atol reads it, held to the 32-bit range instead of overflowing.
int ReadNumber(const char* text)
{
    // strtoll stops at its own limits on overflow, so the tests below catch longer numbers too:
    // 3000000000 becomes 2147483647. Text without leading digits gives 0, and "12abc" gives 12.
    long long value = strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void ResetPerPassState()
{
    g_DebugMode = false;
    g_NativeCallsOff = false;
    g_InputRecord = false;
    g_InputPlayback = false;
    g_CodeExecutionOff = false;
    g_AudioOff = false;
    g_StartInAWindow = false;
    g_DebugOverlayFlags = 0;
    // Each token read is appended again, so a second pass would otherwise list the parameters
    // twice.
    CommandLine_ClearParameters();
}
} // namespace

size_t NextCommandLineToken(size_t position, const char* text)
{
    g_CommandLineToken[0] = '\0';
    if (text == nullptr)
        return position;

    while (text[position] != '\0' && IsCommandLineSeparator(static_cast<unsigned char>(text[position])))
        ++position;
    // Only separators were left: the buffer stays empty and nothing is appended to the parameters.
    if (text[position] == '\0')
        return position;

    size_t length = 0;
    bool quoted = false;
    for (; text[position] != '\0'; ++position)
    {
        char c = text[position];
        if (c == '"')
        {
            // A quote may open or close anywhere in a token and is itself dropped: "my dir"/a.win
            // gives my dir/a.win. Without a closing quote the token runs to the end of the text.
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsCommandLineSeparator(static_cast<unsigned char>(c)))
            break;
        // A token too long for the buffer is cut, keeping room for the terminator, but the
        // position still runs to its end, so the rest is not taken for another token.
        if (length < COMMAND_LINE_TOKEN_SIZE - 1)
            g_CommandLineToken[length++] = c;
    }
    g_CommandLineToken[length] = '\0';
    CommandLine_AppendParameter(g_CommandLineToken);
    return position;
}

void ParseCommandLine(const char* text)
{
    if (text == nullptr)
        return;
    ResetPerPassState();

    size_t position = 0;
    // Reads the next token as the value of the switch just matched; a missing value is "".
    auto readValue = [&]() -> const char* {
        // The next token is taken whatever it looks like, even when it is spelled like a switch.
        position = NextCommandLineToken(position, text);
        return g_CommandLineToken;
    };

    while (text[position] != '\0')
    {
        position = NextCommandLineToken(position, text);
        // This points at the shared buffer, so after readValue it shows the value, not the switch.
        // The else-if chain matters here: no later test sees the changed text.
        const char* token = g_CommandLineToken;

        if (strcmp(token, "-debug") == 0)
        {
            // A game file already known (data.win beside the runner, or an earlier "-game") means
            // the runner was started to play, not to debug.
            if (g_pGameFileName == nullptr)
            {
                g_DebugMode = true;
                // Set outright, while "-audiodebug" adds its bit: "-debug -audiodebug" ends as
                // 0x12.
                g_DebugOverlayFlags = 2;
                g_PhysicsChecksToErrorReport = true;
            }
        }
        else if (strcmp(token, "-trace") == 0)
            g_VMTrace = true;
        else if (strcmp(token, "-ext") == 0)
            g_NativeCallsOff = true;
        else if (strcmp(token, "-noerrors") == 0)
            g_ShowErrorDialogs = false;
        else if (strcmp(token, "-oldexec") == 0)
            g_CodeExecutionOff = true;
        else if (strcmp(token, "-noaudio") == 0)
            g_AudioOff = true;
        else if (strcmp(token, "-inawindow") == 0)
            g_StartInAWindow = true;
        else if (strcmp(token, "-minidump") == 0)
            g_CrashHandlers = true;
        else if (strcmp(token, "-fullminidump") == 0)
        {
            g_CrashHandlers = true;
            g_FullMiniDump = true;
        }
        else if (strcmp(token, "-outputdebugstring") == 0)
            g_OutputDebugString = true;
        else if (strcmp(token, "-minidumpdir") == 0)
            ReplaceStateText(g_pMiniDumpDir, readValue());
        else if (strcmp(token, "-game") == 0)
        {
            // The game's folder is cut from this path and later checked against the places a
            // file may be read from, so "..", "." and relative paths are resolved here, once.
            const char* value = readValue();
            // An empty value stays empty instead of being resolved to the current folder.
            const std::string full = value[0] != '\0' ? FullPathOf(value, GetCurrentDirectoryUtf8()) : std::string();
            ReplaceStateText(g_pGameFileName, full.c_str());
        }
        else if (strcmp(token, "-exit") == 0)
            ReplaceStateText(g_pExitGameFileName, readValue());
        else if (strcmp(token, "-dir") == 0)
            ReplaceStateText(g_pDirParameter, readValue());
        else if (strcmp(token, "-zqdebugpath") == 0)
            ReplaceStateText(g_pZqDebugPath, readValue());
        else if (strcmp(token, "-record") == 0)
        {
            g_InputRecord = true;
            ReplaceStateText(g_pInputRecordFile, readValue());
        }
        else if (strcmp(token, "-audiodebug") == 0)
            g_DebugOverlayFlags |= 0x10;
        else if (strcmp(token, "-networkdebug") == 0)
            g_NetworkDebug = true;
        else if (strcmp(token, "-playback") == 0)
        {
            // Recording and playback share one file name, so if both are given the later one names
            // it.
            g_InputPlayback = true;
            ReplaceStateText(g_pInputRecordFile, readValue());
        }
        else if (strcmp(token, "-output") == 0)
            ReplaceStateText(g_pOutputLogFile, readValue());
        else if (strcmp(token, "-debugoutput") == 0)
        {
            ReplaceStateText(g_pDebugOutputLogFile, readValue());
            Console_MakeTraceFull();
        }
        else if (strcmp(token, "-headless") == 0)
        {
            g_Headless = true;
            g_CrashHandlers = true;
            g_GarbageCollection = false;
        }
        else if (strcmp(token, "-profiledump") == 0)
        {
            // Two values follow, the file and then the seconds. The first is stored before the
            // second is read, as both pass through the same buffer; a missing second one gives 0.
            ReplaceStateText(g_pProfileDumpFile, readValue());
            g_ProfileDumpSeconds = ReadNumber(readValue());
        }
        else if (strcmp(token, "-sleepmargin") == 0)
        {
            g_SleepMargin = ReadNumber(readValue());
            g_SleepMarginFromCommandLine = true;
        }
        else if (strcmp(token, "-nodirectinput") == 0)
            g_NoDirectInput = true;
    }
}
