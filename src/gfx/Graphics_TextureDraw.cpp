/*
 * Draws images as textured quads, either a whole texture chosen by index or a page entry, which is
 * a trimmed image stored on a shared page. The usual path looks up the texture and returns false
 * if there is none, packs colour and alpha, works out four corners on screen, turns pixel
 * positions into texture coordinates with the texel sizes, and writes two triangles through
 * WriteQuad. Returning true does not promise visible output, as a part trimmed to nothing also
 * counts as success. GetCornerColours answers with shared arrays, so its result must be used
 * before the next call.
 */
#include "gfx/Graphics_TextureDraw.h"

#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Graphics_Hooks.h"
#include "vm/RuntimeError.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "core/Game_Data_Reader.h"

#include <algorithm>
#include <cmath>

namespace {

// Angles are in radians. Below the threshold corners are placed without rotation; the general
// drawers use the finer limit.
constexpr float kRotateThreshold = 0.001f;
constexpr float kGeneralRotateThreshold = 0.0001f;
// Tiles finer than a pixel add nothing; past this many per row or column the tiler stops.
constexpr int kMaxTilesPerLine = 16384;

// Overwritten by each GetCornerColours call for a colour other than white; white has its own
// array, kept between calls.
uint32_t g_CornerColours[4];
uint32_t g_WhiteCorners[4];
// Starts outside the usual 0..1 range so that the first white request at an ordinary alpha fills
// the array.
float g_WhiteAlpha = -1.0f;
bool g_WhiteIds = false;

struct Point
{
    float x, y;
};

// Clears both marker bits before setting them, so a channel changes by at most 1. Opaque white
// becomes 0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE and 0xFFFFFFFF.
void MarkCorners(uint32_t* colours)
{
    // Ids 0..3: bit 0 of red carries the low bit, bit 0 of blue the high bit.
    for (uint32_t id = 0; id < 4; ++id)
        colours[id] = (colours[id] & ~0x00010001u) | (id & 1u) | ((id >> 1) << 16);
}

// Rounds where AlphaByte truncates: 0.5 gives 128 here and 127 there. Swapping one for the other
// changes the drawn alpha.
uint32_t RoundedAlphaByte(float alpha)
{
    return static_cast<uint32_t>(std::lround(std::clamp(alpha * 255.0f, 0.0f, 255.0f)));
}

// Positions a corner (X, Y), already scaled and relative to (cx, cy).
Point Turn(float cx, float cy, float X, float Y, float sine, float cosine, bool rotate)
{
    if (!rotate)
        return {cx + X, cy + Y};
    // With y growing downwards, a positive angle turns anticlockwise on screen: at a quarter turn,
    // (1, 0) lands at (cx, cy - 1).
    return {cx + X * cosine + Y * sine, cy - X * sine + Y * cosine};
}

// Six vertices make one quad from two separate triangles; the tiler asks for several quads at
// once.
GR_Vertex24* Quad(GR_Texture* texture, int count = 6)
{
    return static_cast<GR_Vertex24*>(AllocVerts(PRIM_TRIANGLELIST, texture, 24, count));
}

void Put(GR_Vertex24& v, Point p, float u, float tv, uint32_t colour)
{
    v = GR_Vertex24{u, tv, colour, p.x, p.y, g_CurrentDepth};
}

// The start and size are unscaled pixels within the stored image; x and y are the screen position
// where that remainder begins.
struct PartRect
{
    float startX, startY, width, height, x, y;
};

// Trims a part of the untrimmed frame to the stored image; false when nothing is left.
bool TrimPart(const TexturePageEntry& e, float left, float top, float width, float height, float x, float y, float xscale,
              float yscale, float sine, float cosine, PartRect& out)
{
    float startX = 0.0f;
    float startY = 0.0f;
    // The part begins in the trimmed margin, so the margin is cut off and the position moves on by
    // the same amount. With xoffset 10, left 4, width 20 and no rotation, d is 6: width becomes 14
    // and x moves by 6 · xscale.
    if (e.xoffset > left) {
        const float d = e.xoffset - left;
        width -= d;
        x += d * cosine * xscale;
        y -= d * sine * yscale;
    } else {
        // The part begins inside the stored image, so the position stays and reading starts
        // further in.
        startX = left - e.xoffset;
    }
    if (e.yoffset > top) {
        const float d = e.yoffset - top;
        height -= d;
        x += d * sine * xscale;
        y += d * cosine * yscale;
    } else {
        startY = top - e.yoffset;
    }
    // Cuts off what runs past the far edge: with startX 0, a width of 14 against a cropWidth of 12
    // becomes 12.
    if (startX + width > e.cropWidth)
        width = e.cropWidth - startX;
    if (startY + height > e.cropHeight)
        height = e.cropHeight - startY;
    out = PartRect{startX, startY, width, height, x, y};
    return width > 0.0f && height > 0.0f;
}

// The corners TL, TR, BR, BL of the box from (left, top) to (right, bottom) relative to (x, y),
// turned about (x, y) when the angle reaches the threshold.
void BoxCorners(float x, float y, float left, float top, float right, float bottom, float angle, float threshold, Point out[4])
{
    const bool rotate = std::fabs(angle) >= threshold;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    out[0] = Turn(x, y, left, top, s, c, rotate);
    out[1] = Turn(x, y, right, top, s, c, rotate);
    out[2] = Turn(x, y, right, bottom, s, c, rotate);
    out[3] = Turn(x, y, left, bottom, s, c, rotate);
}

// The pivot is the rectangle's own top left corner, so rotation leaves that corner in place.
void RectCorners(float x, float y, float w, float h, float angle, float threshold, Point out[4])
{
    BoxCorners(x, y, 0.0f, 0.0f, w, h, angle, threshold, out);
}

// Takes corners and colours in the order top left, top right, bottom right, bottom left. Corners 2
// and 0 are written twice because the triangles share that diagonal.
void WriteQuad(GR_Texture* texture, const Point p[4], float uL, float vT, float uR, float vB, const uint32_t colours[4])
{
    GR_Vertex24* v = Quad(texture);
    Put(v[0], p[0], uL, vT, colours[0]);
    Put(v[1], p[1], uR, vT, colours[1]);
    Put(v[2], p[2], uR, vB, colours[2]);
    Put(v[3], p[2], uR, vB, colours[2]);
    Put(v[4], p[3], uL, vB, colours[3]);
    Put(v[5], p[0], uL, vT, colours[0]);
}

// One alpha applies to the four corners, and the colours' own top bytes are discarded.
void GeneralColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha, bool cornerIds, uint32_t out[4])
{
    const uint32_t a = RoundedAlphaByte(alpha) << 24;
    out[0] = (c1 & 0xFFFFFFu) | a;
    out[1] = (c2 & 0xFFFFFFu) | a;
    out[2] = (c3 & 0xFFFFFFu) | a;
    out[3] = (c4 & 0xFFFFFFu) | a;
    if (cornerIds)
        MarkCorners(out);
}

} // namespace

// Gives the four corners one colour, plus corner ids while those are enabled. The returned array
// is shared, so a caller that needs it later has to copy it.
const uint32_t* GetCornerColours(uint32_t colour, float alpha)
{
    const uint32_t value = (colour & 0xFFFFFFu) | (AlphaByte(alpha) << 24);
    if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
        // Refills the white array when the alpha moves by more than 0.0001 or the id switch
        // changes. Without the second test, switching ids on or off would keep returning the old
        // marks.
        if (std::fabs(alpha - g_WhiteAlpha) > 0.0001f || g_WhiteIds != g_CornerIdsEnabled) {
            g_WhiteAlpha = alpha;
            g_WhiteIds = g_CornerIdsEnabled;
            std::fill(g_WhiteCorners, g_WhiteCorners + 4, value);
            if (g_CornerIdsEnabled)
                MarkCorners(g_WhiteCorners);
        }
        return g_WhiteCorners;
    }
    std::fill(g_CornerColours, g_CornerColours + 4, value);
    if (g_CornerIdsEnabled)
        MarkCorners(g_CornerColours);
    return g_CornerColours;
}

// The corners are four x, y pairs in WriteQuad's order, and the texture coordinates are already
// fractions of the texture.
void DrawTexturedQuad(GR_Texture* texture, const float corners[8], float uL, float vT, float uR, float vB, const uint32_t colours[4])
{
    const Point p[4] = {{corners[0], corners[1]}, {corners[2], corners[3]}, {corners[4], corners[5]}, {corners[6], corners[7]}};
    WriteQuad(texture, p, uL, vT, uR, vB, colours);
}

// The origin is measured in the untrimmed frame, hence the subtraction from the entry's offset.
// With xoffset 4, originX 16, xscale 2 and cropWidth 20, the box runs from -24 to 16 relative to
// x.
bool TPE_Draw(TexturePageEntry* entry, float originX, float originY, float x, float y, float xscale, float yscale, float angle,
              uint32_t colour, float alpha)
{
    const TextureEntry* texture = entry != nullptr ? TextureGetUsedEntry(entry->tp) : nullptr;
    if (texture == nullptr)
        return false;
    const uint32_t* colours = GetCornerColours(colour, alpha);
    // The change is written into the entry itself, so later draws also see a size of 1.
    if (entry->cropWidth == 0)
        entry->cropWidth = 1;
    if (entry->cropHeight == 0)
        entry->cropHeight = 1;
    const float left = (entry->xoffset - originX) * xscale;
    const float top = (entry->yoffset - originY) * yscale;
    const float right = left + entry->cropWidth * xscale;
    const float bottom = top + entry->cropHeight * yscale;
    Point p[4];
    BoxCorners(x, y, left, top, right, bottom, angle, kRotateThreshold, p);
    // The screen size came from the crop size, but the page area comes from w and h; where they
    // differ the image is stretched to fit.
    const float uL = entry->x * texture->texelWidth;
    const float vT = entry->y * texture->texelHeight;
    const float uR = (entry->x + entry->w) * texture->texelWidth;
    const float vB = (entry->y + entry->h) * texture->texelHeight;
    WriteQuad(texture->pTexture, p, uL, vT, uR, vB, colours);
    return true;
}

// Draws the whole texture about the origin. The colour is packed directly, so corner ids are not
// applied here.
bool TextureDraw(int index, float originX, float originY, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha)
{
    TextureEntry* texture = TextureGetUsedEntry(index);
    if (texture == nullptr)
        return false;
    // A texture with no size is recorded in the table as 8 by 8, with a texel size of 1/8 to
    // match, so its coordinates still run from 0 to 1.
    if (texture->width == 0 || texture->height == 0) {
        texture->width = texture->height = 8;
        texture->texelWidth = texture->texelHeight = 0.125f;
    }
    const uint32_t value = (colour & 0xFFFFFFu) | (AlphaByte(alpha) << 24);
    const uint32_t colours[4] = {value, value, value, value};
    const float left = -originX * xscale;
    const float top = -originY * yscale;
    const float right = left + texture->width * xscale;
    const float bottom = top + texture->height * yscale;
    Point p[4];
    BoxCorners(x, y, left, top, right, bottom, angle, kRotateThreshold, p);
    WriteQuad(texture->pTexture, p, 0.0f, 0.0f, texture->width * texture->texelWidth, texture->height * texture->texelHeight,
              colours);
    return true;
}

// Trims the part to the stored image first, so the coordinates below stay within the entry's area
// of the page.
bool TPE_DrawPart(const TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const TextureEntry* texture = entry != nullptr ? TextureGetUsedEntry(entry->tp) : nullptr;
    if (texture == nullptr)
        return false;
    const uint32_t* colours = GetCornerColours(colour, alpha);
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    PartRect part;
    // The part lay wholly in the trimmed margin; there is nothing to draw, but the call still
    // counts as handled.
    if (!TrimPart(*entry, left, top, width, height, x, y, xscale, yscale, s, c, part))
        return true;
    Point p[4];
    RectCorners(part.x, part.y, part.width * xscale, part.height * yscale, angle, kRotateThreshold, p);
    // Converts crop pixels into page pixels when the two sizes differ. With w 32 and cropWidth 64
    // the factor is 0.5, so a part starting at 10 and 20 wide reads page pixels 5 to 15 from the
    // entry's x.
    const float sx = entry->cropWidth != 0 ? static_cast<float>(entry->w) / entry->cropWidth : 1.0f;
    const float sy = entry->cropHeight != 0 ? static_cast<float>(entry->h) / entry->cropHeight : 1.0f;
    const float uL = (entry->x + sx * part.startX) * texture->texelWidth;
    const float uR = (entry->x + sx * part.startX + sx * part.width) * texture->texelWidth;
    const float vT = (entry->y + sy * part.startY) * texture->texelHeight;
    const float vB = (entry->y + sy * part.startY + sy * part.height) * texture->texelHeight;
    // Vertex order TL, TR, BL, TR, BR, BL, coloured from the answer's TL, TR, BR, BR, BL, TL.
    GR_Vertex24* v = Quad(texture->pTexture);
    // The four colours differ solely in their id bits, so this order makes a difference only while
    // corner ids are enabled.
    Put(v[0], p[0], uL, vT, colours[0]);
    Put(v[1], p[1], uR, vT, colours[1]);
    Put(v[2], p[3], uL, vB, colours[2]);
    Put(v[3], p[1], uR, vT, colours[2]);
    Put(v[4], p[2], uR, vB, colours[3]);
    Put(v[5], p[3], uL, vB, colours[0]);
    return true;
}

// Goes through the general drawer with four equal colours, and so gets its rounded alpha and finer
// rotation threshold, and no corner ids.
bool TextureDrawPart(int index, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha)
{
    const uint32_t value = colour & 0xFFFFFFu;
    return TextureDrawGeneral(index, left, top, width, height, x, y, xscale, yscale, angle, value, value, value, value, alpha);
}

// Trims as TPE_DrawPart does, but takes a colour for each corner, rounds the alpha and turns at
// smaller angles. Page pixels are counted one for one with the part, without the w / cropWidth
// factor.
bool TPE_DrawGeneral(const TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    const TextureEntry* texture = entry != nullptr ? TextureGetUsedEntry(entry->tp) : nullptr;
    if (texture == nullptr)
        return false;
    uint32_t colours[4];
    GeneralColours(c1, c2, c3, c4, alpha, g_CornerIdsEnabled, colours);
    PartRect part;
    if (!TrimPart(*entry, left, top, width, height, x, y, xscale, yscale, std::sin(angle), std::cos(angle), part))
        return true;
    Point p[4];
    RectCorners(part.x, part.y, part.width * xscale, part.height * yscale, angle, kGeneralRotateThreshold, p);
    const float uL = (entry->x + part.startX) * texture->texelWidth;
    const float uR = (entry->x + part.startX + part.width) * texture->texelWidth;
    const float vT = (entry->y + part.startY) * texture->texelHeight;
    const float vB = (entry->y + part.startY + part.height) * texture->texelHeight;
    WriteQuad(texture->pTexture, p, uL, vT, uR, vB, colours);
    return true;
}

// A plain texture has no trimmed margin, so the rectangle is used as given. A part reaching past
// the texture gives coordinates beyond its edge.
bool TextureDrawGeneral(int index, float left, float top, float width, float height, float x, float y, float xscale,
                        float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    const TextureEntry* texture = TextureGetUsedEntry(index);
    if (texture == nullptr)
        return false;
    uint32_t colours[4];
    GeneralColours(c1, c2, c3, c4, alpha, false, colours);
    Point p[4];
    RectCorners(x, y, width * xscale, height * yscale, angle, kGeneralRotateThreshold, p);
    WriteQuad(texture->pTexture, p, left * texture->texelWidth, top * texture->texelHeight,
              (left + width) * texture->texelWidth, (top + height) * texture->texelHeight, colours);
    return true;
}

// Stretches the whole stored image over four screen corners, given in the order top left, top
// right, bottom right, bottom left. The entry's offset and crop size play no part.
bool TPE_DrawPos(const TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha)
{
    const TextureEntry* texture = entry != nullptr ? TextureGetUsedEntry(entry->tp) : nullptr;
    if (texture == nullptr)
        return false;
    const Point p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    WriteQuad(texture->pTexture, p, entry->x * texture->texelWidth, entry->y * texture->texelHeight,
              (entry->x + entry->w) * texture->texelWidth, (entry->y + entry->h) * texture->texelHeight,
              GetCornerColours(colour, alpha));
    return true;
}

// Draws at scale 1 without rotation, in white at the current draw alpha. Adding the entry's offset
// puts the trimmed image back where it sat in its untrimmed frame.
bool TPE_DrawSimple(TexturePageEntry* entry, float x, float y)
{
    const TextureEntry* texture = entry != nullptr ? TextureGetUsedEntry(entry->tp) : nullptr;
    if (texture == nullptr)
        return false;
    if (entry->cropWidth == 0)
        entry->cropWidth = 1;
    if (entry->cropHeight == 0)
        entry->cropHeight = 1;
    Point p[4];
    RectCorners(x + entry->xoffset, y + entry->yoffset, entry->cropWidth, entry->cropHeight, 0.0f, kRotateThreshold, p);
    WriteQuad(texture->pTexture, p, entry->x * texture->texelWidth, entry->y * texture->texelHeight,
              (entry->x + entry->w) * texture->texelWidth, (entry->y + entry->h) * texture->texelHeight,
              GetCornerColours(0xFFFFFF, GetDrawAlpha()));
    return true;
}

bool TextureDrawSimple(int index, float x, float y)
{
    const TextureEntry* texture = TextureGetUsedEntry(index);
    if (texture == nullptr)
        return false;
    Point p[4];
    RectCorners(x, y, texture->width, texture->height, 0.0f, kRotateThreshold, p);
    // g_DrawAlpha is already a byte, so it is shifted into place without a conversion.
    const uint32_t value = 0xFFFFFFu | (g_DrawAlpha << 24);
    const uint32_t colours[4] = {value, value, value, value};
    WriteQuad(texture->pTexture, p, 0.0f, 0.0f, texture->width * texture->texelWidth, texture->height * texture->texelHeight,
              colours);
    return true;
}

// Repeats the image across the visible bounds. The four unnamed area arguments are ignored, and
// the origin is used just when the work passes to TPE_Draw.
bool TPE_DrawTiled(TexturePageEntry* entry, float originX, float originY, float x, float y, float xscale, float yscale,
                   uint8_t htile, uint8_t vtile, float, float, float, float, uint32_t colour, float alpha)
{
    // Also turns away negative scales, so mirrored tiling is not drawn.
    if (entry == nullptr || xscale < 0.0001f || yscale < 0.0001f)
        return false;
    const TextureEntry* texture = TextureGetUsedEntry(entry->tp);
    if (texture == nullptr)
        return false;
    if ((!htile && !vtile) || (g_IsVersion2Data && g_GraphicsHooks.activeCameraTransforms()))
        return TPE_Draw(entry, originX, originY, x, y, xscale, yscale, 0.0f, colour, alpha);
    // The spacing is the untrimmed frame size, so the margins around the trimmed image remain
    // between tiles.
    const float W = entry->boundingWidth * xscale;
    const float H = entry->boundingHeight * yscale;
    if (!(W > 0.0f) || !(H > 0.0f))
        return true;
    const GR_Bounds& b = g_VisibleBounds;
    // Counts the tiles needed for the span and adds two, because the first may start almost two
    // pitches before the edge. A span of 640 at pitch 64 gives floor(703 / 64) + 2 = 12. The clamp
    // comes before the cast so that a huge count cannot overflow the int.
    auto lineCount = [](float span, float pitch) {
        const double count = std::floor((static_cast<double>(span) + pitch - 1.0) / pitch) + 2.0;
        return static_cast<int>(std::clamp(count, 1.0, static_cast<double>(kMaxTilesPerLine)));
    };
    const int columns = htile ? lineCount(b.right - b.left, W) : 1;
    const int rows = vtile ? lineCount(b.bottom - b.top, H) : 1;
    // Moves the start back by whole tiles to a point at or before the visible edge. With x 100,
    // edge 0 and pitch 64 it is 36 - 64 = -28, and 12 tiles then reach 740. fmod keeps the sign,
    // so x = -10 starts at -74.
    const float startX = htile ? std::fmod(x - b.left, W) + b.left - W : x;
    const float startY = vtile ? std::fmod(y - b.top, H) + b.top - H : y;

    const uint32_t* answer = GetCornerColours(colour, alpha);
    // Vertices BL, TL, TR, TR, BR, BL take the answer's TL, TR, BR, BR, BL, TL.
    const uint32_t vertexColours[6] = {answer[0], answer[1], answer[2], answer[2], answer[3], answer[0]};
    const float uL = entry->x * texture->texelWidth;
    const float vT = entry->y * texture->texelHeight;
    const float uR = (entry->x + entry->w) * texture->texelWidth;
    const float vB = (entry->y + entry->h) * texture->texelHeight;
    const float tileW = entry->cropWidth * xscale;
    const float tileH = entry->cropHeight * yscale;

    // Counted in vertices, six per tile, and lowered as tiles are written so that the last request
    // asks for just what is left.
    int64_t remaining = static_cast<int64_t>(rows) * columns * 6;
    GR_Vertex24* chunk = nullptr;
    int64_t left = 0;
    for (int row = 0; row < rows; ++row) {
        const float top = startY + row * H + entry->yoffset * yscale;
        for (int column = 0; column < columns; ++column) {
            if (left == 0) {
                // Splits the work into batches of at most GetMaxBatchVerts, cut to a multiple of 6
                // so that no tile straddles two allocations. A limit of 1000 gives 996 vertices,
                // or 166 tiles.
                int64_t count = std::min<int64_t>(remaining, GetMaxBatchVerts());
                if (count > 6)
                    count -= count % 6;
                chunk = Quad(texture->pTexture, static_cast<int>(count));
                left = count;
            }
            const float l = startX + column * W + entry->xoffset * xscale;
            const Point tl{l, top};
            const Point tr{l + tileW, top};
            const Point br{l + tileW, top + tileH};
            const Point bl{l, top + tileH};
            Put(chunk[0], bl, uL, vB, vertexColours[0]);
            Put(chunk[1], tl, uL, vT, vertexColours[1]);
            Put(chunk[2], tr, uR, vT, vertexColours[2]);
            Put(chunk[3], tr, uR, vT, vertexColours[3]);
            Put(chunk[4], br, uR, vB, vertexColours[4]);
            Put(chunk[5], bl, uL, vB, vertexColours[5]);
            chunk += 6;
            left -= 6;
            remaining -= 6;
        }
    }
    return true;
}

// Tiles over the given area in whole-pixel steps, while each tile keeps its full scaled size. A
// width of 10 at scale 1.25 steps by 12 but draws 12.5, so neighbours overlap by half a pixel.
bool TextureDrawTiled(int index, float originX, float originY, float x, float y, float xscale, float yscale, uint8_t htile,
                      uint8_t vtile, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                      float alpha)
{
    const TextureEntry* texture = TextureGetUsedEntry(index);
    if (texture == nullptr)
        return false;
    const double stepX = std::trunc(static_cast<double>(texture->width) * xscale);
    const double stepY = std::trunc(static_cast<double>(texture->height) * yscale);
    // The negated tests also refuse NaN, and a step below one pixel, which truncates to 0, would
    // never advance the loops.
    if (!(stepX > 0.0) || !(stepY > 0.0) || stepX > 2147483647.0 || stepY > 2147483647.0)
        return false;
    const int64_t A = static_cast<int64_t>(stepX);
    const int64_t C = static_cast<int64_t>(stepY);
    const uint32_t value = (colour & 0xFFFFFFu) | (RoundedAlphaByte(alpha) << 24);
    // Finds where the first tile goes on one axis. Position 100, step 64 and area start 200 give
    // 36, then -28, then a jump of two steps to 100, then one more to 164; that tile spans 164 to
    // 228 and covers the start.
    auto first = [](float position, int64_t step, float areaStart, bool tile) {
        const double rounded = std::nearbyint(static_cast<double>(position));
        // NaN and positions too large for exact whole numbers in a double fall back to 0, before
        // the integer cast.
        if (!(std::fabs(rounded) < 9.0e15))
            return static_cast<int64_t>(0);
        int64_t f = static_cast<int64_t>(rounded);
        if (!tile)
            return f;
        // The remainder keeps the sign of the position, so after the correction f lies above -step
        // and at most 0.
        f %= step;
        if (f >= 1)
            f -= step;
        const double target = static_cast<double>(areaStart);
        // Jumps close to the area in one calculation, leaving the loop below to finish instead of
        // walking there tile by tile.
        if (target > static_cast<double>(f + step) && target < 9.0e15)
            f += static_cast<int64_t>(std::floor((target - static_cast<double>(f + step)) / static_cast<double>(step))) * step;
        while (target > static_cast<double>(f + step))
            f += step;
        return f;
    };
    int64_t F = first(x, A, areaLeft, htile != 0);
    const int64_t S0 = first(y, C, areaTop, vtile != 0);
    const double areaRight = static_cast<double>(areaLeft) + areaWidth;
    const double areaBottom = static_cast<double>(areaTop) + areaHeight;
    if (!(static_cast<double>(F) < areaRight))
        return true;
    const float ox = originX * xscale;
    const float oy = originY * yscale;
    const float w = texture->width * xscale;
    const float h = texture->height * yscale;
    const float uR = texture->width * texture->texelWidth;
    const float vB = texture->height * texture->texelHeight;
    // The cap bounds the work when small steps meet a huge area.
    for (int columns = 0; static_cast<double>(F) < areaRight && columns < kMaxTilesPerLine; ++columns, F += A) {
        int64_t S = S0;
        for (int rows = 0; static_cast<double>(S) < areaBottom && rows < kMaxTilesPerLine; ++rows, S += C) {
            const float l = static_cast<float>(F) - ox;
            const float t = static_cast<float>(S) - oy;
            // Each tile is its own four-vertex fan, so batch limits need no handling here, unlike
            // in TPE_DrawTiled.
            GR_Vertex24* v = static_cast<GR_Vertex24*>(AllocVerts(PRIM_TRIANGLEFAN, texture->pTexture, 24, 4));
            Put(v[0], {l, t}, 0.0f, 0.0f, value);
            Put(v[1], {l + w, t}, uR, 0.0f, value);
            Put(v[2], {l + w, t + h}, uR, vB, value);
            Put(v[3], {l, t + h}, 0.0f, vB, value);
            // Without tiling on an axis the loop stops after one tile, which still had to start
            // before the area's far edge.
            if (!vtile)
                break;
        }
        if (!htile)
            break;
    }
    return true;
}
