#pragma once
// The runner's own small font for debug text: a 256 x 128 one-bit image and the rectangle of
// every character from 32 to 136. Debug text and the built-in "debug" font both draw from the
// texture made of it, so they share this one glyph table.
#include <cstdint>

constexpr int DEBUG_FONT_WIDTH = 256;
constexpr int DEBUG_FONT_HEIGHT = 128;
constexpr int DEBUG_FONT_FIRST_CODE = 32;
constexpr int DEBUG_FONT_LAST_CODE = 136;

// A glyph's top-left corner in the image, its width and its height, in texels. The width is
// also the advance: each glyph carries its own spacing.
struct DebugFontGlyph
{
    uint8_t x, y, width, height;
};

extern const uint8_t g_DebugFontBits[DEBUG_FONT_WIDTH * DEBUG_FONT_HEIGHT / 8];
extern const DebugFontGlyph g_DebugFontGlyphs[DEBUG_FONT_LAST_CODE - DEBUG_FONT_FIRST_CODE + 1];

// The glyph of a character code; null outside 32 to 136.
const DebugFontGlyph* DebugFont_Glyph(int code);

// The image as RGBA bytes, DEBUG_FONT_WIDTH x DEBUG_FONT_HEIGHT, rows from the top: opaque white
// where a glyph is inked, transparent white elsewhere (white, so filtering never darkens edges).
void DebugFont_Pixels(uint8_t* rgba);
