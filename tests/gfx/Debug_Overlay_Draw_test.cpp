// The overlay drawn by the renderer under the offscreen driver and read back: the timing bars and
// their ticks, the outlined frame-rate line, the menu's shade, and the screen-space mode putting
// back what it found.
#include "game/Debug_Overlay.h"
#include "game/Debug_Text.h"
#include "game/Debug_Timing.h"
#include "game/Game_Header.h"
#include "game/Screen_Overlay.h"
#include "gfx/Debug_Font.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/State_Block.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "platform/window/Main_Window.h"
#include "game/Room.h"
#include "shell/CommandLine.h"
#include "gfx/Embedded_Blocks.h"
#include "shell/Window_Main.h"
#include "support/Overlay_Screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The width divides by four exactly, giving ticks at 0, 40, 80 and 120, and the height leaves 20
// rows below the 100 that the menu shades.
constexpr int kOverlayWidth = 160;
constexpr int kOverlayHeight = 120;

struct OverlayRgb
{
    int r, g, b;
};

class OverlayDraw : public ::testing::Test
{
protected:
    void SetUp() override { OpenOverlayScreen(kOverlayWidth, kOverlayHeight); }
    void TearDown() override { CloseOverlayScreen(); }

    // sleep_for waits at least this long and possibly longer, so the tests work out bar positions
    // from the recorded times, not from the durations asked for.
    static void Sleep(int ms)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

::testing::AssertionResult PixelIs(int x, int y, OverlayRgb expected)
{
    const uint32_t p = ReadScreenPixel(x, y);
    // Red sits in the low byte, then green, then blue. Each channel may differ by up to 12, which
    // absorbs rounding in blending and read-back.
    const OverlayRgb got{int(p & 0xFF), int(p >> 8 & 0xFF), int(p >> 16 & 0xFF)};
    if (std::abs(got.r - expected.r) <= 12 && std::abs(got.g - expected.g) <= 12 && std::abs(got.b - expected.b) <= 12)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g << ","
                                         << got.b << ", expected " << expected.r << "," << expected.g << ","
                                         << expected.b;
}

// Matches the clear colour 0xFF400000, whose 0x40 lies in the blue byte: 64.
constexpr OverlayRgb kBackground{0, 0, 64};
constexpr OverlayRgb kTotal{128, 0, 0};
constexpr OverlayRgb kUpdate{0, 255, 0};
constexpr OverlayRgb kOverlayWhite{255, 255, 255};
constexpr OverlayRgb kOverlayBlack{0, 0, 0};

} // namespace

TEST_F(OverlayDraw, FrameRateBarsTicksAndOutlinedText)
{
    ASSERT_NE(g_pDebugFontTexture, nullptr);
    EXPECT_EQ(g_DebugLineHeight, 15);
    DrawClear(0xFF400000u);
    g_FpsReal = 0.0f; // the line shows the previous frame's rate: "0fps"
    g_DebugOverlayFlags = DEBUG_OVERLAY_FRAME_RATE;
    // The sleeps before, inside and after the section give three stretches of time, so the total
    // bar should show on both sides of the update bar.
    DebugTiming_Reset();
    Sleep(15);
    DebugTiming_Begin(0xFF00FF00u, "Update");
    Sleep(15);
    DebugTiming_End();
    Sleep(15);
    DebugOverlay_Draw();
    FlushVerts();

    ASSERT_EQ(DebugTiming_Count(), 2);
    const DebugTimingMarker* m = DebugTiming_Markers();
    const int64_t start = DebugTiming_FrameStart();
    // Turns a time into a pixel column, truncating: half a period after the start lands on x = 80.
    auto X = [&](int64_t t) { return int((t - start) / DEBUG_BAR_PERIOD_US * kOverlayWidth); };
    // A slow machine can run past the period, so bar ends are clamped to the right edge of the
    // screen.
    const int totalEnd = std::min(X(m[0].end), kOverlayWidth);
    const int updateStart = X(m[1].start);
    const int updateEnd = std::min(X(m[1].end), kOverlayWidth);
    // The loop skips one column either side of every edge, so the update bar needs some width to
    // be tested at all. Starting at 50 and ending at 55, it still leaves columns 52 and 53, unless
    // a tick covers them.
    ASSERT_LT(updateStart + 4, updateEnd);
    const int quarter = kOverlayWidth / 4;
    // Covers a tick's column and its neighbours, such as 39, 40 and 41.
    auto OnTick = [&](int x) { return x % quarter <= 1 || x % quarter == quarter - 1; };
    for (int x = 1; x < kOverlayWidth; ++x) {
        if (OnTick(x) || std::abs(x - updateStart) <= 1 || std::abs(x - updateEnd) <= 1 || std::abs(x - totalEnd) <= 1)
            continue;
        // The update bar lies over the total bar, so the total's colour is expected before and
        // after it, and the background beyond both.
        const OverlayRgb expected =
            x < updateStart ? kTotal : x < updateEnd ? kUpdate : x < totalEnd ? kTotal : kBackground;
        EXPECT_TRUE(PixelIs(x, 15, expected));
        EXPECT_TRUE(PixelIs(x, 19, expected));
        EXPECT_TRUE(PixelIs(x, 21, kBackground)) << "the bars end at y = 20";
    }
    // The ticks stand at each quarter of the width over the bars, from y 8 (above the bars, the
    // text hides the first one).
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(PixelIs(i * quarter, 15, kOverlayWhite));
        EXPECT_TRUE(PixelIs(i * quarter, 19, kOverlayWhite));
        if (i > 0) {
            EXPECT_TRUE(PixelIs(i * quarter, 9, kOverlayWhite));
            // At the first tick this samples x = 45, so it also relies on the "0fps" text ending
            // before that column.
            EXPECT_TRUE(PixelIs(i * quarter + 5, 9, kBackground));
        }
    }

    // The line's first glyph, '0' at the top-left corner: white where inked, black where only
    // a diagonal copy of the outline reaches.
    const DebugFontGlyph& zero = *DebugFont_Glyph('0');
    auto Inked = [&](int i, int j) {
        // The outline check asks for neighbours outside the glyph, and without this guard those
        // would read bits belonging to other parts of the font bitmap.
        if (i < 0 || j < 0 || i >= zero.width || j >= zero.height)
            return false;
        // Bits are packed with the leftmost pixel highest: bit 10 is in byte 1, shifted down by 5.
        const int bit = (zero.y + j) * DEBUG_FONT_WIDTH + zero.x + i;
        return ((g_DebugFontBits[bit / 8] >> (7 - bit % 8)) & 1) != 0;
    };
    int white = 0, black = 0;
    for (int j = 0; j < zero.height - 1; ++j)
        for (int i = 1; i < zero.width - 2; ++i) {
            // Ink is tested first because the white text covers the black copies wherever they
            // overlap.
            if (Inked(i, j)) {
                EXPECT_TRUE(PixelIs(i, j, kOverlayWhite));
                ++white;
            } else if (Inked(i - 1, j - 1) || Inked(i + 1, j - 1) || Inked(i - 1, j + 1) || Inked(i + 1, j + 1)) {
                EXPECT_TRUE(PixelIs(i, j, kOverlayBlack));
                ++black;
            }
        }
    // Keeps the loop from passing without having compared a reasonable number of pixels of either
    // colour.
    EXPECT_GT(white, 10);
    EXPECT_GT(black, 10);
}

TEST_F(OverlayDraw, TheMenuDarkensTheTopHundredRows)
{
    DrawClear(0xFFFFFFFFu);
    g_DebugOverlayFlags = DEBUG_OVERLAY_MENU;
    DebugOverlay_Draw();
    FlushVerts();
    // About a quarter of the white is left: 255 / 4 is 63.75.
    const OverlayRgb shaded{63, 63, 63};
    for (int y : {0, 30, 99})
        EXPECT_TRUE(PixelIs(2, y, shaded));
    EXPECT_TRUE(PixelIs(kOverlayWidth - 2, 99, shaded));
    EXPECT_TRUE(PixelIs(2, 100, kOverlayWhite));
    EXPECT_TRUE(PixelIs(kOverlayWidth - 2, 110, kOverlayWhite));
}

TEST_F(OverlayDraw, ScreenSpaceModeDrawsInBackBufferPixelsAndPutsEverythingBack)
{
    // Each state starts at the opposite of what the overlay mode is expected to set, so both the
    // change and its undoing can be seen.
    StateBlockSetRenderState(RS_ZTESTENABLE, 1);
    StateBlockSetRenderState(RS_CULLMODE, 2);
    StateBlockSetRenderState(RS_LIGHTING, 1);
    StateBlockSetRenderState(RS_FOGENABLE, 1);
    StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
    SetViewMatrices(40.0f, 30.0f, 80.0f, 60.0f, 0.0f); // a room view the overlay must ignore
    // Copied by value, since the mode changes the live array in place.
    std::vector<uint32_t> states(StateBlock.requestedRender, StateBlock.requestedRender + RENDER_STATE_COUNT);
    float view[16], projection[16];
    GetMatrix(MATRIX_VIEW, view);
    GetMatrix(MATRIX_PROJECTION, projection);
    const int depth = StateBlock.stackDepth;

    DrawClear(0xFF400000u);
    ScreenOverlay_Begin();
    EXPECT_EQ(StateBlock.stackDepth, depth + 1);
    for (int id : {RS_ZTESTENABLE, RS_CULLMODE, RS_LIGHTING, RS_FOGENABLE})
        EXPECT_EQ(StateBlockGetRenderState(id), 0u) << id;
    EXPECT_EQ(StateBlockGetRenderState(RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(g_BoundTextures[0], g_pDebugFontTexture);
    // Covers columns 10 to 13 and rows 20 to 22, so 14 and 23 are the first ones outside.
    DebugRect_Draw(10, 20, 4, 3, 0xFF0000FFu);
    ScreenOverlay_End();
    // Flushed after the mode has ended, so the pixel checks also show that the rectangle kept the
    // overlay's matrices and did not pick up the restored room view.
    FlushVerts();

    EXPECT_TRUE(PixelIs(10, 20, OverlayRgb{255, 0, 0}));
    EXPECT_TRUE(PixelIs(13, 22, OverlayRgb{255, 0, 0}));
    EXPECT_TRUE(PixelIs(14, 22, kBackground));
    EXPECT_TRUE(PixelIs(13, 23, kBackground));
    EXPECT_TRUE(PixelIs(9, 19, kBackground));

    // Comparing the whole array also catches a state left changed that is not among the five
    // checked above.
    EXPECT_EQ(std::vector<uint32_t>(StateBlock.requestedRender, StateBlock.requestedRender + RENDER_STATE_COUNT), states);
    float after[16];
    GetMatrix(MATRIX_VIEW, after);
    EXPECT_EQ(std::memcmp(after, view, sizeof view), 0);
    GetMatrix(MATRIX_PROJECTION, after);
    EXPECT_EQ(std::memcmp(after, projection, sizeof projection), 0);
    EXPECT_EQ(StateBlock.stackDepth, depth);
}
