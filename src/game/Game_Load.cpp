// Finding and reading the game data file.
#include "game/Game_Load.h"

#include "game/Chunk_Readers.h"

#include "vm/Debug_Companion.h"
#include "game/Path_Main.h"
#include "game/Options_Ini.h"
#include "data/IniFile.h"

#include "core/CommandLine_Switches.h"
#include "core/Runner_State.h"
#include "core/Working_Directory.h"
#include "core/Console.h"
#include "core/Message_Box.h"
#include "game/Game_Header.h"
#include "data/Save_Area.h"
#include "gfx/Graphics_FrontEnd.h"
#include "sprite/Sprite_Main.h"
#include "platform/window/Main_Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

uint8_t* g_pGameData = nullptr;
size_t g_GameDataSize = 0;
std::string g_GameLoadPath;
const char* (*g_pChooseGameFile)() = nullptr;

namespace {

[[noreturn]] void ExitWithoutGame()
{
    std::fflush(nullptr);
    std::exit(1);
}

bool ReadWholeFile(const std::string& path, uint8_t*& data, size_t& size)
{
    // Only a plain file has a length to read: a folder's seek to its end answers a length no
    // allocation can give, and a device or a pipe may block the open.
    if (!FileExistsUtf8(path.c_str()))
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    uint8_t* bytes = nullptr;
    if (ok) {
        bytes = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
        ok = bytes != nullptr && std::fread(bytes, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    }
    std::fclose(file);
    if (!ok) {
        std::free(bytes);
        return false;
    }
    data = bytes;
    size = static_cast<size_t>(length);
    return true;
}

void ReadOptionsFile(const std::string& gamePath)
{
    size_t slash = gamePath.find_last_of('/');
    if (slash == std::string::npos)
        slash = gamePath.find_last_of('\\');
    if (slash == std::string::npos)
        return;
    std::string optionsPath = gamePath.substr(0, slash) + "/options.ini";
    g_pTraceConsole->Printf("Checking if INIFile exists at %s\n", optionsPath.c_str());
    if (ReadFileExists(optionsPath)) {
        g_pTraceConsole->Printf("INIFile %s Exists, loading....\n", optionsPath.c_str());
        IniFile ini(optionsPath.c_str());
        Options_ApplyIni(ini);
    }
}

} // namespace

void RunnerLoadGame()
{
    g_pTraceConsole->Printf("RunnerLoadGame: %s\n", g_pGameFileName != nullptr ? g_pGameFileName : "(null)");

    std::string path;
    // What the failure names: the file the user gave. A path no place would take resolves to
    // nothing, and a missing one to a file in the save area, neither of which tells them which.
    std::string shown;
    if (g_pGameFileName != nullptr && g_pGameFileName[0] != '\0') {
        shown = g_pGameFileName;
        // The game file is the player's choice, not the game's: its folder is the game's folder
        // before the sandbox is asked about it, else a game outside the current folder is refused.
        SetupWorkingDirectory(g_pGameFileName);
        if (ReadFileExists(g_pGameFileName)) {
            path = ResolveReadPath(g_pGameFileName);
        } else {
            path = ResolveSavePath(g_pGameFileName);
            g_pTraceConsole->Printf("not in bundle\n");
        }
    } else {
        // A headless run has nobody to ask; a cancelled dialog leaves nothing to run.
        const char* chosen = !g_Headless && g_pChooseGameFile != nullptr ? g_pChooseGameFile() : nullptr;
        if (chosen == nullptr || chosen[0] == '\0')
            ExitWithoutGame();
        path = chosen;
    }
    if (shown.empty())
        shown = path;

    g_pTraceConsole->Printf("RunnerLoadGame() - %s\n", path.c_str());
    ReplaceStateText(g_pGameFileName, path.c_str());
    SetupWorkingDirectory(path.c_str());
    g_GameLoadPath = path;
    g_pTraceConsole->Printf("Launching game from %s\n", g_pGameFileName);

    ReadOptionsFile(path);
    DebugCompanion_Load(path);

    g_pTraceConsole->Printf("Reading File %s\n", path.c_str());
    // A failed read is told to the user once, below, by the path they gave: the path it was read
    // from may be one they never named (a device file resolves into the save area).
    if (ReadWholeFile(path, g_pGameData, g_GameDataSize))
        g_pTraceConsole->Printf("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(g_GameDataSize));
    else
        g_pTraceConsole->Printf("FAILED to load File %s\n", path.c_str());

    if (g_pGameData != nullptr && g_GameDataSize >= 4 &&
        (std::memcmp(g_pGameData, "FORM", 4) == 0 || std::memcmp(g_pGameData, "MROF", 4) == 0))
        g_pTraceConsole->Printf("IFF wad found\n");
    if (g_pGameData == nullptr) {
        char text[4096];
        std::snprintf(text, sizeof text, "Unable to find game!!: %s", shown.c_str());
        ShowMessage(text);
        ExitWithoutGame();
    }
}

void GameData_Free()
{
    DebugCompanion_Free();
    PathFreeAll();
    std::free(g_pGameData);
    g_pGameData = nullptr;
    g_GameDataSize = 0;
}

bool GraphicsStart()
{
    g_pTraceConsole->Printf("GR_D3D_Init()\n");
    if (!GR_D3D_Init(g_hMainWindow, GameHeader_WindowWidth(), GameHeader_WindowHeight(), GameHeader_WindowFlags()))
        return false;
    g_pTraceConsole->Printf("Background_InitTextures()\n");
    g_ChunkReaderHooks.initBackgroundTextures();
    g_pTraceConsole->Printf("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    return true;
}
