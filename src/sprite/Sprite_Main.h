#pragma once
// The sprite table: slots of sprites with a parallel table of names and a name hash. Slots are
// only appended; a deleted sprite leaves an empty slot.
#include <cstdint>

class CSprite;
struct ChunkReader;

CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
// The slot stored under the name, or -1.
int32_t Sprite_Find(const char* name);
// The name of a non-empty slot, else "<undefined>".
const char* Sprite_GetName(int32_t index);
int32_t Sprite_CountExisting();
// The number of slots, empty ones included.
int32_t Sprite_TableSize();

// Appends an empty sprite named "__newsprite<index>" and answers its index.
int32_t Sprite_AddEmpty();
bool Sprite_Delete(int32_t index);
// The name stored in a slot (null for an empty one), and storing it again in the name hash.
const char* Sprite_SlotName(int32_t index);
void Sprite_RehashSlot(int32_t index);
// Empties and removes the last slot, for an add whose load failed.
void Sprite_TakeBackLast();
// Empties the table before the game data's sprites are read.
void Sprite_Reset();
// Frees every sprite at shutdown.
void Sprite_Shutdown();

// SPRT: every slot of the chunk; false after reporting a damaged entry.
bool Sprite_Load(const ChunkReader& chunk);
// Textures and page entries of sprites that hold bitmaps, at graphics start-up.
void Sprite_InitTextures();

// For the chunk reader: sizes the table to the chunk's slot count, and fills one slot (a null
// name only stores the sprite).
void Sprite_SizeTable(int32_t count);
void Sprite_SetSlot(int32_t index, CSprite* sprite, const char* name);
