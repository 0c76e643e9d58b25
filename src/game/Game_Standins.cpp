// STAND-IN: the game-data, instance and frame-loop services that start-up and shutdown call,
// until the loader, the instances and the frame loop are built.
#include "shell/Runner_Services.h"

#include "game/Game_Load.h"
#include "shell/Console.h"
#include "shell/Runner.h"
#include "shell/Runner_State.h"

#include <cstring>

namespace {

uint8_t s_headerDebugByte = 0;

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// STAND-IN: the first pass over the container; only checks the length word, walks the chunks
// and, at the header chunk, keeps its debug byte and registers the built-ins.
bool LoadChunkHeaders(const uint8_t* image, size_t size)
{
    if (image == nullptr || size < 8 || std::memcmp(image, "FORM", 4) != 0)
        return false;
    if (size_t(ReadU32(image + 4)) + 8 != size) {
        g_pErrorConsole->Printf("Error attempting to load wad file with unexpected size %d\n", static_cast<int>(size));
        return false;
    }
    size_t offset = 8;
    while (offset + 8 <= size) {
        size_t chunkSize = ReadU32(image + offset + 4);
        if (chunkSize > size - offset - 8)
            return false;
        if (std::memcmp(image + offset, "GEN8", 4) == 0) {
            s_headerDebugByte = chunkSize > 0 ? image[offset + 8] : 0;
            Function_RegisterAll();
        }
        offset += 8 + chunkSize;
    }
    return true;
}

uint8_t GameHeader_DebugByte() { return s_headerDebugByte; }
int GameHeader_MajorVersion() { return 2; }
int GameHeader_WindowWidth() { return 640; }
int GameHeader_WindowHeight() { return 480; }
uint32_t GameHeader_WindowFlags() { return 0; }

// STAND-IN: the second pass over the chunks; nothing can be loaded yet.
bool LoadGameData() { return false; }
bool PrepareGame() { return false; }
void Run_Start() { g_MainLoopRunning = 1; }
void Run_MainLoop() {}
void Run_EndGame() {}

// STAND-IN: the run state's defaults and reset.
void Runner_InitRunState()
{
    g_MainLoopRunning = 0;
    g_QuitSeen = 0;
}

void Runner_ResetRunState()
{
    ReplaceStateText(g_pGameFileName, nullptr);
    ClearGameDirectoryCache();
}

// STAND-IN: the background and sprite textures come with their assets.
void Background_InitTextures() {}
void Sprite_InitTextures() {}

// STAND-IN: tables of paths, highscores, object types, instances and grids.
void Path_ClearTable() {}
void HighScore_Reset() {}
void HighScore_Load() {}
void HighScore_Save() {}
void ObjectChangeList_Clear() {}
void MotionGrid_FreeAll() {}
void Instances_FreeAll() {}
void Room_FreeRuntimeCopies() {}
void EventLists_Free() {}
void ObjectTypes_Free() {}
void GameDisplayName_Forget() {}
