/*
 * Writes the fonts as a table of entry offsets followed by the entries, each with its own glyph
 * table and glyph records behind it. Entries and glyphs are found through labels built from their
 * indexes, and an empty slot stays in the table as 0, so later fonts keep their numbers.
 */
#include "FontsChunk.h"

#include "TexturePagesChunk.h"

namespace tools {

std::string FontChunk::EntryLabel(size_t font)
{
    return "FONT.entry." + std::to_string(font);
}

std::string FontChunk::GlyphLabel(size_t font, size_t glyph)
{
    return "FONT.glyph." + std::to_string(font) + "." + std::to_string(glyph);
}

void FontChunk::Write(GameDataWriter& out) const
{
    out.U32(static_cast<uint32_t>(m_fonts.size()));
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i])
            out.OffsetOf(EntryLabel(i));
        else
            out.U32(0);
    }
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (!m_fonts[i])
            continue;
        const FontSpec& f = *m_fonts[i];
        out.Align(4);
        out.Define(EntryLabel(i));
        out.TextRef(f.name);
        out.TextRef(f.face);
        if (m_ascenderLayout)
            out.F32(f.size);
        else
            out.I32(static_cast<int32_t>(f.size));
        out.U32(f.bold ? 1 : 0);
        out.U32(f.italic ? 1 : 0);
        // Three fields share one word: first 32, charset 1 and antialias byte 2 give 0x02010020.
        out.U32(uint32_t(f.first) | uint32_t(f.charset) << 16 | uint32_t(f.antialiasByte) << 24);
        out.U32(f.last);
        // The label belongs to a texture page entry outside this chunk; a font without one stores
        // 0.
        if (f.pageEntry)
            out.OffsetOf(TexturePageEntryLabel(*f.pageEntry));
        else
            out.U32(0);
        out.F32(f.scaleX);
        out.F32(f.scaleY);
        if (m_ascenderLayout) {
            out.I32(f.ascenderOffset);
            out.I32(f.ascender);
        }
        out.U32(static_cast<uint32_t>(f.glyphs.size()));
        for (size_t g = 0; g < f.glyphs.size(); ++g)
            out.OffsetOf(GlyphLabel(i, g));
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphSpec& glyph = f.glyphs[g];
            out.Align(4);
            out.Define(GlyphLabel(i, g));
            // Negative values keep their two's complement bits, so a shift of -1 is written as
            // 0xFFFF. With the kerning count last, a glyph takes 16 bytes plus 4 for each pair.
            for (uint16_t v : {glyph.ch, glyph.x, glyph.y, glyph.width, glyph.height, uint16_t(glyph.shift),
                               uint16_t(glyph.offset), uint16_t(glyph.kerning.size())})
                out.U16(v);
            for (const auto& [other, amount] : glyph.kerning) {
                out.U16(uint16_t(other));
                out.U16(uint16_t(amount));
            }
        }
    }
    out.Align(4);
}

} // namespace tools
