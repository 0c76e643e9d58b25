#pragma once
// A font: its glyph records, the page they are drawn from and the metrics text layout reads.
// Glyphs of fonts read from the game data stay inside the loaded image; fonts made at run time
// own theirs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ChunkReader;
struct TexturePageEntry;

struct FontKerning
{
    int16_t other;  // the character drawn before
    int16_t amount; // pixels the pen moves before this glyph
};

// The same 16 bytes in memory and in the game data, followed by kerningCount pairs sorted by
// their other character.
struct FontGlyph
{
    uint16_t ch;
    int16_t x, y;  // top-left on the page, relative to the page entry's source position
    int16_t w, h;  // sprite fonts: w is the frame to draw
    int16_t shift; // pen advance
    int16_t offset; // pen to the rectangle's left edge
    uint16_t kerningCount;

    const FontKerning* Kerning() const { return reinterpret_cast<const FontKerning*>(this + 1); }
};
static_assert(sizeof(FontGlyph) == 16);

// One block holding a glyph record and its kerning pairs, for glyphs a font owns.
struct OwnedGlyph
{
    explicit OwnedGlyph(size_t pairs) : words((sizeof(FontGlyph) + pairs * sizeof(FontKerning) + 1) / 2) {}
    FontGlyph* Get() { return reinterpret_cast<FontGlyph*>(words.data()); }
    std::vector<int16_t> words;
};

class CFontTQ
{
public:
    CFontTQ() { Clear(); }
    virtual ~CFontTQ() = default;
    CFontTQ(const CFontTQ&) = delete;
    CFontTQ& operator=(const CFontTQ&) = delete;

    // Frees what the font owns and restores the defaults.
    void Clear();
    // Reads one FONT entry at a file offset; false (reported through the chunk) when it is damaged.
    bool LoadFromChunk(const ChunkReader& chunk, uint32_t entry, int bytecodeVersion);

    // The glyph for a character, else the U+25AF box, else null.
    FontGlyph* FindGlyph(uint32_t ch);
    int32_t GlyphShift(uint32_t ch);
    // The kerning amount of `glyph` drawn after `previous`, 0 without a pair.
    static int32_t FindKerning(const FontGlyph* glyph, uint32_t previous);

    // The page entry's address when the font has one, else its texture index.
    intptr_t GetPageEntry() const;
    int32_t TextHeight() const { return int32_t(float(m_lineHeight) * m_scaleY); }

    // Sets the glyph table and the line height (largest glyph height) from a list of records.
    void SetGlyphs(std::vector<FontGlyph*> glyphs);
    FontGlyph* GlyphAt(int32_t slot) const { return m_glyphs[size_t(slot)]; }

    std::string m_name;  // face name
    TexturePageEntry* m_pTPE = nullptr;
    std::vector<FontGlyph*> m_glyphs; // sorted by character
    std::vector<OwnedGlyph> m_ownedGlyphs;
    std::vector<uint8_t> m_fileData;
    float m_size = 12;
    int32_t m_ascenderOffset = 0;
    int32_t m_ascender = 0;
    int32_t m_antialias = 0;
    int32_t m_first = 32;
    int32_t m_last = 128;
    int32_t m_spriteIndex = -1;
    int32_t m_lineHeight = 0;
    int32_t m_textureIndex = -1;
    int32_t m_glyphCount = 0;
    float m_scaleX = 1;
    float m_scaleY = 1;
    float m_texelBias = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_valid = false;

    // The U+25AF box drawn for characters a font lacks.
    static constexpr uint32_t kMissingGlyph = 0x25AF;

private:
    FontGlyph* Search(uint32_t ch) const;
};
