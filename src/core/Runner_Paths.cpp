// The executable's path and the game's folder.
#include "core/Runner_State.h"
#include "core/Working_Directory.h"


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
        // Without a game file there is no game folder; the root would let every relative name
        // read from anywhere.
        s_gameDirectory = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
        s_gameDirectoryKnown = true;
    }
    return s_gameDirectory;
}

void ClearGameDirectoryCache()
{
    s_gameDirectory.clear();
    s_gameDirectoryKnown = false;
    // The working directory belongs to the same run as the game folder.
    WorkingDirectory_Free();
}
