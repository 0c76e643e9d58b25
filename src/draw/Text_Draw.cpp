/*
 * Draws and measures multi-line text through one shared sequence: select the font, split the text
 * into lines, replace a negative separation, then walk the lines. Two templates own that sequence,
 * one for upright text and one for scaled and rotated text, and the public draw calls hand them a
 * callback that makes the matching font call. The measuring functions repeat the first steps and
 * draw nothing. Selecting the font must come first, because the splitter measures with the active
 * font.
 */
#include "draw/Text_Draw.h"

#include "draw/Font_Class.h"
#include "draw/Text_Lines.h"
#include "draw/Text_State.h"
#include "gfx/Graphics_Primitive.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// Offset of a line for the horizontal alignment, in integer arithmetic. Left-aligned lines are
// not measured: measuring looks up every glyph a second time.
int32_t LineOffset(CFontTQ& font, const uint32_t* line)
{
    // Halving an integer width keeps the centring offset whole: a width of 25 gives -12, not
    // -12.5.
    switch (Text_GetHAlign()) {
    case 1:
        return -(font.TextWidth(line, 0) / 2);
    case 2:
        return -font.TextWidth(line, 0);
    default:
        return 0;
    }
}

// The scaled counterpart works in floats and keeps the half, so a width of 25 at scale 1 gives
// -12.5. The result is a distance along the text's own direction, which the caller still has to
// rotate.
float LineOffsetScaled(CFontTQ& font, const uint32_t* line, float xscale)
{
    switch (Text_GetHAlign()) {
    case 1:
        return -(xscale * float(font.TextWidth(line, 0)) * 0.5f);
    case 2:
        return -(xscale * float(font.TextWidth(line, 0)));
    default:
        return 0;
    }
}

// Runs the lines from the top-left, each `separation` below the last, after vertical alignment.
template <typename DrawLine>
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t width, DrawLine drawLine)
{
    // This also makes the font the active one, and TextSplitLines wraps by that font's advances.
    // Splitting first would measure with whatever font was selected before.
    CFontTQ* font = Text_SelectFont();
    if (font == nullptr)
        return;
    TStringList list;
    TextSplitLines(text, width, list);
    if (separation < 0)
        separation = font->TextHeight();
    // The block counts as one separation per line, including the last. Three lines at 15 make 45,
    // so the middle alignment moves up by 22 after integer division and the bottom alignment by
    // 45.
    const int32_t lines = list.Count();
    if (Text_GetVAlign() == 1)
        y -= float((separation * lines) / 2);
    else if (Text_GetVAlign() == 2)
        y -= float(separation * lines);
    for (const TStringLine& line : list.lines) {
        // An empty line is not drawn, but y still advances past it, so blank lines keep their
        // space.
        if (line.text[0] != 0)
            drawLine(*font, x + float(LineOffset(*font, line.text)), y, line.text);
        y += float(separation);
    }
}

template <typename DrawLine>
void DrawLinesTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle, DrawLine drawLine)
{
    CFontTQ* font = Text_SelectFont();
    if (font == nullptr)
        return;
    TStringList list;
    TextSplitLines(text, width, list);
    const float theta = angle * kDegreesToRadians;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    if (separation < 0)
        separation = font->TextHeight();
    // The step from one line to the next is turned with the text. A separation of 20 with yscale 2
    // at 90 degrees gives a step of 40 to the right and about 0 down, since the text itself then
    // runs up the screen.
    const float stepX = float(separation) * yscale * s;
    const float stepY = float(separation) * yscale * c;
    const float lines = float(list.Count());
    // Vertical alignment moves back along that same rotated step, by half the lines or all of
    // them, so the block turns about (x, y). Unlike the upright version, nothing is rounded here.
    if (Text_GetVAlign() == 1) {
        x -= lines * 0.5f * stepX;
        y -= lines * 0.5f * stepY;
    } else if (Text_GetVAlign() == 2) {
        x -= lines * stepX;
        y -= lines * stepY;
    }
    for (const TStringLine& line : list.lines) {
        if (line.text[0] != 0) {
            const float o = LineOffsetScaled(*font, line.text, xscale);
            drawLine(*font, x + o * c, y - o * s, line.text, xscale * font->m_scaleX, yscale * font->m_scaleY);
        }
        x += stepX;
        y += stepY;
    }
}

} // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width)
{
    const uint32_t colour = GetDrawColour();
    const float alpha = GetDrawAlpha();
    DrawLines(x, y, text, separation, width, [&](CFontTQ& font, float lx, float ly, const uint32_t* line) {
        font.Draw(lx, ly, line, colour, alpha);
    });
}

// Colours and alpha come from the arguments alone; the current draw colour and alpha are not read.
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha)
{
    DrawLines(x, y, text, separation, width, [&](CFontTQ& font, float lx, float ly, const uint32_t* line) {
        font.DrawColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

// The template places only each line's origin, using radians internally. The font call receives
// the angle as given and turns the glyphs.
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle)
{
    const uint32_t colour = GetDrawColour();
    const float alpha = GetDrawAlpha();
    DrawLinesTransformed(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontTQ& font, float lx, float ly, const uint32_t* line, float sx, float sy) {
                             font.DrawTransformed(lx, ly, line, sx, sy, angle, colour, alpha);
                         });
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha)
{
    DrawLinesTransformed(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontTQ& font, float lx, float ly, const uint32_t* line, float sx, float sy) {
                             font.DrawTransformedColour(lx, ly, line, sx, sy, angle, c1, c2, c3, c4, alpha);
                         });
}

int32_t Text_StringWidth(const char* text, int32_t width)
{
    CFontTQ* font = Text_SelectFont();
    if (font == nullptr)
        return 0;
    TStringList list;
    TextSplitLines(text, width, list);
    int32_t widest = 0;
    for (const TStringLine& line : list.lines)
        widest = std::max(widest, font->TextWidth(line.text, 0));
    return widest;
}

// The last line counts with its full text height and the ones before it with the separation: 3
// lines of height 16 at separation 20 give 56. An empty text returns 0 early, since the formula
// would otherwise subtract a separation.
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t width)
{
    CFontTQ* font = Text_SelectFont();
    if (font == nullptr)
        return 0;
    TStringList list;
    TextSplitLines(text, width, list);
    if (list.Count() == 0)
        return 0;
    if (separation < 0)
        separation = font->TextHeight();
    return font->TextHeight() + separation * (list.Count() - 1);
}
