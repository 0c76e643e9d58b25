#pragma once
// The font table: fonts of the game data in their slots, fonts added at run time appended after
// them. Deleting leaves an empty slot; slots are never reused.
#include <cstdint>

class CFontTQ;
struct ChunkReader;

// Starts the font-file library and empties the table (the FONT reader runs after it).
void Font_Init();
// Releases every font's cache texture, then deletes the fonts and their names.
void Font_Shutdown();

CFontTQ* FontGet(int32_t index);
bool FontExists(int32_t index);
int32_t Font_Count();
int32_t Font_CountPresent();
// The asset name, or "<undefined>".
const char* Font_GetName(int32_t index);
// The first present font whose asset name is exactly `name`, or -1.
int32_t Font_Find(const char* name);
bool Font_Delete(int32_t index);

// Appends a font made at run time when it is valid, naming it "__newfont<index>"; destroys it and
// answers -1 otherwise.
int32_t Font_Append(CFontTQ* font);
// Puts a valid font in a slot of the table (0 <= index < count), destroying the one there and
// keeping the asset name; destroys an invalid font and answers false.
bool Font_Replace(int32_t index, CFontTQ* font);

// The FONT chunk's reader.
bool Font_Load(const ChunkReader& chunk);
