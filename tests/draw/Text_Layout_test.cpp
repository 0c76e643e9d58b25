// Splitting text into lines, measuring it and placing it by the alignments, read back from the
// vertices the glyph quads leave in the batch.
#include "Text_Fixture.h"

#include "draw/Text_Draw.h"
#include "gfx/Debug_Font.h"
#include "gfx/Embedded_Blocks.h"
#include "draw/Text_Lines.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const char* text, int32_t width)
{
    TStringList list;
    TextSplitLines(text, width, list);
    std::vector<std::string> out;
    for (const TStringLine& line : list.lines) {
        std::string s;
        for (const uint32_t* p = line.text; *p != 0; ++p)
            s += char(*p);
        out.push_back(s);
    }
    return out;
}

using TextLayout = TextFixture;

TEST_F(TextLayout, SplitsAtBreaksAndWraps)
{
    struct Case
    {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", -1, {}},
        {"A\r\nB", -1, {"A", "B"}},
        {"A\n\rB", -1, {"A", "B"}},
        {"A\r\rB", -1, {"A", "", "B"}},
        {"A\n\nB", -1, {"A", "", "B"}},
        {"A\r\n\nB", -1, {"A", "B"}},
        {"A\nA\nA", -1, {"A", "A", "A"}},
        {"A#B", -1, {"A#B"}},                          // version-2 data: an ordinary character
        {"abcd efgh ijkl", 95, {"abcd efgh", "ijkl"}},
        {"abcd efgh ijkl", 85, {"abcd", "efgh", "ijkl"}},
        {"abcdefghijkl", 55, {"abcdefghijkl"}},       // a word is never broken
        {"abcd  efgh", 45, {"abcd", " efgh"}},         // the second space stays, unmeasured
        {"abcd \nefgh", 95, {"abcd", "efgh"}},         // trailing space before a break is trimmed
        {"A\r\nB", 100, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" width " << c.width);
        EXPECT_EQ(Lines(c.text, c.width), c.lines);
    }
}

TEST_F(TextLayout, OlderDataBreaksAtNumberSigns)
{
    g_IsVersion2Data = false;
    EXPECT_EQ(Lines("A#B", -1), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Lines("A\\#B", -1), (std::vector<std::string>{"A#B"}));
}

TEST_F(TextLayout, ZeroWidthDrawsNothingAndReports)
{
    RecordingConsole errors(g_pErrorConsole);
    Text_Draw(0, 0, "abc", -1, 0);
    EXPECT_TRUE(Captured<GR_Vertex24>().empty());
    EXPECT_EQ(errors.text.rfind("string \"abc\" with width 0 - unable to fit\ncallstack - ", 0), 0u) << errors.text;
}

TEST_F(TextLayout, MeasuresLinesAndHeights)
{
    EXPECT_EQ(Text_StringWidth("", -1), 0);
    EXPECT_EQ(Text_StringHeight("", -1, -1), 0);
    EXPECT_EQ(Text_StringWidth("ab\nabcd", -1), 40);
    EXPECT_EQ(Text_StringWidth("AV", -1), 20); // kerning is not part of the width
    EXPECT_EQ(Text_StringHeight("ab", 40, -1), 12);
    EXPECT_EQ(Text_StringHeight("a\nb\nc", 15, -1), 12 + 2 * 15);
    EXPECT_EQ(Text_StringHeight("a\nb", -1, -1), 24);
    font->m_scaleX = 1.5f;
    EXPECT_EQ(Text_StringWidth("!!", -1), 20); // trunc(10.5) + trunc(10 + 10.5)
}

TEST_F(TextLayout, AlignmentsPlaceTheLines)
{
    // Quads grow by one pixel on each side: a glyph at pen p spans p - 1 .. p + 11.
    Text_SetHAlign(1);
    Text_Draw(100, 50, "!", -1, -1); // 7 wide: centred by -3
    std::vector<GR_Vertex24> v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 100 - 3 - 1);

    StartCapture();
    Text_SetHAlign(0);
    Text_SetVAlign(1);
    Text_Draw(0, 100, "A\nA\nA", 15, -1); // 3 lines of 15: up by 22
    v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].y, 100 - 22 - 1);
    EXPECT_FLOAT_EQ(v[6].y, 100 - 22 + 15 - 1);

    StartCapture();
    Text_SetVAlign(2);
    Text_Draw(0, 100, "A\nA", 15, -1);
    EXPECT_FLOAT_EQ(Captured<GR_Vertex24>()[0].y, 100 - 30 - 1);
}

TEST_F(TextLayout, RightAlignedTextEndsAtXWithoutKerning)
{
    Text_SetHAlign(2);
    Text_Draw(100, 0, "AV", -1, -1);
    const std::vector<GR_Vertex24> v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 12u); // one quad per character, in one batch
    EXPECT_FLOAT_EQ(v[0].x, 80 - 1);
    EXPECT_FLOAT_EQ(v[6].x, 90 - 2 - 1); // kerned after 'A', but the width ignored it
    EXPECT_FLOAT_EQ(v[7].x, 90 - 2 - 1 + 12);
}

TEST_F(TextLayout, GlyphQuadsSampleThePageRectangle)
{
    font->m_texelBias = 0.5f;
    font->m_ascenderOffset = 2;
    Text_Draw(10, 20, " ", -1, -1); // a space is drawn as a quad too
    const std::vector<GR_Vertex24> v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 10 - 1 - 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, 20 - 2 - 1 - 0.5f);
    EXPECT_FLOAT_EQ(v[2].x, 10 - 1 + 0.5f + 12);
    EXPECT_FLOAT_EQ(v[2].y, 20 - 2 - 1 + 0.5f + 14);
    // Page entry at (4, 8), glyph at (2, 3): u from 4 + 2 - 1 - 0.5 texels on a 64-texel page.
    EXPECT_FLOAT_EQ(v[0].u, (4 + 2 - 1 - 0.5f) / 64);
    EXPECT_FLOAT_EQ(v[0].v, (8 + 3 - 1 - 0.5f) / 64);
    EXPECT_FLOAT_EQ(v[2].u, (4 + 2 - 1 + 12 + 0.5f) / 64);
    EXPECT_FLOAT_EQ(v[2].v, (8 + 3 - 1 + 14 + 0.5f) / 64);
}

TEST_F(TextLayout, TransformedTextTakesTheUnrotatedPathBelowAThousandthOfADegree)
{
    Text_DrawTransformed(10, 20, "A", -1, -1, 2, 2, 0);
    const std::vector<GR_Vertex24> flat = Captured<GR_Vertex24>();
    StartCapture();
    Text_DrawTransformed(10, 20, "A", -1, -1, 2, 2, 0.0005f);
    const std::vector<GR_Vertex24> tiny = Captured<GR_Vertex24>();
    ASSERT_EQ(flat.size(), 6u);
    ASSERT_EQ(tiny.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(flat[i].x, tiny[i].x);
        EXPECT_FLOAT_EQ(flat[i].y, tiny[i].y);
    }
    EXPECT_FLOAT_EQ(flat[0].x, 10 - 2);
    EXPECT_FLOAT_EQ(flat[2].x, 10 - 2 + 24);

    StartCapture();
    Text_DrawTransformed(10, 20, "A", -1, -1, 1, 1, 90); // turned a quarter: the line runs up
    const std::vector<GR_Vertex24> turned = Captured<GR_Vertex24>();
    ASSERT_EQ(turned.size(), 6u);
    EXPECT_NEAR(turned[1].x, 10 - 1, 1e-4);
    EXPECT_NEAR(turned[1].y, 20 + 1 - 12, 1e-4);
}

TEST_F(TextLayout, DefaultFontOfOlderDataIsTheDebugFont)
{
    SetEmbeddedBlocks(EmbeddedBlocks_Image()); // as start-up does
    g_IsVersion2Data = false;
    Text_SetFont(-1);
    EXPECT_EQ(Text_GetFont(), -1);
    Text_Draw(0, 0, "!\\#", -1, -1); // "\#" is a number sign in older data
    const std::vector<GR_Vertex24> v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 12u);
    // The debug overlay's glyphs, drawn half a texel larger on every side.
    const DebugFontGlyph* bang = DebugFont_Glyph('!');
    EXPECT_FLOAT_EQ(v[0].x, -1.5f);
    EXPECT_FLOAT_EQ(v[6].x, float(bang->width) - 1.5f);
    EXPECT_FLOAT_EQ(v[2].y, -1 + 0.5f + float(bang->height + 2));
    EXPECT_FLOAT_EQ(v[0].u, (bang->x - 1.5f) / DEBUG_FONT_WIDTH);
}

TEST_F(TextLayout, DefaultFontOfVersion2DataIsItsBuiltInRecord)
{
    Text_SetFont(-1);
    CFontTQ* builtIn = Text_SelectFont();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(builtIn->m_name, "Roboto Mono");
    EXPECT_EQ(builtIn->m_size, 11);
    EXPECT_TRUE(builtIn->m_bold);
    EXPECT_EQ(builtIn->m_antialias, 2);
    EXPECT_EQ(builtIn->m_first, 32);
    EXPECT_EQ(builtIn->m_last, 127);
    EXPECT_EQ(builtIn->m_texelBias, 0);
    const TextureEntry* texture = TextureGetEntry(builtIn->m_pTPE->tp);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 256);
    EXPECT_EQ(texture->height, 128);
    EXPECT_EQ(builtIn->m_pTPE->w, 256);
    ASSERT_EQ(builtIn->m_glyphCount, 96);
    int32_t tallest = 0;
    for (int32_t i = 0; i < 96; ++i) {
        const FontGlyph* g = builtIn->GlyphAt(i);
        SCOPED_TRACE(g->ch);
        EXPECT_EQ(g->ch, 32 + i);
        EXPECT_EQ(g->shift, 9);
        EXPECT_GE(g->w, 2);
        EXPECT_LE(g->w, 9);
        EXPECT_GE(g->offset, 0);
        EXPECT_LE(g->offset, 4);
        EXPECT_EQ(g->kerningCount, 0);
        // Rectangles stay on the page with a texel to spare for the grown quads.
        EXPECT_GE(g->x, 1);
        EXPECT_GE(g->y, 1);
        EXPECT_LE(g->x + g->w + 1, 256);
        EXPECT_LE(g->y + g->h + 1, 128);
        tallest = std::max<int32_t>(tallest, g->h);
    }
    EXPECT_EQ(builtIn->m_lineHeight, tallest);
    EXPECT_LE(tallest, 21);

    Text_Draw(10, 0, "!#", -1, -1);
    const std::vector<GR_Vertex24> v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 12u);
    const FontGlyph* bang = builtIn->FindGlyph('!');
    const FontGlyph* hash = builtIn->FindGlyph('#');
    EXPECT_FLOAT_EQ(v[0].x, 10 + float(bang->offset) - 1);
    EXPECT_FLOAT_EQ(v[6].x, 10 + 9 + float(hash->offset) - 1);
    EXPECT_FLOAT_EQ(v[0].u, float(bang->x - 1) / 256);
    EXPECT_FLOAT_EQ(v[2].v, float(bang->y - 1 + bang->h + 2) / 128);
}

} // namespace
