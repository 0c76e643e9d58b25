#pragma once
// The FONT chunk: fonts whose glyphs were placed on a texture page ahead of time. Entries take the
// layout of bytecode version 17 and later (with the ascender fields) or the older one.
#include "GameDataWriter.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct FontGlyphSpec
{
    uint16_t ch = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    int16_t shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning; // (other character, amount), sorted by other
};

struct FontSpec
{
    std::string name;
    std::string face;
    float size = 12;             // the older layout stores it truncated to an integer
    bool bold = false, italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;
    uint8_t antialiasByte = 0;   // antialiasing level plus 1; 0 keeps level 0
    uint32_t last = 127;
    std::optional<size_t> pageEntry; // index into TPAG
    float scaleX = 1, scaleY = 1;
    int32_t ascenderOffset = 0, ascender = 0; // version 17 and later only
    std::vector<FontGlyphSpec> glyphs;        // in ascending character order
};

class FontChunk : public ChunkWriter
{
public:
    // An empty optional makes an empty slot.
    FontChunk(std::vector<std::optional<FontSpec>> fonts, bool ascenderLayout = true)
        : m_fonts(std::move(fonts)), m_ascenderLayout(ascenderLayout) {}
    std::string Tag() const override { return "FONT"; }
    void Write(GameDataWriter& out) const override;

    // Labels of the file offsets of font i's entry and of its glyph g (for tests that damage them).
    static std::string EntryLabel(size_t font);
    static std::string GlyphLabel(size_t font, size_t glyph);

private:
    std::vector<std::optional<FontSpec>> m_fonts;
    bool m_ascenderLayout;
};

} // namespace tools
