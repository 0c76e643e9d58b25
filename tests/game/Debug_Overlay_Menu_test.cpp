// The hidden menu's input: clicks released through the input layer, one frame each, mapped to
// the overlay's flags. No device is needed.
#include "game/Debug_Overlay.h"
#include "game/Debug_Timing.h"
#include "game/Game_Header.h"
#include "gfx/Graphics_Display.h"
#include "game/Room.h"
#include "shell/CommandLine.h"
#include "shell/IO_Input.h"
#include "shell/Window_Main.h"

#include <gtest/gtest.h>

namespace {

class DebugMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved[0] = g_WindowWidth;
        m_saved[1] = g_WindowHeight;
        m_saved[2] = g_BackBufferWidth;
        m_saved[3] = g_BackBufferHeight;
        g_WindowWidth = g_BackBufferWidth = 640;
        g_WindowHeight = g_BackBufferHeight = 480;
        g_pCurrentRoom = nullptr;
        g_GameHeader.overlayName = nullptr; // an earlier test's game data is gone
        g_DebugOverlayFlags = 0;
        IO_StartFrame(); // the first input step drops what came before it
        ClickCell(5, 5); // no sequence starts there: whatever an earlier test began is dropped
    }

    void TearDown() override
    {
        g_DebugOverlayFlags = 0;
        g_WindowWidth = m_saved[0];
        g_WindowHeight = m_saved[1];
        g_BackBufferWidth = m_saved[2];
        g_BackBufferHeight = m_saved[3];
    }

    static void Frame()
    {
        IO_StartFrame();
        DebugTiming_Reset();
        DebugOverlay_Draw();
    }

    // A click within one frame: held in that frame, released (and so acted on) in the next.
    static void ClickAt(int x, int y)
    {
        IO_OnMouseMove(x, y);
        IO_OnMouseDown(1, x, y);
        IO_OnMouseUp(1, x, y);
        Frame();
        Frame();
    }

    // The centre of a cell of the 10 x 10 division of the 640 x 480 window.
    static void ClickCell(int column, int row)
    {
        ClickAt(column * 64 + 32, row * 48 + 24);
    }

    static void Enter(const DebugClickStep* steps, int count)
    {
        for (int i = 0; i < count; ++i)
            ClickCell(steps[i].column, steps[i].row);
    }

    static void OpenMenuWithOptions()
    {
        Enter(g_DebugMenuSequence, DEBUG_MENU_STEPS);
        ASSERT_EQ(g_DebugOverlayFlags, DEBUG_OVERLAY_MENU);
        Enter(g_DebugOptionsSequence, DEBUG_OPTIONS_STEPS);
        ASSERT_EQ(g_DebugOverlayFlags, DEBUG_OVERLAY_MENU | DEBUG_OVERLAY_OPTIONS);
    }

    int m_saved[4] = {};
};

} // namespace

TEST_F(DebugMenu, TheSevenStepSequenceOpensTheMenuAndAWrongCellStartsItAgain)
{
    for (int i = 0; i + 1 < DEBUG_MENU_STEPS; ++i) {
        ClickCell(g_DebugMenuSequence[i].column, g_DebugMenuSequence[i].row);
        EXPECT_EQ(g_DebugOverlayFlags, 0) << "after step " << i;
    }
    ClickCell(5, 5); // wrong in place of the last step
    ClickCell(g_DebugMenuSequence[DEBUG_MENU_STEPS - 1].column, g_DebugMenuSequence[DEBUG_MENU_STEPS - 1].row);
    EXPECT_EQ(g_DebugOverlayFlags, 0);

    // A step matches within its tolerance; a click outside the window leaves the position alone.
    ClickCell(g_DebugMenuSequence[0].column + 1, g_DebugMenuSequence[0].row + 1);
    ClickAt(700, 10);
    for (int i = 1; i < DEBUG_MENU_STEPS; ++i)
        ClickCell(g_DebugMenuSequence[i].column, g_DebugMenuSequence[i].row);
    EXPECT_EQ(g_DebugOverlayFlags, DEBUG_OVERLAY_MENU);

    // Moving the mouse without a release feeds nothing.
    IO_OnMouseMove(5, 5);
    Frame();
    EXPECT_EQ(g_DebugOverlayFlags, DEBUG_OVERLAY_MENU);
}

TEST_F(DebugMenu, TheEightStepSequenceShowsTheOptionsAndCloseHidesBothInOneClick)
{
    OpenMenuWithOptions();
    ClickAt(640 - 50, 88); // the "CLOSE" box
    EXPECT_EQ(g_DebugOverlayFlags, 0);

    // Its edges are outside: x 560 and 624, y 80 and 96 miss.
    OpenMenuWithOptions();
    for (const auto& [x, y] : {std::pair{560, 88}, {624, 88}, {590, 80}, {590, 96}})
        ClickAt(x, y);
    EXPECT_EQ(g_DebugOverlayFlags, DEBUG_OVERLAY_MENU | DEBUG_OVERLAY_OPTIONS);
}

TEST_F(DebugMenu, WithTheOptionsShownTheFpsAndAudioBoxesToggle)
{
    OpenMenuWithOptions();
    struct Case
    {
        int x, y, flag;
    };
    for (const Case c : {Case{11, 11, DEBUG_OVERLAY_FRAME_RATE}, {73, 25, DEBUG_OVERLAY_FRAME_RATE},
                         {11, 31, DEBUG_OVERLAY_AUDIO}, {73, 45, DEBUG_OVERLAY_AUDIO}, {10, 31, 0}, {40, 28, 0}}) {
        const int before = g_DebugOverlayFlags;
        ClickAt(c.x, c.y);
        EXPECT_EQ(g_DebugOverlayFlags, before ^ c.flag) << c.x << "," << c.y;
    }
}

TEST_F(DebugMenu, ClicksAreMappedIntoTheRoomBeforeTheyAreTested)
{
    // A room half the window's size: the mouse at twice a cell's centre maps onto that centre.
    CRoom room;
    room.m_width = 320;
    room.m_height = 240;
    g_pCurrentRoom = &room;
    for (int i = 0; i < DEBUG_MENU_STEPS; ++i)
        ClickAt(g_DebugMenuSequence[i].column * 128 + 64, g_DebugMenuSequence[i].row * 96 + 48);
    g_pCurrentRoom = nullptr;
    EXPECT_EQ(g_DebugOverlayFlags, DEBUG_OVERLAY_MENU);
}
