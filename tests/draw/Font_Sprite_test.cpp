// Fonts made from a sprite's frames: the glyphs each way of making one gives, replacing them in
// the table, and the frames drawn for a line of text.
#include "Text_Fixture.h"

#include "draw/Font_Sprite.h"
#include "draw/Text_Draw.h"
#include "gfx/Graphics_FrontEnd.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A sprite of `frames` 8 x 12 frames on the fixture's page; frame k is trimmed to start k
// pixels in and be 4 + k wide.
class FontSprite : public TextFixture
{
protected:
    std::vector<TexturePageEntry> entries;
    std::vector<TexturePageEntry*> framePointers;
    int32_t sprite = -1;

    int32_t MakeSprite(int32_t frames, int32_t xOrigin = 0, int32_t yOrigin = 0)
    {
        entries.clear();
        framePointers.clear();
        for (int16_t k = 0; k < frames; ++k)
            entries.push_back(TexturePageEntry{0, 0, int16_t(4 + k), 12, k, 0, int16_t(4 + k), 12, 8, 12,
                                               int16_t(page)});
        for (TexturePageEntry& e : entries)
            framePointers.push_back(&e);
        sprite = Sprite_AddEmpty();
        CSprite* s = Sprite_Data(sprite);
        s->frameCount = frames;
        s->width = 8;
        s->height = 12;
        s->xOrigin = xOrigin;
        s->yOrigin = yOrigin;
        s->frames = framePointers.data();
        return sprite;
    }

    void SetUp() override
    {
        TextFixture::SetUp();
        g_CullingDisabled = true;
    }

    void TearDown() override
    {
        if (CSprite* s = Sprite_Data(sprite))
            s->frames = nullptr; // the test owns the entries
        Sprite_Shutdown();
        g_CullingDisabled = false;
        TextFixture::TearDown();
    }

    static std::string Characters(const CFontTQ& font)
    {
        std::string s;
        for (const FontGlyph* g : font.m_glyphs)
            s += char(g->ch);
        return s;
    }
};

TEST_F(FontSprite, ConsecutiveCharactersGetAnAddedSpace)
{
    MakeSprite(26);
    const int32_t index = Font_AddSprite(sprite, 'A', false, 2);
    ASSERT_GE(index, 0);
    const CFontTQ& font = *FontGet(index);
    EXPECT_EQ(Characters(font), " ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The first is the smallest character; the last counts the glyphs from it.
    EXPECT_EQ(font.m_first, 32);
    EXPECT_EQ(font.m_last, 32 + 27);
    EXPECT_EQ(font.m_spriteIndex, sprite);
    EXPECT_EQ(font.m_name, "__newsprite" + std::to_string(sprite));
    EXPECT_EQ(font.m_lineHeight, 12);
    for (const FontGlyph* g : font.m_glyphs) {
        EXPECT_EQ(g->shift, 8 + 2) << char(g->ch);
        EXPECT_EQ(g->offset, 0);
        EXPECT_EQ(g->h, 12);
    }
    EXPECT_EQ(font.m_glyphs[1]->w, 0);  // 'A' draws frame 0
    EXPECT_EQ(font.m_glyphs[26]->w, 25); // 'Z' frame 25
}

TEST_F(FontSprite, ProportionalGlyphsTakeTheirFramesExtent)
{
    MakeSprite(4);
    struct Case
    {
        const char* text;
        std::string characters;
        std::vector<int16_t> shifts;  // in character order
        std::vector<int16_t> offsets;
        std::vector<int16_t> frames;
    };
    const Case cases[] = {
        // No space: one is added at the end, as wide as the widest glyph.
        {"abc", " abc", {4 + 2 + 1, 4 + 1, 5 + 1, 6 + 1}, {-3, 0, -1, -2}, {3, 0, 1, 2}},
        // A space of the text draws its own frame with its own extent.
        {"a b", " ab", {5 + 1, 4 + 1, 6 + 1}, {-1, 0, -2}, {1, 0, 2}},
        // Characters past the frame count are left out.
        {"abcdefg", " abcd", {7 + 1, 4 + 1, 5 + 1, 6 + 1, 7 + 1}, {0, 0, -1, -2, -3}, {4, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int32_t index = Font_AddSpriteExt(sprite, c.text, true, 1);
        ASSERT_GE(index, 0);
        const CFontTQ& font = *FontGet(index);
        EXPECT_EQ(Characters(font), c.characters);
        for (size_t i = 0; i < font.m_glyphs.size(); ++i) {
            EXPECT_EQ(font.m_glyphs[i]->shift, c.shifts[i]) << i;
            EXPECT_EQ(font.m_glyphs[i]->offset, c.offsets[i]) << i;
            EXPECT_EQ(font.m_glyphs[i]->w, c.frames[i]) << i;
        }
    }
}

TEST_F(FontSprite, MissingSpritesMakeNoFontAndReplacingKeepsTheSlot)
{
    MakeSprite(3);
    const int32_t before = Font_Count();
    EXPECT_EQ(Font_AddSprite(sprite + 1, 'A', false, 0), -1);
    CSprite* s = Sprite_Data(sprite);
    s->frames = nullptr; // a sprite without frame page entries
    EXPECT_EQ(Font_AddSprite(sprite, 'A', false, 0), -1);
    EXPECT_EQ(Font_Count(), before);
    s->frames = framePointers.data();

    const std::string name = Font_GetName(fontIndex);
    EXPECT_FALSE(Font_ReplaceSprite(fontIndex + 1, sprite, 'A', false, 0)); // past the table
    EXPECT_FALSE(Font_ReplaceSprite(fontIndex, sprite + 1, 'A', false, 0));
    EXPECT_EQ(FontGet(fontIndex), font);
    ASSERT_TRUE(Font_ReplaceSpriteExt(fontIndex, sprite, "xyz", false, 0));
    EXPECT_EQ(FontGet(fontIndex)->m_spriteIndex, sprite);
    EXPECT_EQ(Font_GetName(fontIndex), name);
    EXPECT_EQ(Characters(*FontGet(fontIndex)), " xyz");
}

TEST_F(FontSprite, LinesDrawFramesThroughTheOrigin)
{
    MakeSprite(4, 2, 3);
    Text_SetFont(Font_AddSpriteExt(sprite, "ab c", true, 0));
    Text_Draw(100, 50, "ac b", -1, -1);
    // Frames 0 and 3 for 'a' and 'c', no frame for the space; each frame's quad starts at its trim.
    const std::vector<GR_Vertex24> v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 18u);
    // The pen starts at the origin's distance: 'a' at 100 + 2 (frame 0 not trimmed, drawn
    // through its origin at 2, 3: its top-left back at 100, 50).
    EXPECT_FLOAT_EQ(v[0].x, 100);
    EXPECT_FLOAT_EQ(v[0].y, 50);
    // 'c' (frame 3, trimmed 3 in and 7 wide) follows 'a' (4 wide): its offset takes the trim back.
    EXPECT_FLOAT_EQ(v[6].x, 100 + 4);
    // The space advances 5 (frame 2's extent); 'b' (frame 1) then sits at 100 + 4 + 7 + 6.
    EXPECT_FLOAT_EQ(v[12].x, 100 + 4 + 7 + 6);

    StartCapture();
    Text_DrawColour(100, 50, "a", -1, -1, 0xFF, 0xFF, 0xFF, 0xFF, 1);
    const std::vector<GR_Vertex24> gradient = Captured<GR_Vertex24>();
    ASSERT_EQ(gradient.size(), 6u);
    EXPECT_FLOAT_EQ(gradient[0].x, 100); // the whole frame at the pen; the origin plays no part
    EXPECT_FLOAT_EQ(gradient[0].y, 50);

    StartCapture();
    Text_DrawTransformed(100, 50, "ab", -1, -1, 1, 1, 90);
    EXPECT_EQ(Captured<GR_Vertex24>().size(), 12u);
}

TEST_F(FontSprite, DeletedSpriteDrawsNothing)
{
    MakeSprite(2);
    Text_SetFont(Font_AddSprite(sprite, 'a', false, 0));
    Sprite_Data(sprite)->frames = nullptr;
    Sprite_Delete(sprite);
    Text_Draw(0, 0, "ab", -1, -1);
    Text_DrawColour(0, 0, "ab", -1, -1, 0, 0, 0, 0, 1);
    Text_DrawTransformed(0, 0, "ab", -1, -1, 1, 1, 30);
    EXPECT_TRUE(Captured<GR_Vertex24>().empty());
}

} // namespace
