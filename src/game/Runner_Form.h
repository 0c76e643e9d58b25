#pragma once
// The container of the game data file and its two passes.

#include <cstddef>
#include <cstdint>

struct ChunkReader;

// Second pass over an image that the first pass has read.
bool ProcessChunks(uint8_t* image, size_t size);

// FUNC and VARI: resolve the function and variable references of the bytecode in place.
bool Function_Load(const ChunkReader& chunk);
bool VARI_Load(const ChunkReader& chunk);
// The code-locals table that starts at offset at of FUNC (after the function records): gives every
// code entry the layout of its locals.
bool CodeLocals_Load(const ChunkReader& chunk, size_t at);
// The VARI header's global and instance variable counts, which size the global object.
void VARI_SetGlobalObjectCounts(uint32_t globals, uint32_t instances);


// Older bytecode (version below 15): renumbers the opcode slots of every code block in place.
bool Code_RewriteOlderFormat(const ChunkReader& chunk);

// The current slot of each older opcode slot.
extern const uint8_t OpcodeRemapTable[32];

bool LoadChunkHeaders(uint8_t* image, size_t size);
bool LoadGameData();

// Forgets every table of the passes (the image itself belongs to the file loader).
void GameData_ResetTables();
