#pragma once
// The settings of "options.ini" beside the game data file.
#include <cstdint>
#include <string>

class IniFile;

// The remote debugger's address from "debugIP": host text and port (0 when none was given).
extern std::string g_DebuggerHost;
extern int32_t g_DebuggerIpPort;

// Applies every setting the file holds; keys that are absent leave their settings alone.
void Options_ApplyIni(const IniFile& ini);
