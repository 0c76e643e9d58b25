#pragma once
// A font: its glyph records, the page they are drawn from and the metrics text layout reads.
// Glyphs of fonts read from the game data stay inside the loaded image; fonts made at run time
// own theirs.
#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Texture_Table.h"

struct ChunkReader;
struct GR_Texture;
class GlyphCache;
struct GlyphCell;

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
    CFontTQ();
    virtual ~CFontTQ();
    CFontTQ(const CFontTQ&) = delete;
    CFontTQ& operator=(const CFontTQ&) = delete;

    // Frees what the font owns and restores the defaults.
    void Clear();
    // A font of a font file; invalid (m_valid false) when the file cannot be found or read.
    static CFontTQ* FromFile(const char* name, float size, bool bold, bool italic, int32_t first, int32_t last);
    // A font of a sprite's frames, one per character of the UTF-8 text; invalid when the sprite
    // is missing or has no frame page entries.
    static CFontTQ* FromSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation);
    // Frees the glyph cache texture of a font-file font.
    void ReleaseTexture();
    // Reads one FONT entry at a file offset; false (reported through the chunk) when it is damaged.
    bool LoadFromChunk(const ChunkReader& chunk, uint32_t entry, int bytecodeVersion);

    // The glyph for a character, else the U+25AF box, else null. A font-file glyph without a cell
    // is rendered into the glyph cache first.
    FontGlyph* FindGlyph(uint32_t ch);
    int32_t GlyphShift(uint32_t ch);
    // The kerning amount of `glyph` drawn after `previous`, 0 without a pair.
    static int32_t FindKerning(const FontGlyph* glyph, uint32_t previous);

    // The page entry's address when the font has one, else its texture index.
    intptr_t GetPageEntry() const;
    int32_t TextHeight() const { return int32_t(float(m_lineHeight) * m_scaleY); }

    // Line operations: text is a line of code points ended by 0; y is the top of the line.
    void Draw(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void DrawColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    float alpha);
    // Scales are the whole scales (the font's own included); the angle is in degrees.
    void DrawTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t colour,
                         float alpha);
    void DrawTransformedColour(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t c1,
                               uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    // One line of a laid-out block: each character advances by its shift plus `spacing`, each
    // space also by `extraPerSpace` (not in sprite fonts); the line's top is y plus the room above
    // the ascender.
    void DrawSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing,
                    float extraPerSpace);
    // Advances times the x scale, truncated after each step; kerning is not counted.
    int32_t TextWidth(const uint32_t* text, float spacing);
    float TextWidthN(const uint32_t* text, int32_t n, float spacing);

    // A zeroed glyph record with room for `pairs` kerning pairs, owned by the font.
    FontGlyph* AddOwnedGlyph(size_t pairs)
    {
        m_ownedGlyphs.emplace_back(pairs);
        return m_ownedGlyphs.back().Get();
    }

    // Sets the glyph table and the line height (largest glyph height) from a list of records.
    void SetGlyphs(std::vector<FontGlyph*> glyphs);
    FontGlyph* GlyphAt(int32_t slot) const { return m_glyphs[size_t(slot)]; }

    std::string m_name;  // face name
    TexturePageEntry* m_pTPE = nullptr;
    TexturePageEntry m_ownedTPE{}; // the page entry of the built-in fonts
    std::vector<FontGlyph*> m_glyphs; // sorted by character
    std::vector<OwnedGlyph> m_ownedGlyphs;
    std::vector<uint8_t> m_fileData;
    std::unique_ptr<GlyphCache> m_pCache;
    std::vector<GlyphCell*> m_cells; // per glyph table slot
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
    struct GlyphPage
    {
        GR_Texture* texture;
        float x, y;
        float texelWidth, texelHeight;
    };

    int32_t Search(uint32_t ch) const; // slot, or -1
    int32_t BinarySearch(uint32_t ch) const;
    // The slot of each character below 128, as the binary search finds it: text is mostly these.
    std::array<int16_t, 128> m_lowSlots;
    FontGlyph* Cached(int32_t slot);
    bool OpenFile();
    bool Page(GlyphPage& page) const;
    void GlyphUVs(const GlyphPage& page, const FontGlyph* g, float uv[4]) const;
    // The quad of a glyph at the pen, in the font's own scales.
    void GlyphQuad(const GlyphPage& page, const FontGlyph* g, float pen, float y, const uint32_t* colours);
    // The page rectangle of a glyph grown by a pixel, with corner colours.
    void DrawGlyphPart(const FontGlyph* g, float x, float y, float sx, float sy, float radians, uint32_t tl,
                       uint32_t tr, uint32_t br, uint32_t bl, float alpha);
    // The line's glyphs from y, each advancing by its shift plus `spacing` (and a space by
    // `extraPerSpace` too, except in sprite fonts).
    void DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing,
                  float extraPerSpace);
    // Sprite fonts: each glyph but a space is its frame drawn through the sprite's origin.
    void DrawSpriteLine(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t colour,
                        float alpha, float spacing);
    void DrawSpriteLineTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                   uint32_t colour, float alpha);
    // Calls place(glyph, kerning) for each code point that has a glyph.
    template <typename Place>
    void EachGlyph(const uint32_t* text, Place place);
    void DrawTransformedColourAt(float x, float y, const uint32_t* text, float sx, float sy, float angle, bool rotated,
                                 uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
};
