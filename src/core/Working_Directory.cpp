/*
 * Keeps one process-wide folder text, cut from the game file's path by the first call that has one
 * and held until it is freed.
 */
#include "core/Working_Directory.h"

#include "core/Console.h"
#include "core/Runner_State.h"

#include <cstring>
#include <string>

char* g_pWorkingDirectory = nullptr;

void SetupWorkingDirectory(const char* gamePath)
{
    if (g_pWorkingDirectory != nullptr || gamePath == nullptr)
        return;
    const char* cut = strrchr(gamePath, '/');
    if (cut == nullptr)
        cut = strrchr(gamePath, '\\');
    // Copying up to cut + 1 keeps the separator: "/games/a/data.bin" gives "/games/a/". A path
    // with no separator gives an empty folder.
    std::string folder = cut == nullptr ? std::string() : std::string(gamePath, cut + 1);
    ReplaceStateText(g_pWorkingDirectory, folder.c_str());
    if (cut != nullptr) {
        const char* rule = "#########################################################################";
        g_pTraceConsole->Printf("%s\n", rule);
        g_pTraceConsole->Printf("####!!!!$$$$$$ pwd - %s\n", g_pWorkingDirectory);
        g_pTraceConsole->Printf("%s\n", rule);
    }
}

void WorkingDirectory_Free()
{
    ReplaceStateText(g_pWorkingDirectory, nullptr);
}
