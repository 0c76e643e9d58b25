#pragma once
// The LANG chunk: the game's languages, each with a name, a region and one text per entry
// name. Names and texts stay in the game data image.

#include <cstdint>

struct ChunkReader;

int32_t Language_Count();
int32_t Language_EntryCount();
// The current language, -1 when the game has none.
int32_t Language_Current();
// Null for an index out of range (and for a text the file leaves out).
const char* Language_Name(int32_t language);
const char* Language_Region(int32_t language);
const char* Language_EntryName(int32_t entry);
const char* Language_Text(int32_t language, int32_t entry);
// Forgets the tables (they point into the image about to be freed or replaced).
void Language_Reset();

// The LANG chunk's reader.
bool LoadLanguages(const ChunkReader& chunk);
