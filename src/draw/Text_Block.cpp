/*
 * Decodes a text into code points, cuts it into paragraphs, places their lines from y 0 downwards
 * and then shifts the placed lines for the alignment. Cutting writes zeros into the decoded array,
 * so every line is a pointer into that one array and lives only as long as its list keeps it.
 * Alignment has to wait until all lines exist, because it needs the total height and, without
 * wrapping, the widest line. Drawing is a separate pass that adds the stored offsets to the
 * block's position.
 */
#include "draw/Text_Block.h"

#include "draw/Font_Class.h"
#include "draw/Text_Lines.h"
#include "draw/Text_State.h"
#include "gfx/Graphics_Primitive.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool IsBreak(uint32_t c)
{
    return c == 13 || c == 10;
}

// Paragraph starts; each run of line breaks ends a paragraph and is zeroed, so blank lines vanish.
std::vector<uint32_t*> SplitParagraphs(uint32_t* c, int32_t n)
{
    std::vector<uint32_t*> paragraphs;
    // For the codes a, CR, LF, CR, LF, b the first paragraph starts at 0, the four breaks become 0
    // and the second starts at 5. A text that begins with a break yields one empty paragraph
    // first, while breaks at the end add none.
    int32_t start = 0;
    for (int32_t i = 0; i < n;) {
        if (!IsBreak(c[i])) {
            ++i;
            continue;
        }
        paragraphs.push_back(c + start);
        while (i < n && IsBreak(c[i]))
            c[i++] = 0;
        start = i;
    }
    // The last paragraph needs no break after it, as Text_Decode has already put a 0 behind the
    // text.
    if (start < n)
        paragraphs.push_back(c + start);
    return paragraphs;
}

// Running state of one layout: y is the top of the next line and widest the largest line width so
// far. Both are read after the last paragraph to align the block and report its size.
struct Layout
{
    CFontTQ& font;
    TStringList& list;
    float boxWidth;
    float letterSpacing;
    float lineStep; // line height plus line spacing
    float paragraphSpacing;
    float y = 0;
    float widest = 0;

    void AddLine(uint32_t* text, float width, int32_t words, bool paragraphEnd)
    {
        TStringLine line{text};
        line.width = width;
        line.y = y;
        line.words = words;
        line.paragraphEnd = paragraphEnd;
        list.lines.push_back(line);
        widest = std::max(widest, width);
        y += lineStep;
    }

    // Words go onto a line while they fit the box; a word that fits no line stands alone.
    void Wrap(uint32_t* p)
    {
        while (*p == ' ')
            ++p;
        // A paragraph of nothing but spaces takes up the height of a line but adds none to the
        // list.
        if (*p == 0) {
            y += lineStep + paragraphSpacing;
            return;
        }
        const float gap = float(font.GlyphShift(' ')) + letterSpacing;
        uint32_t* line = p;
        float width = 0;
        int32_t words = 0;
        while (*p != 0) {
            uint32_t* end = p;
            while (*end != 0 && *end != ' ')
                ++end;
            const float word = font.TextWidthN(p, int32_t(end - p), letterSpacing);
            const float joined = words > 0 ? width + gap + word : word;
            // With a box of 100, a gap of 5 and words of 40, 50 and 30, the second word gives 95
            // and fits, while the third would give 130 and starts a new line. The test for words
            // == 0 accepts a first word of whatever width, so the loop always advances.
            if (joined <= boxWidth || words == 0) {
                width = joined;
                ++words;
            } else {
                p[-1] = 0; // the space before the word ends the line
                AddLine(line, width, words, false);
                line = p;
                width = word;
                words = 1;
            }
            uint32_t* next = end;
            while (*next == ' ')
                ++next;
            // Justification counts one space between two words, so longer runs must shrink first.
            // In "a   b" the b and its 0 move from index 4 to 2. The move stops at this
            // paragraph's own 0, so pointers to later paragraphs stay valid.
            if (*next != 0 && next - end >= 2) {
                // Runs of spaces between words become one space.
                const size_t rest = Utf32Length(next) + 1;
                std::memmove(end + 1, next, rest * sizeof(uint32_t));
                next = end + 1;
            }
            // A word of 120 in a box of 100 is closed off at once when more words follow. As the
            // last word it is left to the code after the loop, which marks it as the paragraph's
            // end.
            if (words == 1 && width > boxWidth && *next != 0) {
                *end = 0;
                AddLine(line, width, words, false);
                line = next;
                width = 0;
                words = 0;
            }
            p = next;
        }
        if (words > 0)
            AddLine(line, width, words, true);
        y += paragraphSpacing;
    }
};

} // namespace

void Text_LayoutBlock(const char* text, TStringList& list, float boxWidth, float boxHeight, uint32_t alignment,
                      bool wrap, float letterSpacing, float lineSpacing, float paragraphSpacing, float& maxWidth,
                      float& totalHeight)
{
    maxWidth = 0;
    totalHeight = 0;
    CFontTQ* font = Text_SelectFont();
    // Decoding comes before the font check, so even without a font the list loses its earlier
    // lines and both sizes stay 0.
    const int32_t n = Text_Decode(text, list);
    if (font == nullptr)
        return;
    Layout layout{*font, list, boxWidth, letterSpacing, float(font->m_lineHeight) + lineSpacing, paragraphSpacing};
    for (uint32_t* paragraph : SplitParagraphs(list.codes.data(), n)) {
        if (wrap)
            layout.Wrap(paragraph);
        else
            layout.AddLine(paragraph, float(font->TextWidth(paragraph, letterSpacing)), 0, false);
    }
    if (!wrap && !list.lines.empty())
        list.lines.back().paragraphEnd = true;

    // Spacing after the last line is not part of the block. Two wrapped one-line paragraphs with
    // line height 20, line spacing 4 and paragraph spacing 10 bring y to 68, and the height is 54.
    const float height = layout.y - lineSpacing - paragraphSpacing;
    if (wrap) {
        const uint32_t vertical = (alignment >> 8) & 0xFF;
        // A height of 54 in a box of 100 moves down by 23 for the middle and 46 for the bottom. A
        // block taller than its box gets a negative shift and starts above it.
        const float shift = vertical == 1 ? (boxHeight - height) * 0.5f : vertical == 2 ? boxHeight - height : 0;
        for (TStringLine& line : list.lines)
            line.y += shift;
    }
    const uint32_t horizontal = alignment & 0xFF;
    if (horizontal != 0) {
        const float reference = wrap ? boxWidth : layout.widest;
        // A justified line of 3 words, 90 wide in a box of 100, gets 5 extra for each of its 2
        // spaces. The end of a paragraph and single words keep their natural spacing, as do
        // unwrapped lines, whose word count is 0.
        for (TStringLine& line : list.lines) {
            const float d = reference - line.width;
            if (horizontal == 1)
                line.x = d * 0.5f;
            else if (horizontal == 2)
                line.x = d;
            else if (horizontal == 3 && !line.paragraphEnd && line.words > 1)
                line.extraPerSpace = d / float(line.words - 1);
        }
    }
    maxWidth = layout.widest;
    totalHeight = height;
}

// The stored positions were measured with the font and letter spacing of the layout, so the same
// font must be current and the same spacing passed here for the alignment to hold.
void Text_DrawLines(float x, float y, const TStringList& list, float letterSpacing)
{
    CFontTQ* font = Text_SelectFont();
    if (font == nullptr)
        return;
    const uint32_t colour = GetDrawColour();
    const float alpha = GetDrawAlpha();
    for (const TStringLine& line : list.lines)
        if (line.text[0] != 0)
            font->DrawSpaced(x + line.x, y + line.y, line.text, colour, alpha, letterSpacing, line.extraPerSpace);
}
