// Tile maps and single tiles: quads written straight into the open batch when the tileset's image
// can be addressed on its texture, else drawn tile by tile through the background's part draw.
#include "room/Room_Draw.h"

#include "core/Little_Endian.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "room/Background.h"
#include "room/Layer.h"

#include <algorithm>
#include <cmath>

namespace {

// The low 19 bits hold the tile index, up to 524287, and index 0 means an empty cell. The three
// flags above it are independent and may be combined.
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
constexpr uint32_t TILE_MIRROR = 1u << 28;
constexpr uint32_t TILE_FLIP = 1u << 29;
constexpr uint32_t TILE_ROTATE = 1u << 30;

// A tileset without a tile size, columns, frames or frame table cannot place any tile.
bool HasTiles(const CBackground* t)
{
    // The drawing code divides by the tile size and column count and takes a remainder by the
    // frame count, so these checks must pass before any of it runs.
    return t->m_tileWidth > 0 && t->m_tileHeight > 0 && t->m_tileColumns > 0 && t->m_framesPerTile > 0 &&
           t->m_tileCount > 0 && t->m_pFrames != nullptr;
}

// The image tile at a flat index of the tile frame table; 0 (nothing) outside the table, which a
// frame out of range or a word from a larger tileset can reach.
uint32_t FrameTableEntry(const CBackground* t, int64_t entry)
{
    // The product is formed in 64 bits so that a large table cannot overflow the limit it is
    // checked against.
    const int64_t size = int64_t(t->m_tileCount) * int64_t(t->m_framesPerTile);
    if (entry < 0 || entry >= size)
        return 0;
    // Entries are four little-endian bytes each, so entry 5 starts at byte 20.
    return ReadU32LE(t->m_pFrames + 4 * size_t(entry));
}

// Float to int toward zero, kept inside a range where the cell arithmetic cannot overflow.
int32_t TruncClamped(float v)
{
    // Only NaN differs from itself; it has to be caught here because converting it to an integer
    // is undefined.
    if (!(v == v))
        return 0;
    // The limits are plus and minus 2^30, which leaves room for small additions in int32_t. 2.9
    // gives 2 and -2.9 gives -2.
    return int32_t(std::clamp(std::trunc(double(v)), -1073741824.0, 1073741824.0));
}

// Texture coordinates for the quad's corners as they lie on screen: top left, top right, bottom
// left, bottom right.
struct Corners
{
    float tlU, tlV, trU, trV, blU, blV, brU, brV;
};

// Mirror and flip swap the image's edges first, and the rotation then applies to the result; the
// other order would give a different picture. Rotation is a quarter turn clockwise: the screen's
// top left corner takes the image's bottom left, and the top right takes the image's top left.
Corners Orient(uint32_t word, float uL, float uR, float vT, float vB)
{
    float a = uL, b = uR, c = vT, d = vB;
    if (word & TILE_MIRROR)
        std::swap(a, b);
    if (word & TILE_FLIP)
        std::swap(c, d);
    if (word & TILE_ROTATE)
        return Corners{a, d, a, c, b, d, b, c};
    return Corners{a, c, b, c, a, d, b, d};
}

// Fills exactly six vertices, which the caller must have reserved. The image number runs row by
// row through the tileset: with 8 columns, image 10 is column 2, row 1.
void WriteTileQuad(GR_Vertex24* v, const TilesetTexture& tex, const CBackground* t, uint32_t image, uint32_t word,
                   float x0, float y0, float depth, uint32_t colour)
{
    const uint32_t columns = uint32_t(t->m_tileColumns);
    const float uL = float(image % columns) * tex.uStride + tex.uOffset;
    const float vT = float(image / columns) * tex.vStride + tex.vOffset;
    const Corners c = Orient(word, uL, uL + tex.uSize, vT, vT + tex.vSize);
    const float x1 = x0 + float(t->m_tileWidth), y1 = y0 + float(t->m_tileHeight);
    v[0] = GR_Vertex24{c.tlU, c.tlV, colour, x0, y0, depth};
    v[1] = GR_Vertex24{c.trU, c.trV, colour, x1, y0, depth};
    v[2] = GR_Vertex24{c.blU, c.blV, colour, x0, y1, depth};
    // The two triangles share the diagonal from bottom left to top right, so those corners are
    // written twice.
    v[3] = v[2];
    v[4] = v[1];
    v[5] = GR_Vertex24{c.brU, c.brV, colour, x1, y1, depth};
}

// One tile through the part draw, turned and mirrored about its cell.
void DrawTilePart(const TilesetTexture& tex, const CBackground* t, uint32_t image, uint32_t word, float cellX,
                  float cellY, uint32_t colour, float alpha)
{
    const uint32_t columns = uint32_t(t->m_tileColumns);
    const float tw = float(t->m_tileWidth), th = float(t->m_tileHeight);
    const float bx = float(t->m_tileBorderX), by = float(t->m_tileBorderY);
    const float xs = (word & TILE_MIRROR) ? -1.0f : 1.0f;
    const float ys = (word & TILE_FLIP) ? -1.0f : 1.0f;
    const bool rotate = (word & TILE_ROTATE) != 0;
    // Cells in the image are a tile plus a border on both sides, scaled to the stored size. With
    // tile width 32, border 2 and r 1, column 3 starts at 36 * 3 + 2 = 110.
    const float left = (tw + 2.0f * bx) * tex.r * float(image % columns) + bx * tex.r;
    const float top = (th + 2.0f * by) * tex.s * float(image / columns) + by * tex.s;
    // A negative scale draws backwards from the origin, so a mirrored tile starts at its right
    // edge: e is 0 for xs 1 and the full tile width for xs -1.
    const float e = tw / 2.0f - xs * tw / 2.0f;
    // The quarter turn swings the part to the left of its origin, so an unflipped tile is moved
    // right by its height to land in its cell. A flipped one needs no shift, and the mirror offset
    // moves to the y axis.
    const float offX = rotate ? th / 2.0f + ys * th / 2.0f : e;
    const float offY = rotate ? e : th / 2.0f - ys * th / 2.0f;
    // Dividing the scales by r and s undoes the page scaling: width 32 at r 0.5 reads 16 pixels
    // and draws them at scale 2, again 32 wide.
    t->DrawGeneral(left, top, tw * tex.r, th * tex.s, cellX + offX, cellY + offY, xs / tex.r, ys / tex.s,
                   rotate ? -90.0f : 0.0f, colour, colour, colour, colour, alpha);
}

} // namespace

// True means the tileset can be drawn, and batched tells how: set, the u and v fields address
// tiles directly; not set, only the texture and the r and s scales are filled, for DrawTilePart.
// The result is cleared first, so no old values remain.
bool GetTilesetTexture(const CBackground* tileset, TilesetTexture* out)
{
    *out = TilesetTexture{};
    const BackgroundImage image = tileset->GetTPE();
    const float tw = float(tileset->m_tileWidth), th = float(tileset->m_tileHeight);
    const float bx = float(tileset->m_tileBorderX), by = float(tileset->m_tileBorderY);
    if (image.entry == nullptr && TextureExists(image.texture)) {
        const float W = float(tileset->GetWidth()), H = float(tileset->GetHeight());
        if (!(W > 0.0f) || !(H > 0.0f))
            return false;
        out->texture = TextureGet(image.texture);
        out->uSize = tw / W;
        out->vSize = th / H;
        out->uOffset = bx / W;
        out->vOffset = by / H;
        // The step to the next tile covers the tile and its two borders. For tile 32, border 2 and
        // width 256 the size is 0.125, the offset 2/256 and the stride 36/256.
        out->uStride = 2.0f * bx / W + out->uSize;
        out->vStride = 2.0f * by / H + out->vSize;
        out->r = out->s = 1.0f;
        out->batched = true;
        return true;
    }
    const TexturePageEntry* e = image.entry;
    if (e == nullptr || !TextureExists(e->tp) || e->boundingWidth <= 0 || e->boundingHeight <= 0)
        return false;
    out->texture = TextureGet(e->tp);
    // These are stored page pixels per original pixel: an image 256 wide kept at 128 gives 0.5.
    out->r = float(e->w) / float(e->boundingWidth);
    out->s = float(e->h) / float(e->boundingHeight);
    // DrawTilePart divides by both scales, so a zero must stop here.
    if (!(out->r > 0.0f) || !(out->s > 0.0f))
        return false;
    // Even steps across the page hold only when the entry covers the full image. Where borders
    // were cropped away, the tiles go through the part draw instead.
    const bool untrimmed =
        e->xoffset == 0 && e->yoffset == 0 && e->cropWidth == e->boundingWidth && e->cropHeight == e->boundingHeight;
    if (!untrimmed)
        return true;
    const TextureEntry* page = TextureGetUsedEntry(e->tp);
    const float tu = page->texelWidth, tv = page->texelHeight;
    out->uSize = tw * tu * out->r;
    out->vSize = th * tv * out->s;
    // The entry's position on the page is already in page pixels, so only the border inside the
    // tileset is scaled by r.
    out->uOffset = float(e->x) * tu + bx * tu * out->r;
    out->vOffset = float(e->y) * tv + by * tv * out->s;
    out->uStride = 2.0f * bx * tu * out->r + out->uSize;
    out->vStride = 2.0f * by * tv * out->s + out->vSize;
    out->batched = true;
    return true;
}

void DrawTilemap(const GR_Bounds& bounds, CLayer* layer, CLayerTilemapElement* element, float x, float y, float depth)
{
    if (element == nullptr || !BackgroundExists(element->m_backgroundIndex))
        return;
    const CBackground* t = GetBackground(element->m_backgroundIndex);
    TilesetTexture tex;
    if (!HasTiles(t) || !GetTilesetTexture(t, &tex))
        return;
    const int32_t width = element->m_mapWidth, height = element->m_mapHeight;
    if (element->m_pTiles == nullptr || width <= 0 || height <= 0)
        return;
    float ox = x, oy = y;
    // With a layer, the origin comes from the element plus the layer's offset and the depth from
    // the current draw depth. The x, y and depth arguments count only when layer is null.
    if (layer != nullptr) {
        ox = element->m_x + layer->m_xoffset;
        oy = element->m_y + layer->m_yoffset;
        depth = g_CurrentDepth;
    }
    // A bit must be set in both masks to survive, so either can switch off flags or parts of the
    // index for the whole map.
    const uint32_t mask = element->m_tileMask & g_TilemapGlobalMask;
    const int64_t fpt = t->m_framesPerTile;
    const int64_t frame = TruncClamped(element->m_frame);
    const int32_t tw = t->m_tileWidth, th = t->m_tileHeight;
    const uint32_t* cells = element->m_pTiles;

    // This path visits the whole map, whatever the bounds; the culling below serves only the
    // batched path.
    if (!tex.batched) {
        for (int32_t row = 0; row < height; ++row)
            for (int32_t col = 0; col < width; ++col) {
                const uint32_t word = cells[size_t(row) * size_t(width) + size_t(col)] & mask;
                const uint32_t index = word & TILE_INDEX_MASK;
                if (index == 0)
                    continue;
                // The frame table lists the frames of one tile next to each other: index 3 with 4
                // frames per tile and frame 2 reads entry 14.
                const uint32_t image = FrameTableEntry(t, int64_t(index) * fpt + frame);
                if (image == 0)
                    continue;
                DrawTilePart(tex, t, image, word, ox + float(col) * float(tw), oy + float(row) * float(th), 0xFFFFFFFFu, 1.0f);
            }
        return;
    }

    // Each tile takes 6 vertices, so a limit of 1000 allows 166 tiles per request. The minimum of
    // 1 keeps a request from being empty.
    const int32_t maxTiles = std::max(1, GetMaxBatchVerts() / 6);
    const float xi = float(TruncClamped(ox)), yi = float(TruncClamped(oy));
    const int32_t firstCol = std::max(0, TruncClamped((bounds.left - xi) / float(tw)));
    // The end is exclusive, and the added tile width brings in the partly visible last column.
    // With xi 0, tile width 32 and bounds 100 to 200, columns 3 to 6 are drawn, covering 96 to
    // 224.
    const int32_t endCol = std::min(width, TruncClamped((bounds.right - xi + float(tw)) / float(tw)));
    const int32_t firstRow = std::max(0, TruncClamped((bounds.top - yi) / float(th)));
    const int32_t endRow = std::min(height, TruncClamped((bounds.bottom - yi + float(th)) / float(th)));
    if (firstRow >= endRow || firstCol >= endCol)
        return;
    // Counts the cells still to come, the current one included. It drops in the loop header, so
    // skipped cells are counted off too.
    int64_t toVisit = int64_t(endRow - firstRow) * int64_t(endCol - firstCol);
    GR_Vertex24* v = nullptr;
    int32_t left = 0;
    for (int32_t row = firstRow; row < endRow; ++row) {
        const uint32_t* line = cells + size_t(row) * size_t(width);
        const float py0 = oy + float(row) * float(th);
        for (int32_t col = firstCol; col < endCol; ++col, --toVisit) {
            const uint32_t word = line[col] & mask;
            const uint32_t index = word & TILE_INDEX_MASK;
            if (index == 0)
                continue;
            const uint32_t image = FrameTableEntry(t, int64_t(index) * fpt + frame);
            if (image == 0)
                continue;
            // Vertices are reserved only once a visible tile needs them, and never for more tiles
            // than there are cells left, so empty stretches cost no request.
            if (left == 0) {
                left = int32_t(std::min<int64_t>(maxTiles, toVisit));
                v = static_cast<GR_Vertex24*>(AllocVerts(PRIM_TRIANGLELIST, tex.texture, 24, 6 * left));
            }
            WriteTileQuad(v, tex, t, image, word, ox + float(col) * float(tw), py0, depth, 0xFFFFFFFFu);
            v += 6;
            --left;
        }
    }
    // Only the last request can be partly used, since a new one is made when the previous is full.
    // With 40 tiles reserved and 25 written, 90 vertices go back.
    if (left > 0)
        UnallocVerts(6 * left);
}

void DrawTile(const GR_Bounds& bounds, CBackground* tileset, uint32_t word, int32_t frame, float x, float y, float depth)
{
    (void)bounds; // single tiles are not culled
    if (tileset == nullptr || !HasTiles(tileset))
        return;
    const int64_t fpt = tileset->m_framesPerTile;
    // A frame past the last one wraps: frame 7 of 4 becomes 3. HasTiles has already ruled out a
    // zero divisor.
    const int64_t used = int64_t(frame) % fpt;
    TilesetTexture tex;
    if (!GetTilesetTexture(tileset, &tex))
        return;
    // Alpha moves into the top byte above the 24-bit colour, the form the vertices carry.
    const uint32_t colour = (g_DrawColour & 0xFFFFFFu) | (g_DrawAlpha << 24);
    if (!tex.batched)
        word &= g_TilemapGlobalMask;
    const uint32_t index = word & TILE_INDEX_MASK;
    if (index == 0)
        return;
    const uint32_t image = FrameTableEntry(tileset, int64_t(index) * fpt + used);
    if (image == 0)
        return;
    if (!tex.batched) {
        // The part draw takes colour and alpha apart, with alpha from 0 to 1, so 255 becomes 1.0.
        DrawTilePart(tex, tileset, image, word, x, y, g_DrawColour & 0xFFFFFFu, float(g_DrawAlpha) / 255.0f);
        return;
    }
    // Six vertices are reserved only after all the early returns, so each one is written and none
    // has to be given back.
    auto* v = static_cast<GR_Vertex24*>(AllocVerts(PRIM_TRIANGLELIST, tex.texture, 24, 6));
    WriteTileQuad(v, tex, tileset, image, word, x, y, depth, colour);
}
