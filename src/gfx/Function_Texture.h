#pragma once
// The texture built-ins of the graphics family, and the texture coordinates of a page entry that
// they share with the tileset built-ins.
#include "vm/Function_Table.h"

struct TexturePageEntry;

BuiltinRoutines Texture_Routines();

// Left, top, right and bottom texture coordinates of the entry on its page, its offset in its
// frame, and its share of the frame's width and height; [0, 0, 1, 1, 0, 0, 1, 1] for a null
// entry or one whose page has no device texture.
void TexturePageEntry_GetUVs(const TexturePageEntry* entry, double uvs[8]);
// The array of 8 reals of TexturePageEntry_GetUVs as a script result.
void TexturePageEntry_UVsResult(RValue& result, const TexturePageEntry* entry);
