#pragma once
// One entry of the game data's code list, read with every field checked against the CODE chunk.

#include "core/Game_Data_Reader.h"

#include <cstddef>
#include <cstdint>

struct CodeListEntry
{
    const char* name = nullptr;   // in the image, or null
    uint8_t* code = nullptr;      // first instruction word
    uint32_t size = 0;            // bytes of bytecode
    uint16_t locals = 0;          // newer format only
    uint16_t argumentWord = 0;    // newer format only: low 13 bits the count, top 3 flags
    int32_t startOffset = 0;      // newer format only
    size_t record = 0;            // file offset of the entry, which reports of its damage name
};

// The CODE chunk of the game data, for reading entries and reporting their damage.
ChunkReader CodeList_Chunk();

// Reads entry index of g_CodeList. False, after reporting the damage, when the entry, its name or
// its bytecode does not lie inside the file and the CODE chunk.
bool CodeList_ReadEntry(uint32_t index, CodeListEntry& entry);
