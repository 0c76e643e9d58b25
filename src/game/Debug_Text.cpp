// Debug text and rectangles, written straight into the open vertex batch.
#include "game/Debug_Text.h"

#include "gfx/Debug_Font.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Vertex_Builder.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Turns debug text and rectangles into vertices for the current batch. The formatting methods
// write into a fixed stack buffer and hand it to DebugText_DrawRaw, which walks the bytes, places
// a textured quad per visible glyph and gives back the vertices it did not need. The centring
// methods measure the text with DebugText_Width first. Glyph boxes come from the debug font, and
// the texture pointer here stays null until start-up code such as DebugOverlay_Init sets it.
GR_Texture* g_pDebugFontTexture = nullptr;
int32_t g_DebugLineHeight = 0;

namespace {

// Two separate triangles, because a triangle list shares no vertices between them.
constexpr int kVertsPerChar = 6;
// A text longer than one batch can hold is drawn in several allocations.
constexpr int kCharsPerAlloc = MAX_BATCH_VERTS / kVertsPerChar;
constexpr float kTextDepth = 0.7f;
// Tab stops are counted from x = 0, not from where the text begins.
constexpr float kTabStop = 64.0f;

// vsnprintf stops at the buffer's end: a longer text is cut, never written past it.
void FormatInto(char (&buffer)[DEBUG_TEXT_BUFFER_SIZE], const char* format, va_list args)
{
    // The parameter is a reference to the array, so sizeof gives the full buffer size; with a
    // plain pointer it would give the pointer's size.
    std::vsnprintf(buffer, sizeof buffer, format, args);
}

// Also the advance for bytes that have no glyph. The font must have a glyph for the space, since
// the result is used unchecked.
int SpaceWidth()
{
    return DebugFont_Glyph(' ')->width;
}

// The glyph a byte draws; null for the space and for bytes without one (tabs are the caller's).
const DebugFontGlyph* DrawnGlyph(uint8_t byte)
{
    // The space does have a glyph, used for its width, but a quad for it would draw nothing
    // useful.
    return byte == ' ' ? nullptr : DebugFont_Glyph(byte);
}

void WriteQuad(GR_Vertex24* v, float x0, float y0, float x1, float y1, const DebugFontGlyph& g, uint32_t colour)
{
    // The float conversion matters: whole-number division would reduce most texture coordinates to
    // 0.
    const float u0 = g.x / float(DEBUG_FONT_WIDTH);
    const float v0 = g.y / float(DEBUG_FONT_HEIGHT);
    const float u1 = (g.x + g.width) / float(DEBUG_FONT_WIDTH);
    const float v1 = (g.y + g.height) / float(DEBUG_FONT_HEIGHT);
    v[0] = GR_Vertex24{u0, v0, colour, x0, y0, kTextDepth};
    v[1] = GR_Vertex24{u1, v0, colour, x1, y0, kTextDepth};
    v[2] = GR_Vertex24{u1, v1, colour, x1, y1, kTextDepth};
    v[3] = GR_Vertex24{u0, v0, colour, x0, y0, kTextDepth};
    v[4] = GR_Vertex24{u1, v1, colour, x1, y1, kTextDepth};
    v[5] = GR_Vertex24{u0, v1, colour, x0, y1, kTextDepth};
}

} // namespace

void DebugRect_Draw(float x, float y, float w, float h, uint32_t colour)
{
    // A strip needs the corners in zigzag order: top left, top right, bottom left, bottom right.
    // Going round the edge instead would leave part of the rectangle unfilled.
    GR_Vertex16* v = static_cast<GR_Vertex16*>(AllocVerts(PRIM_TRIANGLESTRIP, nullptr, sizeof(GR_Vertex16), 4));
    v[0] = GR_Vertex16{x, y, 0.0f, colour};
    v[1] = GR_Vertex16{x + w, y, 0.0f, colour};
    v[2] = GR_Vertex16{x, y + h, 0.0f, colour};
    v[3] = GR_Vertex16{x + w, y + h, 0.0f, colour};
}

float DebugText_DrawRaw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int maxChars)
{
    if (text == nullptr || maxChars <= 0)
        return 0.0f;
    // The scan stops at maxChars, so a text cut out of a longer one needs no terminator.
    const size_t length = strnlen(text, static_cast<size_t>(maxChars));
    // Starting on whole pixels keeps unscaled glyphs aligned with the pixel grid.
    const float top = std::trunc(y);
    float pen = std::trunc(x);
    for (size_t done = 0; done < length;) {
        const int count = static_cast<int>(std::min<size_t>(length - done, kCharsPerAlloc));
        // Reserves for the worst case, in which every byte of this piece draws a quad.
        GR_Vertex24* v = static_cast<GR_Vertex24*>(
            AllocVerts(PRIM_TRIANGLELIST, g_pDebugFontTexture, sizeof(GR_Vertex24), count * kVertsPerChar));
        int drawn = 0;
        for (int i = 0; i < count; ++i) {
            const uint8_t byte = static_cast<uint8_t>(text[done + i]);
            if (byte == '\t') {
                // A pen at 70 moves to 128, while one already at 128 stays there. The stops ignore
                // xscale.
                pen = std::ceil(pen / kTabStop) * kTabStop;
                continue;
            }
            const DebugFontGlyph* glyph = DrawnGlyph(byte);
            if (glyph == nullptr) {
                pen += SpaceWidth() * xscale;
                continue;
            }
            const float right = pen + glyph->width * xscale;
            // Quads are packed by the drawn count rather than by i, so the unused vertices all lie
            // at the end.
            WriteQuad(v + drawn * kVertsPerChar, pen, top, right, top + glyph->height * yscale, *glyph, colour);
            pen = right;
            ++drawn;
        }
        // "a b" reserves 18 vertices and draws two quads, so 6 go back. This must happen before
        // the next piece reserves its own.
        UnallocVerts((count - drawn) * kVertsPerChar);
        done += static_cast<size_t>(count);
    }
    return pen - x;
}

void DebugText_Print(float x, float y, uint32_t colour, const char* format, ...)
{
    if (format == nullptr)
        return;
    char text[DEBUG_TEXT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(text, format, args);
    va_end(args);
    DebugText_DrawRaw(x, y, 1.0f, 1.0f, colour, text);
}

float DebugText_DrawOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    if (format == nullptr)
        return 0.0f;
    char text[DEBUG_TEXT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(text, format, args);
    va_end(args);
    // Four copies, one pixel off along the diagonals, form the outline. The text proper comes last
    // so that it lies over them.
    DebugText_DrawRaw(x - 1.0f, y - 1.0f, 1.0f, 1.0f, outline, text);
    DebugText_DrawRaw(x + 1.0f, y - 1.0f, 1.0f, 1.0f, outline, text);
    DebugText_DrawRaw(x - 1.0f, y + 1.0f, 1.0f, 1.0f, outline, text);
    DebugText_DrawRaw(x + 1.0f, y + 1.0f, 1.0f, 1.0f, outline, text);
    // The 2 added covers the outline's pixel on either side.
    return DebugText_DrawRaw(x, y, 1.0f, 1.0f, colour, text) + 2.0f;
}

float DebugText_DrawCentred(float y, uint32_t outline, uint32_t colour, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    // The 1 added rounds an odd remainder up: 800 less a width of 101 leaves 699, which gives x =
    // 350. A text wider than the back buffer starts left of the screen.
    const int x = (g_BackBufferWidth - DebugText_Width(text) + 1) / 2;
    // The text is drawn as it stands: a '%' in it must not read arguments that were never passed.
    return DebugText_DrawOutlined(static_cast<float>(x), y, outline, colour, "%s", text);
}

void DebugText_PrintCentredIn(float y, float width, uint32_t colour, const char* format, ...)
{
    if (format == nullptr)
        return;
    char text[DEBUG_TEXT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(text, format, args);
    va_end(args);
    // The result may end in a half, which DebugText_DrawRaw cuts off: a width of 800 and a text of
    // 100 give 350.5, drawn at 350.
    const float x = (width + 1.0f - static_cast<float>(DebugText_Width(text))) * 0.5f;
    DebugText_DrawRaw(x, y, 1.0f, 1.0f, colour, text);
}

// Sums unscaled widths, with a space's width for bytes that have no glyph. For text without tabs
// this matches the advance DebugText_DrawRaw makes at scale 1 from a whole pixel.
int32_t DebugText_Width(const char* text, int maxChars)
{
    if (text == nullptr)
        return 0;
    int32_t width = 0;
    // The limit is tested before the byte is read, so nothing past maxChars is touched.
    for (int i = 0; i < maxChars && text[i] != '\0'; ++i) {
        const DebugFontGlyph* glyph = DebugFont_Glyph(static_cast<uint8_t>(text[i]));
        width += glyph != nullptr ? glyph->width : SpaceWidth();
    }
    return width;
}
