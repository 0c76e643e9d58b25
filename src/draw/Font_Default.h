#pragma once
// The built-in fonts drawn when no font of the table is current.
class CFontTQ;

// The default font for the loaded game data (caller owns it).
CFontTQ* Font_MakeDefault();
// The "debug" font: the debug overlay's glyph table drawn from its image (caller owns it).
CFontTQ* Font_MakeDebug();
// Drops the pointer to the debug overlay's image, which its set-up makes again.
void Font_ForgetDefaultPage();
