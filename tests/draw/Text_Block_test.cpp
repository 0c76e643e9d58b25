// Blocks of text laid out in a box for text tracks, in a font of 10-pixel advances and 12-pixel
// lines: paragraphs, wrapping at words, spacing, alignment and justification, then drawn.
#include "Text_Fixture.h"

#include "draw/Text_Block.h"
#include "draw/Text_Lines.h"

#include <string>
#include <vector>

namespace {

// One expected line: its text without the space it was wrapped at, its place in the box in pixels,
// and its width before any justification. The word count is 0 for blocks laid out without
// wrapping. The last field is the width added at each space, which only the justified case gives.
struct Line
{
    std::string text;
    float x, y, width;
    int32_t words;
    bool end;
    float extra = 0;
};

// Inputs and expected results of one layout. The low bits of the alignment choose the side: 0
// left, 1 centred, 2 right, 3 justified. 0x100 and 0x200 put the block in the middle or at the
// bottom of a box 100 pixels high.
struct Block
{
    const char* name;
    const char* text;
    float box;
    uint32_t alignment;
    bool wrap;
    float e, f, g; // letter, line and paragraph spacing
    std::vector<Line> lines;
    float widest, height;
};

using TextBlock = TextFixture;

TEST_F(TextBlock, LaysOutParagraphsInTheBox)
{
    // A line takes another word while it still fits: "aaaa bbbb" is 90 wide, which fits 95 but not
    // 85. In the case with blank lines each paragraph moves y by 12 + 3 + 5 = 20, the spaces-only
    // one too, so "cc" lands at 60. Letter spacing counts only between characters: five of them at
    // spacing 1 are 50 + 4 = 54. Justifying gives the slack to the spaces, here 75 - 50 = 25 for
    // the single one.
    const Block blocks[] = {
        {"words that fit share a line", "aaaa bbbb cccc", 95, 0, true, 0, 0, 0,
         {{"aaaa bbbb", 0, 0, 90, 2, false}, {"cccc", 0, 12, 40, 1, true}}, 90, 24},
        {"a narrower box breaks twice", "aaaa bbbb cccc", 85, 0, true, 0, 0, 0,
         {{"aaaa", 0, 0, 40, 1, false}, {"bbbb", 0, 12, 40, 1, false}, {"cccc", 0, 24, 40, 1, true}}, 40, 36},
        {"a word wider than the box stands alone", "aaaaaaaaaaaa bb", 55, 0, true, 0, 0, 0,
         {{"aaaaaaaaaaaa", 0, 0, 120, 1, false}, {"bb", 0, 12, 20, 1, true}}, 120, 24},
        {"runs of spaces become one", "  aa   bb", 200, 0, true, 0, 0, 0, {{"aa bb", 0, 0, 50, 2, true}}, 50, 12},
        {"blank lines vanish; spaces-only paragraphs take room", "aa\r\n\r\nbb\n   \ncc", 200, 0, true, 0, 3, 5,
         {{"aa", 0, 0, 20, 1, true}, {"bb", 0, 20, 20, 1, true}, {"cc", 0, 60, 20, 1, true}}, 20, 72},
        {"without wrapping a paragraph is a line", "aa bb\rcc", 15, 0, false, 1, 3, 5,
         {{"aa bb", 0, 0, 54, 0, false}, {"cc", 0, 15, 21, 0, true}}, 54, 22},
        {"centred in the box", "aaaa bbbb cccc", 95, 1, true, 0, 0, 0,
         {{"aaaa bbbb", 2.5f, 0, 90, 2, false}, {"cccc", 27.5f, 12, 40, 1, true}}, 90, 24},
        {"right of the widest line without wrapping", "aa\nbbbb", 0, 2, false, 0, 0, 0,
         {{"aa", 20, 0, 20, 0, false}, {"bbbb", 0, 12, 40, 0, true}}, 40, 24},
        {"justified but for a paragraph's last line", "aa bb cc dd", 75, 3, true, 0, 0, 0,
         {{"aa bb", 0, 0, 50, 2, false, 25}, {"cc dd", 0, 12, 50, 2, true}}, 50, 24},
        {"at the bottom of the box", "aa", 100, 0x200, true, 0, 0, 0, {{"aa", 0, 88, 20, 1, true}}, 20, 12},
        {"in the middle of the box", "aa", 100, 0x100, true, 0, 0, 0, {{"aa", 0, 44, 20, 1, true}}, 20, 12},
    };
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.name);
        TStringList list;
        // No case expects -1, so an output that the layout leaves unwritten fails.
        float widest = -1;
        float height = -1;
        Text_LayoutBlock(b.text, list, b.box, 100, b.alignment, b.wrap, b.e, b.f, b.g, widest, height);
        EXPECT_FLOAT_EQ(widest, b.widest);
        EXPECT_FLOAT_EQ(height, b.height);
        // This must stop the test, because the loop below indexes both lists by the expected
        // count.
        ASSERT_EQ(list.lines.size(), b.lines.size());
        for (size_t i = 0; i < b.lines.size(); ++i) {
            SCOPED_TRACE(i);
            const TStringLine& got = list.lines[i];
            const Line& want = b.lines[i];
            std::string text;
            // The text is a zero-ended run of 32-bit characters; the cases are plain ASCII, so
            // narrowing loses nothing.
            for (const uint32_t* p = got.text; *p != 0; ++p)
                text += char(*p);
            EXPECT_EQ(text, want.text);
            EXPECT_FLOAT_EQ(got.x, want.x);
            EXPECT_FLOAT_EQ(got.y, want.y);
            EXPECT_FLOAT_EQ(got.width, want.width);
            EXPECT_EQ(got.words, want.words);
            EXPECT_EQ(got.paragraphEnd, want.end);
            EXPECT_FLOAT_EQ(got.extraPerSpace, want.extra);
        }
    }
}

TEST_F(TextBlock, DrawnLinesSpaceTheirCharacters)
{
    TStringList list;
    float widest = 0;
    float height = 0;
    // Letter spacing of 1 makes "aa bb" 54 wide, so its one space takes 75 - 54 = 21 extra.
    Text_LayoutBlock("aa bb cc dd", list, 75, 100, 3, true, 1, 0, 0, widest, height);
    font->m_ascender = 9;
    Text_DrawLines(100, 50, list, 1);
    const std::vector<GR_Vertex24> v = Captured<GR_Vertex24>();
    // Two lines of five characters give ten quads of six vertices, as spaces are drawn too.
    // Character n starts at vertex 6n, and the second line at 30.
    ASSERT_EQ(v.size(), 6u * 10);
    // Each advance is 10 plus the letter spacing; the justified space also adds the line's extra.
    const float extra = list.lines[0].extraPerSpace;
    // The space itself starts at 22; the extra follows it, so the two letters after it start at 54
    // and 65.
    const float left[] = {0, 11, 22, 22 + 11 + extra, 22 + 22 + extra};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(v[6 * size_t(i)].x, 100 + left[i] - 1) << i;
    // The line's top sits below the block's top by the room above the ascender.
    EXPECT_FLOAT_EQ(v[0].y, 50 + (12 - 9) - 1);
    EXPECT_FLOAT_EQ(v[30].y, 50 + 12 + (12 - 9) - 1);
    EXPECT_FLOAT_EQ(v[30].x, 100 - 1); // the last line is not justified
    EXPECT_FLOAT_EQ(v[54].x, 100 + 22 + 22 - 1);
}

} // namespace
