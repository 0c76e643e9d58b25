/*
 * Looks up debug glyph rectangles and expands the one-bit font image to RGBA.
 */
#include "gfx/Debug_Font.h"

const DebugFontGlyph* DebugFont_Glyph(int code)
{
    if (code < DEBUG_FONT_FIRST_CODE || code > DEBUG_FONT_LAST_CODE)
        return nullptr;
    return &g_DebugFontGlyphs[code - DEBUG_FONT_FIRST_CODE];
}

void DebugFont_Pixels(uint8_t* rgba)
{
    for (int i = 0; i < DEBUG_FONT_WIDTH * DEBUG_FONT_HEIGHT; ++i) {
        // The top bit comes first: pixel 10 is byte 1, shift 5.
        const bool inked = (g_DebugFontBits[i / 8] >> (7 - i % 8)) & 1;
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 0xFF;
        rgba[4 * i + 3] = inked ? 0xFF : 0x00;
    }
}
