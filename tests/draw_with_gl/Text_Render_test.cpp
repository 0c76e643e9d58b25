// Text drawn by the renderer under the offscreen driver and read back: a font file's glyphs
// sampled from its glyph cache, right-aligned text ending at x in one draw call, both built-in
// default fonts when no font is set, and the rows of draw_highscore.
#include "data/File_Fixture.h"

#include "core/Game_Data_Reader.h"
#include "draw/Font_Class.h"
#include "draw/Font_File.h"
#include "draw/Font_Main.h"
#include "draw/Text_Draw.h"
#include "draw/Text_State.h"
#include "game/High_Score.h"
#include "game/Run_State.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "platform/window/Main_Window.h"
#include "gfx/Embedded_Blocks.h"
#include "shell/Function_Interaction_HighScores.h"
#include "shell/Window_Main.h"
#include "vm/RValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int kFrame = 96;

class TextRender : public FileLayerTest
{
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", m_root / "game/mono.ttf");
        m_wasVersion2 = g_IsVersion2Data;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SetEmbeddedBlocks(EmbeddedBlocks_Image());
        CreateMainWindow(kFrame, kFrame);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kFrame, kFrame, 0));
        ASSERT_TRUE(BeginFrame());
        SetTextureInterpolation(false);
        SetViewArea(0, 0, kFrame, kFrame, 0);
        Font_Init();
        g_FontTexturePageSize = 1024;
        SetDrawColour(0xFFFFFF);
        SetDrawAlpha(1);
        DrawClear(0xFF000000u);
    }

    void TearDown() override
    {
        Text_Shutdown();
        Font_Shutdown();
        g_IsVersion2Data = m_wasVersion2;
        if (g_SceneBegun)
            GraphicsEndScene();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        FileLayerTest::TearDown();
    }

    // Whether each pixel of the frame drawn so far is lit.
    std::vector<bool> Ink()
    {
        FlushVerts();
        std::vector<bool> ink(size_t(kFrame) * kFrame, false);
        uint8_t* data = GetScreenRegionData(0, 0, kFrame, kFrame);
        if (data == nullptr)
            return ink;
        for (size_t i = 0; i < ink.size(); ++i)
            ink[i] = data[4 * i + 1] > 128;
        std::free(data);
        return ink;
    }

    bool m_wasVersion2 = true;
};

TEST_F(TextRender, RightAlignedGlyphsFromTheCacheEndAtX)
{
    g_FontAddAntialias = false; // 1-bit glyphs: every pixel of a block is fully lit
    const int32_t index = Font_AddFile("mono.ttf", 12, false, false, 32, 127);
    g_FontAddAntialias = true;
    ASSERT_GE(index, 0);
    Text_SetFont(index);
    Text_SetHAlign(2);
    // A batch grows by submitting what it holds; start with room for both quads.
    AllocVerts(PRIM_TRIANGLELIST, nullptr, 24, 60);
    FlushVerts();
    const int32_t calls = g_DrawCallCount;
    Text_Draw(60, 10, "\xE2\x96\x88\xE2\x96\x88", -1, -1); // two full blocks
    const int32_t during = g_DrawCallCount;
    FlushVerts();
    EXPECT_EQ(during, calls);
    EXPECT_EQ(g_DrawCallCount, calls + 1); // both quads in one submission

    // The blocks' ink lies where their cell's bitmap puts it, the line's advance ending at x.
    const FontGlyph* block = FontGet(index)->FindGlyph(0x2588);
    ASSERT_NE(block, nullptr);
    const std::vector<bool> ink = Ink();
    const int row = 10 + block->h - 3;
    const int start = 60 - 2 * block->shift;
    for (int x = 0; x < kFrame; ++x) {
        bool expected = false;
        for (int k = 0; k < 2; ++k) {
            const int left = start + k * block->shift + block->offset;
            expected = expected || (x >= left && x < left + block->w);
        }
        EXPECT_EQ(ink[size_t(row) * kFrame + size_t(x)], expected) << x;
    }
}

TEST_F(TextRender, BothDefaultFontsDrawWhenNoFontIsSet)
{
    for (const bool version2 : {false, true}) {
        SCOPED_TRACE(version2 ? "version 2" : "older data");
        g_IsVersion2Data = version2;
        Text_Shutdown();
        Text_SetFont(-1);
        DrawClear(0xFF000000u);
        Text_Draw(20, 20, "A", -1, -1);
        const FontGlyph* glyph = Text_SelectFont()->FindGlyph('A');
        ASSERT_NE(glyph, nullptr);
        const std::vector<bool> ink = Ink();
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < kFrame; ++y)
            for (int x = 0; x < kFrame; ++x) {
                if (!ink[size_t(y) * kFrame + size_t(x)])
                    continue;
                const bool in = x >= 20 + glyph->offset - 1 && x <= 20 + glyph->offset + glyph->w && y >= 19 &&
                                y <= 20 + glyph->h;
                (in ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 10);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(TextRender, DrawHighScorePutsTenRowsATenthOfTheHeightApart)
{
    Text_SetFont(-1);
    // The rows that hold ink, and where a dash drawn at y = 0 puts its ink.
    auto inkedRows = [this] {
        const std::vector<bool> ink = Ink();
        std::vector<bool> rows(kFrame, false);
        for (int y = 0; y < kFrame; ++y)
            for (int x = 0; x < kFrame; ++x)
                rows[size_t(y)] = rows[size_t(y)] || ink[size_t(y) * kFrame + size_t(x)];
        return rows;
    };
    Text_Draw(0, 0, "-", -1, -1);
    const std::vector<bool> dash = inkedRows();
    int top = 0;
    while (top < kFrame && !dash[size_t(top)])
        ++top;
    int height = 0;
    while (top + height < kFrame && dash[size_t(top + height)])
        ++height;
    ASSERT_GT(height, 0);
    ASSERT_LT(height, 9);

    for (HighScoreEntry& entry : g_HighScores)
        entry.name = "-";
    TRoutine draw = nullptr;
    for (const BuiltinRoutine& routine : HighScoreRoutines())
        if (std::strcmp(routine.name, "draw_highscore") == 0)
            draw = routine.routine;
    ASSERT_NE(draw, nullptr);
    RValue args[4], result;
    const double corners[4] = {0, 0, 200, 95};
    for (int i = 0; i < 4; ++i)
        RValue_SetReal(&args[i], corners[i]);
    RValue_SetUndefined(&result);
    DrawClear(0xFF000000u);
    draw(result, nullptr, nullptr, 4, args);
    HighScore_Clear();

    // The scores end at x = 200, outside the frame, so only the names are seen; the step is
    // 95 / 10, 9 whole pixels.
    const std::vector<bool> rows = inkedRows();
    for (int y = 0; y < kFrame; ++y) {
        const int offset = y - top;
        EXPECT_EQ(rows[size_t(y)], offset >= 0 && offset % 9 < height && offset / 9 < kHighScoreCount) << y;
    }
}

} // namespace
