// Drawing and measuring one line of code points in a font.
#include "draw/Font_Class.h"

#include "core/Colour.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Texture_Table.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <cmath>

namespace {

// In degrees. A smaller angle of either sign counts as upright and takes the path that needs no
// sine or cosine.
constexpr float kUnrotated = 0.001f;
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

} // namespace

// Finds the texture that holds the glyphs and the point their coordinates count from. With a page
// entry the glyphs lie inside a larger texture, so the entry's x and y are kept for GlyphUVs to
// add; without one the font has its own texture and the origin is 0, 0. On false, page.texture is
// not set and the callers draw nothing.
bool CFontTQ::Page(GlyphPage& page) const
{
    const TextureEntry* texture = nullptr;
    page.x = page.y = 0;
    if (m_pTPE != nullptr) {
        texture = TextureGetUsedEntry(m_pTPE->tp);
        page.x = m_pTPE->x;
        page.y = m_pTPE->y;
    } else {
        texture = TextureGetUsedEntry(m_textureIndex);
    }
    if (texture == nullptr)
        return false;
    page.texture = texture->pTexture;
    page.texelWidth = texture->texelWidth;
    page.texelHeight = texture->texelHeight;
    return true;
}

void CFontTQ::GlyphUVs(const GlyphPage& page, const FontGlyph* g, float uv[4]) const
{
    const float b = m_texelBias;
    uv[0] = (page.x + g->x - 1 - b) * page.texelWidth;
    uv[1] = (page.y + g->y - 1 - b) * page.texelHeight;
    uv[2] = (page.x + g->x - 1 + g->w + 2 + b) * page.texelWidth;
    uv[3] = (page.y + g->y - 1 + g->h + 2 + b) * page.texelHeight;
}

// Calls place for each character that has a glyph, passing the unscaled kerning against the glyph
// before it. The pen belongs to the callback, which must add both the kerning and the shift
// itself. Kerning is kept with the right-hand glyph and looked up by the left-hand character.
template <typename Place>
void CFontTQ::EachGlyph(const uint32_t* text, Place place)
{
    const FontGlyph* previous = nullptr;
    for (; *text != 0; ++text) {
        FontGlyph* g = FindGlyph(*text);
        // A character without a glyph takes no room here and breaks the pair, so the next glyph is
        // not kerned across the gap.
        if (g == nullptr) {
            previous = nullptr;
            continue;
        }
        const int32_t kerning = previous != nullptr && g->kerningCount != 0 ? FindKerning(g, previous->ch) : 0;
        place(g, kerning);
        previous = g;
    }
}

// Places one upright glyph at the font's own scale, including the border that GlyphUVs samples. At
// scale 1 without bias, pen 100, offset 2 and w 8 give left 101 and right 111, ten pixels for ten
// texels. Corners run clockwise from the top left.
void CFontTQ::GlyphQuad(const GlyphPage& page, const FontGlyph* g, float pen, float y, const uint32_t* colours)
{
    const float sx = m_scaleX;
    const float sy = m_scaleY;
    const float b = m_texelBias;
    const float left = pen + float(g->offset) * sx - 1 - b;
    const float right = pen + float(g->offset) * sx - 1 + b + float(g->w + 2) * sx;
    const float top = y - 1 - b;
    const float bottom = y - 1 + b + float(g->h + 2) * sy;
    const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
    float uv[4];
    GlyphUVs(page, g, uv);
    DrawTexturedQuad(page.texture, corners, uv[0], uv[1], uv[2], uv[3], colours);
}

// Draws one sprite frame per glyph. In a sprite font the glyph's w is the frame number, as
// FromSprite stores it, not a width. A space draws nothing but still moves the pen by its shift.
void CFontTQ::DrawSpriteLine(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t colour,
                             float alpha, float spacing)
{
    CSprite* sprite = Sprite_Data(m_spriteIndex);
    if (sprite == nullptr)
        return;
    float pen = x + float(sprite->xOrigin) * sx;
    const float top = y + float(sprite->yOrigin) * sy;
    for (; *text != 0; ++text) {
        if (const FontGlyph* g = FindGlyph(*text); g != nullptr) {
            if (g->ch != ' ')
                sprite->Draw(float(g->w), pen + float(g->offset) * sx, top, sx, sy, angle, colour, alpha);
            pen += float(g->shift) * sx;
        }
        // Spacing is added even after a character without a glyph, as DrawLine does.
        pen += spacing;
    }
}

void CFontTQ::Draw(float x, float y, const uint32_t* text, uint32_t colour, float alpha)
{
    DrawLine(x, y - float(m_ascenderOffset) * m_scaleY, text, colour, alpha, 0, 0);
}

// Moves the line down by the part of the line height that the ascender does not fill: line height
// 20, ascender 16, ascender offset 0 and scale 1 put it 4 pixels lower.
void CFontTQ::DrawSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing,
                         float extraPerSpace)
{
    DrawLine(x, y + float(m_lineHeight - m_ascender - m_ascenderOffset) * m_scaleY, text, colour, alpha, spacing,
             extraPerSpace);
}

// Expects y already corrected for the ascender offset; Draw and DrawSpaced each do that in their
// own way.
void CFontTQ::DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing,
                       float extraPerSpace)
{
    if (m_spriteIndex >= 0) {
        DrawSpriteLine(x, y, text, m_scaleX, m_scaleY, 0, colour, alpha, spacing);
        return;
    }
    GlyphPage page;
    if (!Page(page))
        return;
    const uint32_t* colours = GetCornerColours(colour, alpha);
    float pen = x;
    const FontGlyph* previous = nullptr;
    for (; *text != 0; ++text) {
        // Only spaces get the extra, which is how a line can be stretched to a width: an extra of
        // 3 with four spaces makes it 12 pixels longer.
        const float extra = *text == ' ' ? extraPerSpace : 0;
        const FontGlyph* g = FindGlyph(*text);
        // Unlike in EachGlyph, the pen still moves by the spacing here, though the kerning pair is
        // broken just the same.
        if (g == nullptr) {
            previous = nullptr;
            pen += spacing + extra;
            continue;
        }
        // Kerning moves the pen before the quad is placed, so it shifts this glyph and everything
        // after it.
        if (previous != nullptr && g->kerningCount != 0)
            pen += float(FindKerning(g, previous->ch)) * m_scaleX;
        GlyphQuad(page, g, pen, y, colours);
        pen += float(g->shift) * m_scaleX + spacing + extra;
        previous = g;
    }
}

// Here sx and sy stand in place of the font's own scale and are not multiplied by it; a caller
// that wants both has to pass the product.
void CFontTQ::DrawTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t colour,
                              float alpha)
{
    const float b = m_texelBias;
    if (m_spriteIndex >= 0) {
        DrawSpriteLineTransformed(x, y, text, sx, sy, angle, colour, alpha);
        return;
    }
    GlyphPage page;
    if (!Page(page))
        return;
    const uint32_t* colours = GetCornerColours(colour, alpha);
    if (std::fabs(angle) < kUnrotated) {
        // Done inside this branch because the sprite routine applies the ascender offset itself
        // and the rotated path has to turn it with the text.
        y -= float(m_ascenderOffset) * sy;
        float pen = x;
        EachGlyph(text, [&](const FontGlyph* g, int32_t kerning) {
            pen += float(kerning) * sx;
            // The border is scaled with the glyph: at sx 2, pen 100, offset 0, w 8 and no bias,
            // left is 98 and right is 118, twenty pixels for ten texels.
            const float left = pen + float(g->offset - 1) * sx - b;
            const float right = left + 2 * b + float(g->w + 2) * sx;
            const float top = y - sy - b;
            const float bottom = top + 2 * b + float(g->h + 2) * sy;
            const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
            float uv[4];
            GlyphUVs(page, g, uv);
            DrawTexturedQuad(page.texture, corners, uv[0], uv[1], uv[2], uv[3], colours);
            pen += float(g->shift) * sx;
        });
        return;
    }
    const float theta = angle * kDegreesToRadians;
    // With y growing downwards, the text runs along (c, -s) and its lines descend along (s, c). At
    // 90 degrees s is 1 and c is 0, so the text climbs the screen and the glyphs' undersides face
    // right.
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    // The ascender offset is taken back along the turned downward axis, so the text pivots about
    // x, y.
    float px = x - float(m_ascenderOffset) * sy * s;
    float py = y - float(m_ascenderOffset) * sy * c;
    EachGlyph(text, [&](const FontGlyph* g, int32_t kerning) {
        px += float(kerning) * sx * c;
        py -= float(kerning) * sx * s;
        const float x0 = px + float(g->offset) * sx * c - 1;
        const float y0 = py - float(g->offset) * sx * s + 1;
        // wx, wy runs along the glyph's top edge and hx, hy down its side. The corners are sums of
        // the two in the same order as the upright quad, so the same texture coordinates fit.
        const float wx = float(g->w + 2) * sx * c;
        const float wy = -float(g->w + 2) * sx * s;
        const float hx = float(g->h + 2) * sy * s;
        const float hy = float(g->h + 2) * sy * c;
        float corners[8] = {x0, y0, x0 + wx, y0 + wy, x0 + wx + hx, y0 + wy + hy, x0 + hx, y0 + hy};
        if (b != 0) {
            for (int i = 0; i < 4; ++i)
                corners[i] -= b;
            for (int i = 4; i < 8; ++i)
                corners[i] += b;
        }
        float uv[4];
        GlyphUVs(page, g, uv);
        DrawTexturedQuad(page.texture, corners, uv[0], uv[1], uv[2], uv[3], colours);
        px += float(g->shift) * sx * c;
        py -= float(g->shift) * sx * s;
    });
}

void CFontTQ::DrawSpriteLineTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                        uint32_t colour, float alpha)
{
    if (std::fabs(angle) < kUnrotated) {
        DrawSpriteLine(x, y - float(m_ascenderOffset) * sy, text, sx, sy, angle, colour, alpha, 0);
        return;
    }
    CSprite* sprite = Sprite_Data(m_spriteIndex);
    if (sprite == nullptr)
        return;
    const float theta = angle * kDegreesToRadians;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    x -= float(m_ascenderOffset) * sy * s;
    y -= float(m_ascenderOffset) * sy * c;
    const float xo = float(sprite->xOrigin);
    const float yo = float(sprite->yOrigin);
    float px = x + (xo * c + yo * s) * sx;
    float py = y + (yo * c - xo * s) * sx;
    // The kerning is ignored: FromSprite gives its glyphs no kerning pairs.
    EachGlyph(text, [&](const FontGlyph* g, int32_t) {
        if (g->ch != ' ')
            sprite->Draw(float(g->w), px + float(g->offset) * sx * c, py - float(g->offset) * sx * s, sx, sy, angle,
                         colour, alpha);
        px += float(g->shift) * sx * c;
        py -= float(g->shift) * sx * s;
    });
}

// Passing false for rotated fixes the axes at exactly 1 and 0 without going through sine and
// cosine.
void CFontTQ::DrawColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha)
{
    DrawTransformedColourAt(x, y, text, m_scaleX, m_scaleY, 0, false, c1, c2, c3, c4, alpha);
}

void CFontTQ::DrawTransformedColour(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t c1,
                                    uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    DrawTransformedColourAt(x, y, text, sx, sy, angle, true, c1, c2, c3, c4, alpha);
}

// Spreads four corner colours over the whole line: c1 top left, c2 top right, c3 bottom right, c4
// bottom left. Each glyph gets the blend for its own left and right edges, so neighbours meet in
// the same colour.
void CFontTQ::DrawTransformedColourAt(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                      bool rotated, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    // A sprite font whose sprite is gone must stop here, since a null sprite below means a texture
    // font.
    CSprite* sprite = m_spriteIndex >= 0 ? Sprite_Data(m_spriteIndex) : nullptr;
    if (m_spriteIndex >= 0 && sprite == nullptr)
        return;
    const float width = float(TextWidth(text, 0));
    const float theta = angle * kDegreesToRadians;
    const float s = rotated ? std::sin(theta) : 0.0f;
    const float c = rotated ? std::cos(theta) : 1.0f;
    float px = x - float(m_ascenderOffset) * sy * s;
    float py = y - float(m_ascenderOffset) * sy * c;
    float advance = 0;
    EachGlyph(text, [&](const FontGlyph* g, int32_t kerning) {
        px += float(kerning) * sx * c;
        py -= float(kerning) * sx * s;
        // Measured at the font's own scale, as TextWidth does, so the blend does not depend on sx.
        // Two glyphs of shift 10 at scale 1 give a width of 20: the first blends from 0 to 0.5,
        // the second from 0.5 to 1.
        const float step = float(g->shift) * m_scaleX;
        const uint32_t tl = Colour_Merge(c1 & 0xFFFFFF, c2 & 0xFFFFFF, advance / width);
        const uint32_t tr = Colour_Merge(c1 & 0xFFFFFF, c2 & 0xFFFFFF, (advance + step) / width);
        const uint32_t br = Colour_Merge(c4 & 0xFFFFFF, c3 & 0xFFFFFF, (advance + step) / width);
        const uint32_t bl = Colour_Merge(c4 & 0xFFFFFF, c3 & 0xFFFFFF, advance / width);
        if (sprite != nullptr) {
            // The whole frame, its top-left at the glyph's place; the sprite's origin plays no part.
            if (g->ch != ' ')
                sprite->DrawGeneral(g->w, 0, 0, float(sprite->width), float(sprite->height),
                                    px + float(g->offset) * sx * c, py - float(g->offset) * sx * s, sx, sy,
                                    rotated ? angle : 0, tl, tr, br, bl, alpha);
        } else if (rotated) {
            // The glyph rectangle grown by a pixel, its corner a pixel back along both axes.
            const float gx = px + float(g->offset - 1) * sx * c - sx * s;
            const float gy = py - float(g->offset - 1) * sx * s - sx * c;
            // DrawGlyphPart takes radians, while the sprite call above is given the angle as it
            // came.
            DrawGlyphPart(g, gx, gy, sx, sy, theta, tl, tr, br, bl, alpha);
        } else {
            DrawGlyphPart(g, px + float(g->offset) - 1, py - 1, sx, sy, 0, tl, tr, br, bl, alpha);
        }
        advance += step;
        px += float(g->shift) * sx * c;
        py -= float(g->shift) * sx * s;
    });
}

// Chooses between the page entry and the font's own texture as Page does, and takes the same
// one-pixel border around the glyph.
void CFontTQ::DrawGlyphPart(const FontGlyph* g, float x, float y, float sx, float sy, float radians, uint32_t tl,
                            uint32_t tr, uint32_t br, uint32_t bl, float alpha)
{
    if (m_pTPE == nullptr)
        TextureDrawGeneral(m_textureIndex, g->x - 1, g->y - 1, g->w + 2, g->h + 2, x, y, 1, 1, radians, tl, tr, br, bl,
                           alpha);
    else
        TPE_DrawGeneral(m_pTPE, g->x - 1, g->y - 1, g->w + 2, g->h + 2, x, y, sx, sy, radians, tl, tr, br, bl, alpha);
}

// Drops the fraction after each addition, so the result can fall short of the drawn width: two
// shifts of 5 at scale 1.5 give 7, then 14, not 15. Spacing goes between characters and not after
// the last. Kerning is not counted.
int32_t CFontTQ::TextWidth(const uint32_t* text, float spacing)
{
    int32_t total = 0;
    for (const uint32_t* p = text; *p != 0; ++p) {
        total = int32_t(float(total) + float(GlyphShift(*p)) * m_scaleX);
        if (p[1] != 0)
            total = int32_t(float(total) + spacing);
    }
    return total;
}

// Measures at most n characters, stopping early at the terminator, and keeps the fractions that
// TextWidth drops.
float CFontTQ::TextWidthN(const uint32_t* text, int32_t n, float spacing)
{
    float total = 0;
    for (int32_t i = 0; i < n && text[i] != 0; ++i) {
        if (i > 0)
            total += spacing;
        total += float(GlyphShift(text[i])) * m_scaleX;
    }
    return total;
}
