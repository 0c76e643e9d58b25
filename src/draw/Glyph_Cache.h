#pragma once
// The texture a font file's glyphs are rendered into on first use: a grid of equal cells, refilled
// in the order they were filled when every cell is taken.
#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

struct FontGlyph;
struct GR_Texture;

struct GlyphCell
{
    GlyphCell* next = nullptr; // towards the least recently filled end
    GlyphCell* prev = nullptr;
    FontGlyph* glyph = nullptr;
    int32_t x = 0, y = 0;
    int32_t lastUse = -1; // the drawn-frame count at the glyph's last lookup
};

// 26.6 fixed point to whole pixels, rounding up.
inline int32_t FT_RoundUp(FT_Pos v)
{
    return int32_t((v + 63) >> 6);
}

class GlyphCache
{
public:
    GlyphCache() = default;
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // Makes the size × size texture (a side too small for one cell grows to hold one) and its
    // cells; the cache owns the face from here on. Answers the texture index, -1 on failure.
    int32_t Init(int32_t size, FT_Face face, int32_t maxCells);
    // Renders the glyph into the cell filled longest ago, flushing the batch first when that
    // cell was drawn from in this frame.
    GlyphCell* Place(FontGlyph* glyph, int32_t frame, bool antialiased);
    void ReleaseTexture();

    FT_Face Face() const { return m_face; }
    int32_t TextureIndex() const { return m_textureIndex; }
    int32_t TextureSide() const { return m_textureWidth; }
    int32_t CellCount() const { return m_cellCount; }

private:
    void ClearCell(const GlyphCell& cell, uint8_t* pixels);
    void CopyBitmap(const GlyphCell& cell, uint8_t* pixels, int32_t gap);

    GlyphCell* m_mostRecent = nullptr;
    GlyphCell* m_leastRecent = nullptr;
    int32_t m_textureIndex = -1;
    FT_Face m_face = nullptr;
    int32_t m_cellCount = 0;
    int32_t m_cellWidth = 0, m_cellHeight = 0;
    int32_t m_textureWidth = 0, m_textureHeight = 0;
    int32_t m_paddingX = 2, m_paddingY = 2;
    std::vector<GlyphCell> m_cells;
};
