/*
 * Turns points, lines, rectangles, curves and user-built primitives into coloured vertices,
 * written straight into memory obtained from AllocVerts at the current depth. The plain variants
 * supply the draw colour, while circles, ellipses and round rectangles end in shared shape
 * builders. Draw colour, draw alpha and the circle table are shared state read at the moment of
 * the call, so a later change leaves vertices already written as they are. User primitives go
 * through one global buffer: PrimitiveBegin clears it and picks the texture, the vertex calls
 * append, and PrimitiveEnd copies it to the batch, so the calls must come in that order.
 */
#include "gfx/Graphics_Primitive.h"

#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cmath>

// The top byte holds the alpha. Both setters below keep it equal to g_DrawAlpha, which is why
// shapes such as DrawCircle and DrawArrow can use this value without calling WithDrawAlpha.
uint32_t g_DrawColour = 0xFF000000u;
uint32_t g_DrawAlpha = 255;
// SetCirclePrecision keeps this a multiple of 4 from 4 to 64; the round rectangle's vertex count
// depends on that.
int32_t g_CirclePrecision = 24;
// Room for 64 segments plus a closing entry that repeats the starting angle, so loops can read
// entry i + 1 without wrapping.
float g_CircleCos[65];
float g_CircleSin[65];
bool g_CornerIdsEnabled = false;

namespace {

constexpr float kOffset = 1.0f; // g_PrimitiveOffset: added where each shape says

// The primitive being collected. A null entry means texture coordinates are taken as given; page
// sizes of 0 likewise switch the mapping off.
struct UserPrimitive
{
    GR_Vertex24 vertices[PRIMITIVE_MAX_VERTICES];
    int count;
    int kind;
    int textureIndex;
    TexturePageEntry* entry;
    int pageWidth, pageHeight;
};
UserPrimitive g_Primitive{};

// The tables hold the start-up precision from the first moment, so shapes drawn before start-up
// reaches InitPrimitives are not collapsed to their centre.
const bool g_TablesReady = (SetCirclePrecision(24), true);

// Replaces the colour's own top byte with the draw alpha: 0x00FF8040 at alpha 127 becomes
// 0x7FFF8040.
uint32_t WithDrawAlpha(uint32_t colour)
{
    return (colour & 0xFFFFFFu) | (g_DrawAlpha << 24);
}

// The 16 is the vertex size handed to AllocVerts and has to agree with GR_Vertex16. Callers fill
// the whole count they ask for.
GR_Vertex16* Verts16(int type, int count)
{
    return static_cast<GR_Vertex16*>(AllocVerts(type, PrimitiveTexture(), 16, count));
}

GR_Vertex24* Verts24(int type, int count)
{
    return static_cast<GR_Vertex24*>(AllocVerts(type, PrimitiveTexture(), 24, count));
}

void Put(GR_Vertex16& v, float x, float y, uint32_t colour)
{
    v = GR_Vertex16{x, y, g_CurrentDepth, colour};
}

// This layout stores texture coordinates first, then colour, then position, so the braces follow
// another order than the parameters.
void Put(GR_Vertex24& v, float x, float y, uint32_t colour, float u = 0.0f, float tv = 0.0f)
{
    v = GR_Vertex24{u, tv, colour, x, y, g_CurrentDepth};
}

bool IsWhole(float value)
{
    return std::floor(value) == value;
}

// Fits an ellipse into the box; the box corners may come in either order because the radii use
// absolute differences. Outline means exactly 1, and other values fill. At precision 24 the
// outline takes 25 strip vertices and the fill 72, three for each segment.
void DrawEllipseShape(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, uint8_t outline)
{
    const float rx = std::fabs(x1 - x2) / 2.0f;
    const float ry = std::fabs(y1 - y2) / 2.0f;
    // A box from 10 to 30 gives radius 10 and, with the offset, centre 21.
    const float cx = (x1 + x2) / 2.0f + kOffset;
    const float cy = (y1 + y2) / 2.0f + kOffset;
    const int p = g_CirclePrecision;
    if (outline == 1) {
        GR_Vertex16* v = Verts16(PRIM_LINESTRIP, p + 1);
        for (int i = 0; i <= p; ++i)
            Put(v[i], cx + rx * g_CircleCos[i], cy + ry * g_CircleSin[i], edge);
        return;
    }
    GR_Vertex16* v = Verts16(PRIM_TRIANGLELIST, 3 * p);
    for (int i = 0; i < p; ++i) {
        Put(v[3 * i], cx, cy, centre);
        Put(v[3 * i + 1], cx + rx * g_CircleCos[i], cy + ry * g_CircleSin[i], edge);
        Put(v[3 * i + 2], cx + rx * g_CircleCos[i + 1], cy + ry * g_CircleSin[i + 1], edge);
    }
}

// Builds the outline from four quarter arcs joined by the straight sides. The p + 6 vertices are
// the centre, 4 · (q + 1) arc points and one closing point: at precision 24, q is 6 and 1 + 28 + 1
// = 30. A precision that is not a multiple of 4 would break this count.
void DrawRoundRectShape(float left, float top, float right, float bottom, float cw, float ch, uint32_t centre, uint32_t edge,
                        uint8_t outline)
{
    const float w = std::fabs(right - left);
    const float h = std::fabs(bottom - top);
    // Corner sizes are full widths, halved further down. At width 100 and corner 20 the arc
    // centres lie 40 from the middle with radius 10; a corner as wide as the shape brings them
    // together in the middle.
    cw = std::min(w, cw);
    ch = std::min(h, ch);
    const float cx = (left + right) / 2.0f + kOffset;
    const float cy = (top + bottom) / 2.0f + kOffset;
    const float ax = w / 2.0f - cw / 2.0f;
    const float ay = h / 2.0f - ch / 2.0f;
    const int p = g_CirclePrecision;
    const int q = p / 4;
    GR_Vertex24* v = Verts24(outline == 1 ? PRIM_LINESTRIP : PRIM_TRIANGLEFAN, p + 6);
    Put(v[0], cx, cy, centre);
    // Arc centres follow the table's angles, starting at the corner with the larger x and y, where
    // cosine and sine are both positive.
    const float arcX[4] = {cx + ax, cx - ax, cx - ax, cx + ax};
    const float arcY[4] = {cy + ay, cy + ay, cy - ay, cy - ay};
    int n = 1;
    // Neighbouring arcs both use the table entry where they meet, but about different centres; the
    // step between those two points is the straight side.
    for (int arc = 0; arc < 4; ++arc)
        for (int i = arc * q; i <= (arc + 1) * q; ++i)
            Put(v[n++], arcX[arc] + cw / 2.0f * g_CircleCos[i], arcY[arc] + ch / 2.0f * g_CircleSin[i], edge);
    // Closes the loop at the first arc point. A line strip has no use for the centre, so vertex 0
    // is then overwritten with that same point, giving a first segment of no length.
    v[n] = v[1];
    if (outline == 1)
        v[0] = v[1];
}

// Vertices past PRIMITIVE_MAX_VERTICES are dropped without an error.
void AddUserVertex(float x, float y, float u, float v, uint32_t colour)
{
    if (g_Primitive.count >= PRIMITIVE_MAX_VERTICES)
        return;
    Put(g_Primitive.vertices[g_Primitive.count++], x, y, colour, u, v);
}

// Converts coordinates that run from 0 to 1 across the entry into fractions of its whole page.
// With x 64, cropWidth 32 and a page 256 wide, u = 0.5 becomes (16 + 64) / 256 = 0.3125.
void MapPageCoordinates(float& u, float& v)
{
    const TexturePageEntry* e = g_Primitive.entry;
    if (e == nullptr || g_Primitive.pageWidth <= 0 || g_Primitive.pageHeight <= 0)
        return;
    u = (static_cast<float>(e->cropWidth) * u + static_cast<float>(e->x)) / static_cast<float>(g_Primitive.pageWidth);
    v = (static_cast<float>(e->cropHeight) * v + static_cast<float>(e->y)) / static_cast<float>(g_Primitive.pageHeight);
}

} // namespace

GR_Texture* PrimitiveTexture()
{
    return g_pWhiteTextureEntry != nullptr ? g_pWhiteTextureEntry->pTexture : nullptr;
}

void InitPrimitives()
{
    SetCirclePrecision(24);
}

void Circle_InitTable()
{
    InitPrimitives();
}

void SetDrawColour(uint32_t colour)
{
    g_DrawColour = WithDrawAlpha(colour);
}

uint32_t GetDrawColour()
{
    return g_DrawColour;
}

uint32_t AlphaByte(float alpha)
{
    const float scaled = alpha * 255.0f;
    // Written as a negation so that NaN also gives 0.
    if (!(scaled > 0.0f))
        return 0;
    // Tested before the cast, since converting a float too large for the integer type is
    // undefined.
    if (scaled >= 256.0f)
        return 255;
    return std::min(static_cast<uint32_t>(scaled), 255u);
}

// The alpha has to be stored first, because WithDrawAlpha reads it to refresh the colour's top
// byte.
void SetDrawAlpha(float alpha)
{
    g_DrawAlpha = AlphaByte(std::clamp(alpha, 0.0f, 1.0f));
    g_DrawColour = WithDrawAlpha(g_DrawColour);
}

// Returns the stored byte as a fraction, not the value that was set: 0.5 is kept as 127 and comes
// back as about 0.498.
float GetDrawAlpha()
{
    return static_cast<float>(g_DrawAlpha) / 255.0f;
}

// Channels wrap instead of clamping, so 256 becomes 0 and -1 becomes 255. The alpha byte stays 0;
// (255, 128, 0) gives 0x000080FF.
uint32_t MakeColour(int red, int green, int blue)
{
    return (static_cast<uint32_t>(blue) & 0xFF) << 16 | (static_cast<uint32_t>(green) & 0xFF) << 8 | (static_cast<uint32_t>(red) & 0xFF);
}

uint32_t MakeColourAlpha(uint32_t colour, float alpha)
{
    return (colour & 0xFFFFFFu) | (AlphaByte(alpha) << 24);
}

// Limits the count to 4..64 and rounds it down to a multiple of 4, so 30 becomes 28. Entries above
// the new count keep old values, so readers must stop at g_CirclePrecision.
void SetCirclePrecision(int count)
{
    if (count < 4)
        count = 4;
    else if (count > 64)
        count = 64;
    else
        count &= ~3;
    g_CirclePrecision = count;
    for (int i = 0; i <= count; ++i) {
        const double angle = 2.0 * M_PI * i / count;
        g_CircleCos[i] = static_cast<float>(std::cos(angle));
        g_CircleSin[i] = static_cast<float>(std::sin(angle));
    }
}

int GetCirclePrecision()
{
    return g_CirclePrecision;
}

void DrawClearAlpha(uint32_t colour, float alpha)
{
    DrawClear(MakeColourAlpha(colour, std::clamp(alpha, 0.0f, 1.0f)));
}

void DrawPoint(float x, float y)
{
    DrawPointColour(x, y, g_DrawColour);
}

void DrawPointColour(float x, float y, uint32_t colour)
{
    Put(*Verts16(PRIM_POINTLIST, 1), x + kOffset, y + kOffset, WithDrawAlpha(colour));
}

void DrawLine(float x1, float y1, float x2, float y2)
{
    DrawLineColour(x1, y1, x2, y2, g_DrawColour, g_DrawColour);
}

void DrawLineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2)
{
    GR_Vertex16* v = Verts16(PRIM_LINELIST, 2);
    Put(v[0], x1 + kOffset, y1 + kOffset, WithDrawAlpha(colour1));
    Put(v[1], x2 + kOffset, y2 + kOffset, WithDrawAlpha(colour2));
}

void DrawLineWidth(float x1, float y1, float x2, float y2, float width)
{
    DrawLineWidthColour(x1, y1, x2, y2, width, g_DrawColour, g_DrawColour);
}

// Widens the line into a four-cornered fan by moving both ends half the width at right angles.
// From (0, 0) to (10, 0) at width 4, ox is 0 and oy is 2, giving corners (1, 3), (11, 3), (11, -1)
// and (1, -1).
void DrawLineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2)
{
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A line without length has no direction, and the divisions below would be by zero.
    if (length == 0.0f)
        return;
    const float h = width / 2.0f;
    const float ox = (y2 - y1) * h / length;
    const float oy = (x2 - x1) * h / length;
    const uint32_t c1 = WithDrawAlpha(colour1);
    const uint32_t c2 = WithDrawAlpha(colour2);
    GR_Vertex16* v = Verts16(PRIM_TRIANGLEFAN, 4);
    Put(v[0], x1 + kOffset - ox, y1 + kOffset + oy, c1);
    Put(v[1], x2 + kOffset - ox, y2 + kOffset + oy, c2);
    Put(v[2], x2 + kOffset + ox, y2 + kOffset - oy, c2);
    Put(v[3], x1 + kOffset + ox, y1 + kOffset - oy, c1);
}

// Draws the shaft and then a head no longer than the shaft, with a half-width of a third of its
// length. From (0, 0) to (10, 0) at size 6 the head is (5, 3), (11, 1), (5, -1).
void DrawArrow(float x1, float y1, float x2, float y2, float size)
{
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (length == 0.0f)
        return;
    const float s = std::min(length, size);
    const float lx = (x2 - x1) * s / length;
    const float ly = (y2 - y1) * s / length;
    DrawLine(x1, y1, x2, y2);
    GR_Vertex24* v = Verts24(PRIM_TRIANGLELIST, 3);
    Put(v[0], x2 - lx - ly / 3.0f + kOffset, y2 - ly + lx / 3.0f + kOffset, g_DrawColour);
    Put(v[1], x2 + kOffset, y2 + kOffset, g_DrawColour);
    Put(v[2], x2 - lx + ly / 3.0f + kOffset, y2 - ly - lx / 3.0f + kOffset, g_DrawColour);
}

void DrawRectangle(float x1, float y1, float x2, float y2, uint8_t outline)
{
    DrawRectangleColour(x1, y1, x2, y2, g_DrawColour, g_DrawColour, g_DrawColour, g_DrawColour, outline);
}

// Colours run top left, top right, bottom right, bottom left of the sorted box, so swapping the
// input corners does not move them.
void DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint8_t outline)
{
    // Added to the second corner before sorting, so that the far pixel is covered: 10 to 20
    // becomes 10 to 21, then 21.01 by the nudge that keeps a whole-numbered far edge off the pixel
    // boundary.
    x2 += kOffset;
    y2 += kOffset;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (IsWhole(x2))
        x2 += 0.01f;
    if (IsWhole(y2))
        y2 += 0.01f;
    const uint32_t colours[4] = {WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), WithDrawAlpha(c4)};
    const float xs[4] = {x1, x2, x2, x1};
    const float ys[4] = {y1, y1, y2, y2};
    // The fifth vertex repeats the first: it closes the strip, and in the fan adds a triangle of
    // no area.
    GR_Vertex24* v = Verts24(outline == 1 ? PRIM_LINESTRIP : PRIM_TRIANGLEFAN, 5);
    for (int i = 0; i < 5; ++i)
        Put(v[i], xs[i % 4], ys[i % 4], colours[i % 4]);
    if (outline == 1) {
        // Line strips leave out their end pixels; the corners are drawn as points.
        GR_Vertex16* p = Verts16(PRIM_POINTLIST, 4);
        for (int i = 0; i < 4; ++i)
            Put(p[i], xs[i], ys[i], colours[i]);
    }
}

void DrawRoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint8_t outline)
{
    DrawRoundRectColour(x1, y1, x2, y2, cornerWidth, cornerHeight, g_DrawColour, g_DrawColour, outline);
}

// Sorts the corners before the nudge, unlike DrawRectangleColour; the shape builder then shifts
// the whole shape by the offset. A span of 10 to 20 ends up as 11 to 21.01.
void DrawRoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t centre,
                         uint32_t edge, uint8_t outline)
{
    const float left = std::min(x1, x2);
    float right = std::max(x1, x2);
    const float top = std::min(y1, y2);
    float bottom = std::max(y1, y2);
    if (IsWhole(right))
        right += 0.01f;
    if (IsWhole(bottom))
        bottom += 0.01f;
    DrawRoundRectShape(left, top, right, bottom, cornerWidth, cornerHeight, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, uint8_t outline)
{
    DrawTriangleColour(x1, y1, x2, y2, x3, y3, g_DrawColour, g_DrawColour, g_DrawColour, outline);
}

void DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint8_t outline)
{
    const float xs[3] = {x1 + kOffset, x2 + kOffset, x3 + kOffset};
    const float ys[3] = {y1 + kOffset, y2 + kOffset, y3 + kOffset};
    const uint32_t colours[3] = {WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3)};
    // The outline needs a fourth vertex to return to its first corner.
    const int count = outline == 1 ? 4 : 3;
    GR_Vertex24* v = Verts24(outline == 1 ? PRIM_LINESTRIP : PRIM_TRIANGLELIST, count);
    for (int i = 0; i < count; ++i)
        Put(v[i], xs[i % 3], ys[i % 3], colours[i % 3]);
}

void DrawCircle(float x, float y, float radius, uint8_t outline)
{
    DrawEllipseShape(x - radius, y - radius, x + radius, y + radius, g_DrawColour, g_DrawColour, outline);
}

void DrawCircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, uint8_t outline)
{
    DrawEllipseShape(x - radius, y - radius, x + radius, y + radius, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void DrawEllipse(float x1, float y1, float x2, float y2, uint8_t outline)
{
    DrawEllipseShape(x1, y1, x2, y2, g_DrawColour, g_DrawColour, outline);
}

void DrawEllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, uint8_t outline)
{
    DrawEllipseShape(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// Two triangles meeting along the diagonal form the bevel, and the face, inset by 2, is drawn last
// to cover their middle. An up value of 1 lights the top left half; other values light the bottom
// right.
void DrawButton(float x1, float y1, float x2, float y2, uint8_t up)
{
    const uint32_t light = 0xFFFFFF;
    const uint32_t dark = 0x808080;
    const uint32_t first = up == 1 ? light : dark;
    const uint32_t second = up == 1 ? dark : light;
    DrawTriangleColour(x1, y1, x2, y1, x1, y2, first, first, first, 0);
    DrawTriangleColour(x1, y2, x2, y1, x2, y2, second, second, second, 0);
    DrawRectangleColour(x1 + 2, y1 + 2, x2 - 2, y2 - 2, g_DrawColour, g_DrawColour, g_DrawColour, g_DrawColour, 0);
}

// Clamps before the integer cast. Blending 0 and 255 at 0.5 gives 127.5, which rounds to 128.
uint32_t HealthBarBlend(uint32_t a, uint32_t b, float t)
{
    const float inverse = 1.0f - t;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float pa = static_cast<float>((a >> shift) & 0xFF) * inverse;
        const float pb = static_cast<float>((b >> shift) & 0xFF) * t;
        const float sum = pa + pb;
        out |= (static_cast<uint32_t>(std::clamp(std::nearbyint(sum), 0.0f, 255.0f)) & 0xFF) << shift;
    }
    return out;
}

// Draws the background over the full box, then shrinks the box to the filled part. An amount of 75
// on a bar from 0 to 200 fills up to 150, coloured halfway between colour50 and colour100.
void DrawHealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t colour0, uint32_t colour50,
                   uint32_t colour100, int direction, uint8_t showBack, uint8_t showBorder)
{
    if (showBack) {
        DrawRectangleColour(x1, y1, x2, y2, back, back, back, back, 0);
        if (showBorder)
            DrawRectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, 1);
    }
    amount = std::clamp(amount, 0.0f, 100.0f);
    // Stops on an empty bar, and on NaN, which passes through the clamp.
    if (!(amount > 0.0f))
        return;
    const float part = amount / 100.0f;
    // Each case moves one edge: 1 fills from x2, 2 from y1, 3 from y2, and other values from x1.
    switch (direction) {
    case 1: x1 = x2 - part * (x2 - x1); break;
    case 2: y2 = y1 + part * (y2 - y1); break;
    case 3: y1 = y2 - part * (y2 - y1); break;
    default: x2 = x1 + part * (x2 - x1); break;
    }
    // Both halves of the gradient give colour50 at exactly 50, so the colour does not jump there.
    const uint32_t colour = amount > 50.0f ? HealthBarBlend(colour50, colour100, (amount - 50.0f) / 50.0f)
                                           : HealthBarBlend(colour0, colour50, amount / 50.0f);
    DrawRectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, 0);
    if (showBorder)
        DrawRectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, 1);
}

// Resets the state before looking at the texture, so a rejected value leaves an empty, untextured
// primitive. The kind is stored unchecked and judged in PrimitiveEnd.
void PrimitiveBegin(int kind, int64_t textureValue)
{
    g_Primitive.count = 0;
    g_Primitive.kind = kind;
    g_Primitive.entry = nullptr;
    g_Primitive.textureIndex = -1;
    g_Primitive.pageWidth = g_Primitive.pageHeight = 0;
    if (textureValue == -1)
        return;
    // A number in the index range that names no existing texture is not rejected here; it goes on
    // to be tried as a page entry.
    if (textureValue >= 0 && textureValue < TPE_SCRIPT_VALUE_BASE && TextureExists(static_cast<int>(textureValue))) {
        g_Primitive.textureIndex = static_cast<int>(textureValue);
        return;
    }
    TexturePageEntry* entry = TexturePageEntry_FromScriptValue(textureValue);
    if (entry == nullptr) {
        RuntimeError("Illegal texture supplied.");
        return;
    }
    g_Primitive.entry = entry;
    g_Primitive.textureIndex = entry->tp;
    // Without a loaded page the sizes stay 0, and MapPageCoordinates then leaves coordinates
    // alone.
    if (const GR_Texture* texture = TextureGet(entry->tp)) {
        g_Primitive.pageWidth = texture->width;
        g_Primitive.pageHeight = texture->height;
    }
}

void PrimitiveVertex(float x, float y)
{
    AddUserVertex(x, y, 0.0f, 0.0f, g_DrawColour);
}

// The given alpha takes the place of the draw alpha; the two are not multiplied.
void PrimitiveVertexColour(float x, float y, uint32_t colour, float alpha)
{
    AddUserVertex(x, y, 0.0f, 0.0f, MakeColourAlpha(colour, std::clamp(alpha, 0.0f, 1.0f)));
}

void PrimitiveVertexTexture(float x, float y, float u, float v)
{
    MapPageCoordinates(u, v);
    AddUserVertex(x, y, u, v, g_DrawColour);
}

void PrimitiveVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    MapPageCoordinates(u, v);
    AddUserVertex(x, y, u, v, MakeColourAlpha(colour, std::clamp(alpha, 0.0f, 1.0f)));
}

// Works out how many whole primitives the vertices make and draws nothing below one: two vertices
// in a fan give 0, three give 1. The buffer is not cleared here; PrimitiveBegin does that.
void PrimitiveEnd()
{
    const int n = g_Primitive.count;
    int primitives = 0;
    switch (g_Primitive.kind) {
    case PRIM_POINTLIST: primitives = n; break;
    case PRIM_LINELIST: primitives = n / 2; break;
    case PRIM_LINESTRIP: primitives = n - 1; break;
    case PRIM_TRIANGLELIST: primitives = n / 3; break;
    case PRIM_TRIANGLESTRIP:
    case PRIM_TRIANGLEFAN: primitives = n - 2; break;
    default: return;
    }
    if (primitives < 1)
        return;
    GR_Vertex24* v = static_cast<GR_Vertex24*>(AllocVerts(g_Primitive.kind, TextureGet(g_Primitive.textureIndex), 24, n));
    std::copy(g_Primitive.vertices, g_Primitive.vertices + n, v);
}
