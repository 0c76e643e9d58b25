// Fonts made from a font file: the glyph table from the face's character map, where the file is
// looked for, the glyph cache's refills and its texture at any font_texture_page_size.
#include "gfx_without_gl/Batch_Capture.h"
#include "support/Recording_Console.h"
#include "data/File_Fixture.h"

#include "draw/Font_Class.h"
#include "draw/Font_File.h"
#include "draw/Font_Main.h"
#include "draw/Glyph_Cache.h"
#include "draw/Text_Draw.h"
#include "draw/Text_State.h"
#include "game/Debug_Timing.h"
#include "game/Run_State.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// 1 + the entries below 0x10000 of the face's Unicode character map whose glyph is neither 0 nor
// past the glyph count: 3259, counted once with fontTools.
constexpr int32_t kMonoGlyphs = 3260;

class FontFile : public FileLayerTest
{
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        std::filesystem::copy_file(kMono, m_root / "game/mono.ttf");
        Font_Init();
        g_FontTexturePageSize = 1024;
        // A batch grows by submitting what it holds; start with room for every test's quads.
        StartCapture();
        AllocVerts(PRIM_TRIANGLELIST, nullptr, int32_t(sizeof(GR_Vertex24)), 600);
        StartCapture();
    }

    void TearDown() override
    {
        StartCapture();
        Text_ResetState();
        Font_Shutdown();
        TexturesFreeAll();
        g_FontTexturePageSize = 1024;
        unsetenv("XDG_DATA_DIRS");
        FileLayerTest::TearDown();
    }
};

TEST_F(FontFile, GlyphTableComesFromTheCharacterMap)
{
    const int32_t index = Font_AddFile("mono.ttf", 12, false, false, -5, 300);
    ASSERT_GE(index, 0);
    CFontTQ* font = FontGet(index);
    EXPECT_EQ(font->m_glyphCount, kMonoGlyphs);
    EXPECT_EQ(font->m_first, 0);
    EXPECT_EQ(font->m_last, 255);
    EXPECT_STREQ(Font_GetName(index), "__newfont0");
    EXPECT_GE(font->m_textureIndex, 0);
    const int32_t advance = font->GlyphShift('A');
    EXPECT_GT(advance, 0);
    for (uint32_t c = 'B'; c <= 'Z'; ++c)
        EXPECT_EQ(font->GlyphShift(c), advance) << char(c);
    EXPECT_GT(font->m_lineHeight, 12);
}

TEST_F(FontFile, SystemFoldersAreSearchedWithTtfAppended)
{
    std::filesystem::create_directories(m_root / "system/fonts/truetype");
    std::filesystem::copy_file(kMono, m_root / "system/fonts/truetype/SystemMono.ttf");
    setenv("XDG_DATA_DIRS", ("/nonexistent:" + (m_root / "system").string()).c_str(), 1);
    EXPECT_GE(Font_AddFile("SystemMono", 12, false, false, 32, 127), 0);
    // A name with a folder in it is not looked for there.
    EXPECT_EQ(Font_AddFile("truetype/SystemMono", 12, false, false, 32, 127), -1);
}

TEST_F(FontFile, MissingFileGivesMinusOneAndSaysSo)
{
    RecordingConsole console;
    EXPECT_EQ(Font_AddFile("absent.ttf", 12, false, false, 32, 127), -1);
    EXPECT_EQ(console.text, "FreeType :: unable to find font file absent.ttf\n");
    EXPECT_EQ(Font_Count(), 0);
}

TEST_F(FontFile, AnyPageSizeKeepsTheCellsInsideTheTexture)
{
    for (int32_t size : {8, 0, -1024}) {
        SCOPED_TRACE(size);
        g_FontTexturePageSize = size;
        const int32_t index = Font_AddFile("mono.ttf", 12, false, false, 32, 127);
        ASSERT_GE(index, 0);
        Text_SetFont(index);
        Text_Draw(0, 0, "A", -1, -1);
        const FontGlyph* a = FontGet(index)->FindGlyph('A');
        const TextureEntry* texture = TextureGetUsedEntry(FontGet(index)->m_textureIndex);
        ASSERT_NE(texture, nullptr);
        EXPECT_GE(a->x, 2);
        EXPECT_LE(a->x + a->w, texture->width);
        EXPECT_LE(a->y + a->h, texture->height);
        EXPECT_EQ(Captured<GR_Vertex24>().size(), 6u);
        StartCapture();
        Font_Delete(index);
    }
}

TEST_F(FontFile, RefillingACellFlushesOnlyWhenItWasUsedThisFrame)
{
    g_FontTexturePageSize = 0; // room for a few cells only
    const int32_t index = Font_AddFile("mono.ttf", 12, false, false, 32, 127);
    ASSERT_GE(index, 0);
    CFontTQ* font = FontGet(index);
    const int32_t cells = font->m_pCache->CellCount();
    ASSERT_LT(cells, 20);
    Text_SetFont(index);
    g_DrawnFrameCount = 100;
    std::string letters;
    for (int32_t i = 0; i < cells; ++i)
        letters += char('A' + i);
    Text_Draw(0, 0, letters.c_str(), -1, -1); // fills every cell, flushing nothing
    ASSERT_EQ(Captured<GR_Vertex24>().size(), 6u * size_t(cells));
    const FontGlyph* a = font->FindGlyph('A');
    ASSERT_GE(a->x, 0);

    // The next letter takes the cell filled first, which a quad of this frame still reads.
    const FontGlyph* next = font->FindGlyph(uint32_t('A' + cells));
    EXPECT_TRUE(Captured<GR_Vertex24>().empty());
    EXPECT_EQ(a->x, -1);
    EXPECT_EQ(a->y, -1);
    EXPECT_GE(next->x, 0);

    // In a later frame cells are refilled without a flush, and 'A' is placed again.
    g_DrawnFrameCount = 101;
    AllocVerts(PRIM_TRIANGLELIST, TextureGet(font->m_textureIndex), 24, 6);
    EXPECT_GE(font->FindGlyph('A')->x, 0);
    EXPECT_EQ(Captured<GR_Vertex24>().size(), 6u);
}

} // namespace
