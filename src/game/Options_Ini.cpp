// Applying "options.ini".
#include "game/Options_Ini.h"

#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "data/IniFile.h"
#include "game/Extensions.h"
#include "vm/Remote_Debugger.h"
#include "core/Timing.h"

#include <cstdlib>
#include <cstring>

std::string g_DebuggerHost;
int32_t g_DebuggerIpPort = 0;

namespace {

// Returns null when the key is missing, which is how the callers tell an absent setting from a
// present one. The text belongs to the IniFile, so the pointer must not outlive it.
const char* Value(const IniFile& ini, const char* section, const char* key)
{
    const IniKey* found = ini.FindKey(section, key);
    return found != nullptr ? found->value.c_str() : nullptr;
}

// A decimal integer; text that is not one reads as 0, like the system's own reader.
int32_t Number(const char* text)
{
    return int32_t(std::strtol(text, nullptr, 10));
}

// "True", "False" or a number.
int32_t OrientationValue(const char* text)
{
    // The match is exact, so "true" in lower case falls through to Number and reads as 0.
    if (std::strcmp(text, "True") == 0)
        return 1;
    if (std::strcmp(text, "False") == 0)
        return 0;
    return Number(text);
}

} // namespace

void Options_ApplyIni(const IniFile& ini)
{
    // A margin already set on the command line wins over the file. Values below 1, and text that
    // is not a number, become 0: "-5" and "abc" both give a margin of 0.
    if (const char* margin = Value(ini, "Windows", "SleepMargin"); margin != nullptr && !g_SleepMarginFromCommandLine) {
        const int32_t ms = Number(margin);
        g_SleepMargin = ms < 1 ? 0 : ms;
    }
    // The orientation lock does nothing on this platform; the keys are read so that a bad value
    // is as harmless as a good one.
    for (const char* key : {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait", "OrientPortraitFlipped"})
        if (const char* v = Value(ini, "DEFAULT", key))
            (void)OrientationValue(v);
    // These switches can only be turned on here; "Debug=0" leaves them as they were and does not
    // clear them.
    if (const char* debug = Value(ini, "DEFAULT", "Debug"); debug != nullptr && Number(debug) != 0) {
        g_DebugMode = true;
        g_DebugOverlayFlags = 2;
        g_PhysicsChecksToErrorReport = true;
    }
    if (const char* trace = Value(ini, "DEFAULT", "Trace"); trace != nullptr && Number(trace) != 0)
        g_VMTrace = true;
    if (const char* newDebugger = Value(ini, "DEFAULT", "NewDebugger"); newDebugger != nullptr && Number(newDebugger) != 0)
        g_DebuggerUseNewConnection = 1;
    // "host:6502" splits at its last colon into the host text "host" and port 6502, and also
    // selects the new connection. Without a colon the whole text is the host, and the port and
    // connection kind stay untouched.
    if (const char* address = Value(ini, "DEFAULT", "debugIP")) {
        std::string host = address;
        const size_t colon = host.rfind(':');
        if (colon != std::string::npos) {
            // The port has to be read before the resize below, which cuts the colon and the digits
            // off the same string.
            g_DebuggerIpPort = Number(host.c_str() + colon + 1);
            host.resize(colon);
            g_DebuggerUseNewConnection = 1;
        }
        g_DebuggerHost = host;
        g_pDebugConsole->Printf("debugIP=%s Port=%d\n", g_DebuggerHost.c_str(), g_DebuggerIpPort);
    }
    // Any section may name files to initialise, not just DEFAULT, and they run in the order of the
    // section list. A section without PreGraphicsInitArg still makes the call, with a non-null
    // argument.
    for (const IniSection* section = ini.Sections(); section != nullptr; section = section->pNext) {
        const char* files = Value(ini, section->name.c_str(), "PreGraphicsInitFile");
        if (files == nullptr)
            continue;
        const char* argument = Value(ini, section->name.c_str(), "PreGraphicsInitArg");
        Extension_PreGraphicsInit(files, "PreGraphicsInitialisation", argument != nullptr ? argument : "");
    }
}
