/*
 * Keeps the load's shared record of the game data image and turns file offsets into pointers by
 * adding them to the image base. The base must therefore match the tables before a string is
 * looked up.
 */
#include "core/Game_Data.h"


uint8_t* g_pGameDataBase = nullptr;
const uint8_t* g_pGameDataEnd = nullptr;
GameDataWordTable g_StringTable;
GameDataWordTable g_CodeList;
bool g_CodePresent = false;
GameDataWordTable g_GlobalInitCodes;
GameDataWordTable g_GameEndCodes;
int g_HeaderVersion = 800;
int g_BytecodeVersion = 0;
// Outside a load the current format is assumed; each load starts from the older one until its
// header says otherwise.
bool g_NewCodeFormat = true;
const uint8_t* g_pHeader = nullptr;
size_t g_CodeChunkStart = 0;
size_t g_CodeChunkEnd = 0;

uint32_t g_GameDataStringGeneration = 0;

void GameData_SetStringTable(const GameDataWordTable& table)
{
    g_StringTable = table;
    // The step past 4294967295 goes to 1, skipping 0.
    g_GameDataStringGeneration = g_GameDataStringGeneration + 1 == 0 ? 1 : g_GameDataStringGeneration + 1;
}

const char* GameData_String(uint32_t index)
{
    if (index >= g_StringTable.count)
        return nullptr;
    // An entry starts with a 4-byte length, so an entry at offset 100 has its text at 104.
    return reinterpret_cast<const char*>(g_pGameDataBase + GameDataWord(g_StringTable, index) + 4);
}

uint8_t* GameData_Pointer(uint32_t offset)
{
    return offset == 0 ? nullptr : g_pGameDataBase + offset;
}

bool IsInGameData(const void* address)
{
    const auto* p = static_cast<const uint8_t*>(address);
    return g_pGameDataBase != nullptr && p != nullptr && p >= g_pGameDataBase && p <= g_pGameDataEnd;
}
