/*
 * Renders glyphs of a FreeType face on demand into equal cells of one texture. Init comes first:
 * it derives the cell size from the face, creates and clears the texture and links the cells into
 * a list ordered by use. Place takes the cell at the least recent end, marks the glyph that had it
 * with x and y of -1, draws the new one into the texture's CPU copy and uploads that rectangle. A
 * glyph's position thus tells whether it currently has a cell.
 */
#include "draw/Glyph_Cache.h"

#include "draw/Font_Class.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"

#include <algorithm>
#include <cstring>

namespace {

// White with zero alpha, so a cleared pixel differs from a glyph pixel in alpha alone and
// filtering at the edges brings in no dark fringe.
constexpr uint32_t kClearPixel = 0x00FFFFFF;

GR_Texture* TextureOf(int32_t index)
{
    const TextureEntry* entry = TextureGetUsedEntry(index);
    return entry != nullptr ? entry->pTexture : nullptr;
}

// Turns one bitmap pixel into 0 to 255 alpha. Packed formats hold the leftmost pixel in the
// highest bits: mono column 10 is bit 5 of byte 1. Smaller ranges are stretched to the full one,
// so a 2-bit value of 2 gives 170 and a 4-bit value of 8 gives 136. Unknown formats come out
// transparent.
uint8_t AlphaOf(const FT_Bitmap& bitmap, const uint8_t* row, uint32_t column)
{
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        return (row[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V:
        return row[column];
    case FT_PIXEL_MODE_GRAY2:
        return uint8_t(((row[column >> 2] >> (6 - 2 * (column & 3))) & 3) * 255 / 3);
    case FT_PIXEL_MODE_GRAY4:
        return uint8_t(((row[column >> 1] >> (4 - 4 * (column & 1))) & 15) * 255 / 15);
    default:
        return 0;
    }
}

} // namespace

// The cache owns the face given to Init. ReleaseTexture writes to the glyphs still in cells, so
// those must be alive at this point.
GlyphCache::~GlyphCache()
{
    ReleaseTexture();
    if (m_face != nullptr)
        FT_Done_Face(m_face);
}

int32_t GlyphCache::Init(int32_t size, FT_Face face, int32_t maxCells)
{
    m_face = face;
    m_paddingX = m_paddingY = 2;
    m_cellWidth = FT_RoundUp(face->size->metrics.max_advance);
    m_cellHeight = FT_RoundUp(face->size->metrics.height * 9 / 8);
    // A side of font_texture_page_size (any number a script sets) must still hold one cell
    // inside its padding, or the first cell would be cleared and filled outside the texture.
    size = std::max(size, std::max(m_cellWidth, m_cellHeight) + 6);
    m_textureWidth = m_textureHeight = size;
    // Each cell takes two extra pixels as a gap. With 20-pixel cells the minimum size is 26, and
    // (26 - 4) / 22 leaves exactly one column.
    const int32_t columns = (size - 4) / (m_cellWidth + 2);
    const int32_t rows = (size - 4) / (m_cellHeight + 2);
    m_cellCount = std::max(1, std::min(columns * rows, maxCells));

    m_textureIndex = TextureCreate(size, size, false, 0, 0);
    GR_Texture* texture = TextureOf(m_textureIndex);
    if (texture == nullptr || texture->pCPUCopy == nullptr)
        return -1;
    // Rows of the pixel buffer are as wide as the texture the renderer made.
    m_textureWidth = texture->width;
    m_textureHeight = texture->height;
    auto* pixels = reinterpret_cast<uint32_t*>(texture->pCPUCopy);
    std::fill(pixels, pixels + size_t(m_textureWidth) * size_t(m_textureHeight), kClearPixel);
    UpdateTextureRect(texture, 0, 0, m_textureWidth, m_textureHeight);

    m_cells.assign(size_t(m_cellCount), GlyphCell{});
    int32_t x = 2;
    int32_t y = 2;
    for (int32_t i = 0; i < m_cellCount; ++i) {
        // Neighbours are linked by address, so m_cells must not be resized after this loop.
        GlyphCell& cell = m_cells[size_t(i)];
        cell.x = x;
        cell.y = y;
        cell.prev = i > 0 ? &m_cells[size_t(i) - 1] : nullptr;
        cell.next = i + 1 < m_cellCount ? &m_cells[size_t(i) + 1] : nullptr;
        x += m_cellWidth + 2;
        // Wraps when another cell would cross the right edge: at size 64 and width 18, cells start
        // at 2, 22 and 42, and 62 exceeds 46.
        if (x > size - m_cellWidth) {
            x = 2;
            y += m_cellHeight + 2;
        }
    }
    m_mostRecent = &m_cells.front();
    m_leastRecent = &m_cells.back();
    return m_textureIndex;
}

// Wipes the whole cell, not just the new glyph's area, since the previous glyph may have been
// larger. Rows and columns are clipped to the texture.
void GlyphCache::ClearCell(const GlyphCell& cell, uint8_t* pixels)
{
    auto* row = reinterpret_cast<uint32_t*>(pixels);
    for (int32_t r = 0; r < m_cellHeight && cell.y + r < m_textureHeight; ++r) {
        uint32_t* at = row + size_t(cell.y + r) * size_t(m_textureWidth) + size_t(cell.x);
        std::fill(at, at + std::min(m_cellWidth, m_textureWidth - cell.x), kClearPixel);
    }
}

// Copies the bitmap held in the face's glyph slot, so it must run before another glyph is loaded.
// Rows start gap pixels below the cell's top, and whatever exceeds the cell or texture is cut off.
void GlyphCache::CopyBitmap(const GlyphCell& cell, uint8_t* pixels, int32_t gap)
{
    const FT_Bitmap& bitmap = m_face->glyph->bitmap;
    const size_t pitch = size_t(m_textureWidth) * 4;
    const uint8_t* source = bitmap.buffer;
    if (source == nullptr)
        return;
    for (uint32_t r = 0; r < bitmap.rows; ++r, source += bitmap.pitch) {
        const int32_t y = int32_t(r) + gap;
        if (y >= m_cellHeight || cell.y + y >= m_textureHeight)
            break;
        uint8_t* out = pixels + size_t(cell.y + y) * pitch + size_t(cell.x) * 4;
        for (uint32_t c = 0; c < bitmap.width && int32_t(c) < m_cellWidth && cell.x + int32_t(c) < m_textureWidth; ++c) {
            out[4 * c] = out[4 * c + 1] = out[4 * c + 2] = 255;
            out[4 * c + 3] = AlphaOf(bitmap, source, c);
        }
    }
}

GlyphCell* GlyphCache::Place(FontGlyph* glyph, int32_t frame, bool antialiased)
{
    GR_Texture* texture = TextureOf(m_textureIndex);
    if (texture == nullptr || texture->pCPUCopy == nullptr || m_leastRecent == nullptr)
        return nullptr;
    GlyphCell* cell = m_leastRecent;
    // Moves the tail cell to the front. A single cell is both ends at once and has no prev, so
    // relinking is skipped.
    if (cell != m_mostRecent) {
        m_leastRecent = cell->prev;
        m_leastRecent->next = nullptr;
        cell->prev = nullptr;
        cell->next = m_mostRecent;
        m_mostRecent->prev = cell;
        m_mostRecent = cell;
    }
    if (cell->glyph != nullptr) {
        // Quads of this frame still read the cell.
        if (cell->lastUse == frame)
            FlushVerts();
        cell->glyph->x = cell->glyph->y = -1;
    }
    cell->glyph = glyph;
    glyph->x = int16_t(cell->x);
    glyph->y = int16_t(cell->y);
    ClearCell(*cell, texture->pCPUCopy);

    const FT_UInt index = FT_Get_Char_Index(m_face, glyph->ch);
    if (FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(m_face->glyph, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
        const FT_GlyphSlot slot = m_face->glyph;
        // Distance from the ascender line down to the bitmap's top, which puts glyphs on a common
        // baseline. An ascender of 20 pixels and a bearing of 14 give 6; a glyph rising above the
        // ascender gets 0.
        const int32_t gap = std::max(0, FT_RoundUp(m_face->size->metrics.ascender - slot->metrics.horiBearingY));
        glyph->w = int16_t(slot->bitmap.width);
        glyph->shift = int16_t(FT_RoundUp(slot->metrics.horiAdvance));
        glyph->offset = int16_t(FT_RoundUp(slot->metrics.horiBearingX));
        glyph->h = int16_t(int32_t(slot->bitmap.rows) + gap);
        CopyBitmap(*cell, texture->pCPUCopy, gap);
    }
    // Uploads the full cell even if rendering failed, so the old glyph's pixels disappear from the
    // texture too.
    UpdateTextureRect(texture, cell->x, cell->y, m_cellWidth, m_cellHeight);
    return cell;
}

// Resetting the index makes a second call skip the free, and the -1 positions stop glyphs from
// pointing into the freed texture.
void GlyphCache::ReleaseTexture()
{
    if (m_textureIndex >= 0)
        TextureFree(m_textureIndex);
    m_textureIndex = -1;
    for (GlyphCell& cell : m_cells)
        if (cell.glyph != nullptr)
            cell.glyph->x = cell.glyph->y = -1;
}
