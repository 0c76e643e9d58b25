#pragma once
// The record the built-in default font of version-2 game data is made from. The build renders it
// from a monospaced face (tools/default_font) and links it into the engine.
#include <cstdint>

struct FontKerning;

struct DefaultFontGlyph
{
    uint16_t ch;
    int16_t x, y, w, h; // rectangle on the page
    int16_t shift, offset;
    uint16_t kerningCount;
    const FontKerning* kerning;
};

struct DefaultFontRecord
{
    const char* faceName;
    int32_t size;
    int32_t bold, italic;
    uint32_t range; // first character in bits 0-15, antialiasing level plus 1 in bits 24-31
    int32_t last;
    float scaleX, scaleY;
    int32_t glyphCount;
    const DefaultFontGlyph* glyphs;
    const uint8_t* page; // PNG
    uint32_t pageSize;
};

extern const DefaultFontRecord g_DefaultFontRecord;
