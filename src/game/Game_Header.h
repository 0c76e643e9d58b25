#pragma once
// The header chunk ("GEN8", or "GEN7"/"GENL" in older files): the game-wide facts read in the
// first pass before the window exists, and again in the second pass.

#include <cstdint>
#include <string>
#include <vector>

struct ChunkReader;

struct GameHeader
{
    uint8_t debugByte = 0;        // bit 0 clear: debug_mode; the whole byte 0: debugging on
    int bytecodeVersion = 0;
    const char* overlayName = nullptr;   // in the image
    std::string configName = "Default";
    std::string projectName;
    std::string displayName;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t gameId = 0;
    uint32_t keptWords5to9[5] = {};
    int32_t majorVersion = 0;
    int32_t windowWidth = 800;
    int32_t windowHeight = 480;
    uint32_t windowFlags = 2;
    uint32_t word18 = 0;
    uint32_t words19to22[4] = {};
    uint64_t rollbackStart = 0;
    uint64_t words26to27 = 0;
    uint64_t gameFlags = ~uint64_t(0);
    uint32_t word30 = 0;
    int32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;
    double gameSpeed = 0.0;
};

extern GameHeader g_GameHeader;
// Version-2 data with debugging on: the runner queues event notes for the remote debugger.
inline bool Header_DebuggerNotesOn()
{
    return g_GameHeader.majorVersion >= 2 && g_GameHeader.debugByte == 0;
}


// Window flag bits that the runner reads.
constexpr uint32_t WINDOW_FLAG_FULLSCREEN = 0x1;
constexpr uint32_t WINDOW_FLAG_CURSOR = 0x20;
constexpr uint32_t WINDOW_FLAG_NO_EXTERNAL_CALLS = 0x1000;
constexpr uint32_t WINDOW_FLAG_ROAMING_SAVES = 0x2000;

// First pass: the early words, then every built-in family is registered.
bool Header_ReadEarly(const ChunkReader& chunk);
// Second pass.
bool GeneralInfo_Load(const ChunkReader& chunk);
// Back to the values before any header was read.
void Header_Reset();
// Empties the display name, so that a relaunched game shows its own once its header is read.
void GameDisplayName_Forget();

// The word index of the room order's count for a bytecode version.
int Header_RoomOrderWord(int bytecodeVersion);

// The room table takes the room order.
void Room_SetOrder(const int32_t* rooms, int count);

// Facts of the header chunk that start-up reads.
uint8_t GameHeader_DebugByte();     // non-zero: no debugger server, no profiler
int GameHeader_MajorVersion();
int GameHeader_WindowWidth();
int GameHeader_WindowHeight();
uint32_t GameHeader_WindowFlags();

// Registers every built-in family, printing each family's word on the start-up trace; the
// header reader calls it. The shell, which knows every family, fills it when it is linked in.
extern void (*g_pRegisterAllBuiltins)();
