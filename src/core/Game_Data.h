#pragma once
// The loader's view of the game data image: the tables the two passes record and the switches the
// header sets. The image stays whole in memory for the run; these point into it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"


// A count and the first of that many little-endian 32-bit words inside the image.
struct GameDataWordTable
{
    uint32_t count = 0;
    const uint8_t* words = nullptr;
};

// The image the passes read (the file loader's block, or any image a caller hands the passes).
extern uint8_t* g_pGameDataBase;
extern const uint8_t* g_pGameDataEnd;
extern GameDataWordTable g_StringTable;   // STRG: file offsets of string entries (set through GameData_SetStringTable)
extern GameDataWordTable g_CodeList;      // CODE: file offsets of code-list entries
extern bool g_CodePresent;                // a CODE chunk was seen
extern GameDataWordTable g_GlobalInitCodes; // GLOB: code indices
extern GameDataWordTable g_GameEndCodes;    // TQEN: code indices
extern int g_HeaderVersion;     // 700 for "GEN7"/"GENL", 800 for "GEN8"
extern int g_BytecodeVersion;
extern bool g_NewCodeFormat;    // bytecode version 15 or later
extern const uint8_t* g_pHeader;

inline uint32_t GameDataWord(const GameDataWordTable& table, uint32_t i)
{
    return ReadU32LE(table.words + 4 * size_t(i));
}

// Records the string table, or clears it with an empty one.
void GameData_SetStringTable(const GameDataWordTable& table);
// Changes each time the string table is recorded or cleared (never back to 0). A text
// GameData_String gave is still the text of its index while the generation is the one it was
// given under: a later image may hold other text at that index, even at the same address.
extern uint32_t g_GameDataStringGeneration;
inline uint32_t GameData_StringGeneration() { return g_GameDataStringGeneration; }

// String number index of the STRG table, or null when the index is outside it. Every entry was
// checked when the table was recorded and again once the chunks' readers had changed the image,
// so the text lies inside the image and ends in a zero byte.
const char* GameData_String(uint32_t index);

// The file offsets of the CODE chunk's payload, where every patched word must lie (0, 0: none).
extern size_t g_CodeChunkStart;
extern size_t g_CodeChunkEnd;

// True when the address lies inside the loaded game data image, ends included: such bytes are
// never freed by the records that point at them.
bool IsInGameData(const void* address);

// The image pointer of a file offset, null for 0 (an offset of 0 stands for none).
uint8_t* GameData_Pointer(uint32_t offset);

// Turns a stored 32-bit offset field into a pointer: base + offset, or null for 0.
template <class T> void ResolveOffsetInPlace(T*& field, uint32_t offset, uint8_t* base)
{
    field = offset == 0 ? nullptr : reinterpret_cast<T*>(base + offset);
}
