#pragma once
// Fonts drawn from a sprite's frames, one frame per character (font_add_sprite and its
// relatives). A missing sprite, or one without frame page entries, makes no font.
#include <cstdint>

// New fonts: -1 when no font can be made.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
// Remake the font in a slot of the table (an empty slot may be filled); false leaves it as it was.
bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
