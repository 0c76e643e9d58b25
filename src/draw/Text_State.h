#pragma once
// The text state: the current font and the two alignments, the font the call in progress draws
// with, and the built-in default font used when no font of the table is current.
#include <cstdint>

class CFontTQ;

int32_t Text_GetFont();
// A font that is not present selects the default font (made now when needed) and stores -1.
void Text_SetFont(int32_t font);
int32_t Text_GetHAlign();
void Text_SetHAlign(int32_t align); // 1 and 2 as given, anything else 0
int32_t Text_GetVAlign();
void Text_SetVAlign(int32_t align);

// Makes the current font, or the default font, the active font and answers it.
CFontTQ* Text_SelectFont();
CFontTQ* Text_ActiveFont();
void Text_CreateDefaultFont();

// Current font -1, both alignments 0, and the game's initial draw colour at full alpha.
void Text_ResetState();
// Destroys the default font and resets the state.
void Text_Shutdown();
