#pragma once
// Fonts made from font files at run time (font_add): the face is read from the game's places or
// the system's font folders, and glyphs are rendered into the font's glyph cache on first use.
#include <cstdint>

class CFontTQ;

// Starts the font-file library once per start-up.
void Font_StartFreeType();
// A new font of the file, or -1 (the reason goes to the diagnostics console).
int32_t Font_AddFile(const char* name, float size, bool bold, bool italic, int32_t first, int32_t last);
// Whether font_add makes anti-aliased fonts (on until a script turns it off).
extern bool g_FontAddAntialias;
