// The executable's path and the game's folder.
#include "shell/Runner.h"
#include "shell/Runner_State.h"


namespace {
std::string s_gameDirectory;
bool s_gameDirectoryKnown = false;
}

const std::string& GetGameDirectory()
{
    if (!s_gameDirectoryKnown) {
        std::string path = g_pGameFileName != nullptr ? g_pGameFileName : "";
        size_t cut = path.find_last_of('/');
        if (cut == std::string::npos)
            cut = path.find_last_of('\\');
        // "/games/a/data.win" gives "/games/a/", with the slash kept; a name without a separator
        // gives "/".
        s_gameDirectory = cut == std::string::npos ? std::string("/") : path.substr(0, cut + 1);
        s_gameDirectoryKnown = true;
    }
    return s_gameDirectory;
}

// Call this after g_pGameFileName changes, or the old folder is still returned.
void ClearGameDirectoryCache()
{
    s_gameDirectory.clear();
    s_gameDirectoryKnown = false;
}
