// The window's services that need no window: fitting the header's size to the screen, the
// window state of the built-ins, mapping clicks into rooms through the view records, message
// boxes without a display, the splash letterbox and the embedded image table.
#include "core/Game_Data.h"
#include "game/Run_State.h"
#include "room/Application_Surface.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Textures.h"
#include "platform/window/Platform_MessageBox.h"
#include "game/Room.h"
#include "room/Room_Views.h"
#include "shell/CommandLine.h"
#include "gfx/Embedded_Blocks.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "core/Message_Box.h"
#include "shell/Splash_Screen.h"
#include "shell/Window_Main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each case runs FitWindowToScreen on a 1280 x 720 screen with a caption 30 high. The width is cut
// first and the height after it, so an oversized window can be cut twice.
TEST(WindowFit, WidthThenHeightAreCutToTheScreen)
{
    struct Case
    {
        int width, height;
        uint32_t flags;
        int expectWidth, expectHeight;
    };
    // Without keep aspect each side is cut alone, so 2560 x 1600 becomes 1280 x 690. Without a
    // caption the whole 720 is usable: 1280 x 800 is then cut to 720 high and 1280 * 720 / 800 =
    // 1152 wide.
    const Case cases[] = {
        {800, 600, 0, 800, 600},
        // keep aspect: 2560 x 1600 -> 1280 x 800, then the height to 720 - 30 and the width scaled
        {2560, 1600, WINDOWFLAG_KEEP_ASPECT, 1104, 690},
        {2560, 1600, 0, 1280, 690},
        {2560, 1600, WINDOWFLAG_KEEP_ASPECT | WINDOWFLAG_NO_CAPTION, 1152, 720},
    };
    for (const Case& c : cases) {
        int w = c.width, h = c.height;
        FitWindowToScreen(&w, &h, 1280, 720, 30, c.flags);
        EXPECT_EQ(w, c.expectWidth) << c.width << "x" << c.height << " flags " << c.flags;
        EXPECT_EQ(h, c.expectHeight) << c.width << "x" << c.height << " flags " << c.flags;
    }
}

TEST(WindowState, CursorColourSizeAndFullscreen)
{
    const int32_t cursorBefore = g_CurrentCursor;
    WindowSetCursor(-20);
    EXPECT_EQ(WindowGetCursor(), -20);
    EXPECT_EQ(g_CurrentCursor, cursorBefore) << "a kind without a cursor leaves the shown one";
    WindowSetCursor(-3);
    EXPECT_EQ(g_CurrentCursor, 2);
    // The index is not at a fixed distance from the kind: -3 gives 2, but -16 gives 11 and -22
    // gives 14, so a subtraction cannot replace the mapping.
    EXPECT_EQ(WindowCursorIndex(-16), 11);
    EXPECT_EQ(WindowCursorIndex(-22), 14);

    // Only the low 24 bits are kept: 0xFFFFFFFF reads back as 0xFFFFFF, which is 16777215.
    WindowSetColour(0xFFFFFFFFu);
    EXPECT_EQ(WindowGetColour(), 16777215u);

    g_DisplayResetCountdown = 0;
    g_PendingWidth = g_PendingHeight = -1;
    // A width of 0 drops the whole request: neither the pending size nor the countdown moves from
    // the values set just above.
    WindowSetSize(0, 100);
    EXPECT_EQ(g_PendingWidth, -1);
    EXPECT_EQ(g_DisplayResetCountdown, 0);
    WindowSetSize(320, 200); // no window: its client size is 0 x 0, so this is a change
    EXPECT_EQ(g_PendingWidth, 320);
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    g_DisplayResetCountdown = 1;
    WindowSetSize(330, 200);
    EXPECT_EQ(g_DisplayResetCountdown, 1) << "a pending immediate reset stays immediate";

    g_DisplayResetCountdown = 0;
    // Going fullscreen keeps the back buffer's size as the windowed one, so it needs a known value
    // before the switch.
    g_BackBufferWidth = 640;
    g_BackBufferHeight = 480;
    WindowSetFullscreen(true);
    EXPECT_TRUE(WindowGetFullscreen());
    EXPECT_EQ(g_WindowedWidth, 640);
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    g_DisplayResetCountdown = 0;
    WindowSetFullscreen(true);
    EXPECT_EQ(g_DisplayResetCountdown, 0) << "no change, no reset";
    // Leaving fullscreen is a change as well, so the countdown and the pending size are cleared
    // after it; otherwise a later test would start with a reset under way.
    WindowSetFullscreen(false);
    g_DisplayResetCountdown = 0;
    g_PendingWidth = g_PendingHeight = -1;
}

// Gives each test empty view records and a current room, with the application surface's globals
// saved before and put back after. Tests then add the records they need through SetViewRecord.
class ViewMapping : public testing::Test
{
protected:
    void SetUp() override
    {
        m_surface = g_ApplicationSurfaceState;
        m_surfaceWidth = g_ApplicationSurfaceWidth;
        m_surfaceHeight = g_ApplicationSurfaceHeight;
        m_version2 = g_IsVersion2Data;
        g_IsVersion2Data = false;
        InitViewRecords();
        // Window, frame and surface share one size at scale 1, so any difference between a window
        // point and its room point comes from the view record or the room's size.
        g_WindowWidth = g_FrameWidth = 640;
        g_WindowHeight = g_FrameHeight = 480;
        g_ApplicationSurfaceState.keepAspect = 0;
        g_ApplicationSurfaceWidth = 640;
        g_ApplicationSurfaceHeight = 480;
        g_ApplicationSurfaceState.screenScaleX = g_ApplicationSurfaceState.screenScaleY = 1.0f;
        // The room is twice the window in both directions, which gives the factor 2 seen when no
        // view takes the point.
        m_room.m_width = 1280;
        m_room.m_height = 960;
        g_pCurrentRoom = &m_room;
    }
    void TearDown() override
    {
        g_ApplicationSurfaceState = m_surface;
        g_ApplicationSurfaceWidth = m_surfaceWidth;
        g_ApplicationSurfaceHeight = m_surfaceHeight;
        // The room is a member of the fixture and dies with it, so the global pointer must not
        // outlive the test.
        g_pCurrentRoom = nullptr;
        g_IsVersion2Data = m_version2;
        InitViewRecords();
    }

    ApplicationSurfaceState m_surface{};
    int32_t m_surfaceWidth = -1, m_surfaceHeight = -1;
    CRoom m_room;
    bool m_version2 = false;
};

TEST_F(ViewMapping, AClickMapsThroughAViewRecord)
{
    // The left half of the window shows room area (100, 50) of size 160 x 240.
    SetViewRecord(0, 0, 0, 320, 480, 100, 50, 160, 240, 0, -1, -1);
    int x = -1, y = -1;
    // The click is halfway across and down the 320 x 480 port, so it lands halfway into the area:
    // 100 + 80 = 180 and 50 + 120 = 170.
    WindowToRoomThroughView(0, 160, 240, &x, &y);
    EXPECT_EQ(x, 180);
    EXPECT_EQ(y, 170);

    // The same view turned by 90 degrees maps about the view's centre.
    SetViewRecord(1, 0, 0, 320, 480, 100, 50, 160, 240, 90, -1, -1);
    // Unturned, this point would be (260, 170), 80 to the right of the centre (180, 170). The turn
    // moves that offset to 80 below the centre, giving (180, 250).
    WindowToRoomThroughView(1, 320, 240, &x, &y);
    EXPECT_EQ(x, 180);
    EXPECT_EQ(y, 250);

    // An unrecorded view, or one without a port, leaves the outputs alone.
    x = y = 7;
    WindowToRoomThroughView(5, 1, 1, &x, &y);
    WindowToRoomThroughView(99, 1, 1, &x, &y);
    SetViewRecord(2, 0, 0, 0, 0, 0, 0, 10, 10, 0, -1, -1);
    WindowToRoomThroughView(2, 1, 1, &x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);

    int wx = 0, wy = 0;
    // The way back undoes the first mapping: (180 - 100) * 320 / 160 = 160 and (170 - 50) * 480 /
    // 240 = 240.
    RoomToWindowThroughView(0, 180, 170, &wx, &wy);
    EXPECT_EQ(wx, 160);
    EXPECT_EQ(wy, 240);
}

TEST_F(ViewMapping, TheMouseMapsThroughTheViewUnderIt)
{
    // The two ports lie side by side and show areas far apart in the room, so a point mapped
    // through the wrong view gives a plainly different x.
    m_room.m_views[0].visible = m_room.m_views[1].visible = true;
    SetViewRecord(0, 0, 0, 320, 480, 0, 0, 320, 480, 0, -1, -1);
    SetViewRecord(1, 320, 0, 320, 480, 1000, 0, 320, 480, 0, -1, -1);
    int x = 0, y = 0;
    // x 400 lies 80 into the second port, which starts at 320. Port and area have the same size,
    // so the result is 1000 + 80.
    WindowMouseToRoom(400, 100, &x, &y);
    EXPECT_EQ(x, 1080);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(ViewAtWindowPoint(400, 100), 1);
    WindowMouseToRoom(100, 100, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(ViewAtWindowPoint(100, 100), 0);

    // Through device 0, as mouse_x reads it.
    IO_OnMouseMove(400, 100);
    IO_CopyPendingState();
    EXPECT_EQ(DeviceMouseRoomX(0), 1080);
    EXPECT_EQ(DeviceMouseRoomY(0), 100);
    EXPECT_EQ(DeviceMouseRoomX(10), 0);

    // A view drawn to a surface is no candidate: the room is scaled to the window instead.
    m_room.m_views[0].surface = m_room.m_views[1].surface = 3;
    // The records are unchanged, so it is the surface set on the room's views that rules them out.
    // The room is 1280 x 960 in a 640 x 480 window, so 100 becomes 200.
    WindowMouseToRoom(100, 100, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(ViewAtWindowPoint(100, 100), -1);

    // Without a room, the room position is the window position.
    g_pCurrentRoom = nullptr;
    EXPECT_EQ(DeviceMouseRoomX(0), IO_GetDeviceX(0));
}

TEST_F(ViewMapping, LetterboxKeepsTheSurfaceAspect)
{
    g_ApplicationSurfaceState.keepAspect = 1;
    g_ApplicationSurfaceWidth = 320;
    g_ApplicationSurfaceHeight = 120; // wider than the window: bars above and below
    int left = 0, top = 0, right = 0, bottom = 0;
    // The 320 x 120 surface is scaled by 2 to fill the width, giving 640 x 240. The 240 rows left
    // over are split into bars of 120, so the picture runs from 120 to 360.
    GetLetterboxRect(&left, &top, &right, &bottom);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 120);
    EXPECT_EQ(right, 640);
    EXPECT_EQ(bottom, 360);
    g_ApplicationSurfaceState.enabled = 0;
    // With the surface disabled its aspect no longer counts and the rectangle is the whole window.
    GetLetterboxRect(&left, &top, &right, &bottom);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 480);
    g_ApplicationSurfaceState.enabled = 1;

    // A degenerate window size never divides by zero.
    g_WindowWidth = 0;
    int x = 5, y = 5;
    SetViewRecord(0, 0, 0, 320, 480, 0, 0, 320, 480, 0, -1, -1);
    // With a window width of 0 the mapping writes nothing, so x keeps the 5 it came in with.
    WindowToRoomThroughView(0, 10, 10, &x, &y);
    EXPECT_EQ(x, 5);
}

// Answers a message box in place of a player. It writes title and text, joined by a bar, to the
// std::string behind user, which must stay alive while the responder is set. ShowMessage turns the
// returned 0 into MESSAGEBOX_OK.
int AnswerSecondButton(const PlatformMessageBox& box, void* user)
{
    *static_cast<std::string*>(user) = std::string(box.title) + "|" + box.text;
    return 0;
}

TEST(MessageBox, HeadlessAnswersOkAndWritesTheText)
{
    const bool headless = g_Headless;
    g_Headless = true;
    // Both streams are captured because the test accepts the text on either one; the line break it
    // looks for is not part of the message passed in.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ShowMessage("Nothing to show"), MESSAGEBOX_OK);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE((err + out).find("Nothing to show\n"), std::string::npos);
    g_Headless = headless;
}

TEST(MessageBox, AScriptedResponderAnswersWithTheCaptionAsTitle)
{
    std::string seen;
    PlatformMessageBox_SetResponder(AnswerSecondButton, &seen);
    WindowSetCaption("My Game");
    EXPECT_EQ(ShowMessage("Hello"), MESSAGEBOX_OK);
    // The responder holds a pointer to the local string, so it has to be removed before the test
    // returns.
    PlatformMessageBox_SetResponder(nullptr, nullptr);
    EXPECT_EQ(seen, "My Game|Hello");
    // A null caption reads back as an empty string, not as null, and leaves no title behind for
    // later tests.
    WindowSetCaption(nullptr);
    EXPECT_STREQ(WindowGetCaption(), "");
}

TEST(Splash, LetterboxMargins)
{
    float left = 0, top = 0, right = 0, bottom = 0;
    // The window size comes first, then the picture's. 1920 x 1080 scaled to a width of 1024 is
    // 576 high, leaving (768 - 576) / 2 = 96 above and below.
    SplashLetterbox(1024, 768, 1920, 1080, &left, &top, &right, &bottom);
    EXPECT_FLOAT_EQ(left, 0.0f);
    EXPECT_FLOAT_EQ(right, 1024.0f);
    EXPECT_FLOAT_EQ(top, 96.0f);
    EXPECT_FLOAT_EQ(bottom, 672.0f);
    // Here the height limits: the square grows to 400 x 400 and is centred, from 300 to 700.
    SplashLetterbox(1000, 400, 100, 100, &left, &top, &right, &bottom);
    EXPECT_FLOAT_EQ(left, 300.0f);
    EXPECT_FLOAT_EQ(right, 700.0f);
    // A window height of 0 still gives an edge at the full width instead of a failed division.
    SplashLetterbox(1000, 0, 100, 100, &left, &top, &right, &bottom);
    EXPECT_FLOAT_EQ(right, 1000.0f);
}

TEST(EmbeddedBlocks, TableHoldsRawBlocksAndPngs)
{
    SetEmbeddedBlocks(EmbeddedBlocks_Image());
    uint32_t size = 0;
    for (int i = 0; i < EMBEDDED_BLOCK_COUNT; ++i) {
        const uint8_t* block = EmbeddedBlock_Data(i, &size);
        ASSERT_NE(block, nullptr) << i;
        // Testing the first and the last byte shows that the block lies inside the image from end
        // to end.
        EXPECT_TRUE(EmbeddedBlocks_Contains(block) && EmbeddedBlocks_Contains(block + size - 1)) << i;
        if (i < 16) {
            EXPECT_EQ(std::memcmp(block, "RAW ", 4), 0) << i;
            // The size is 16 bytes plus four for each pixel: 16 + 64 * 64 * 4 = 16400 for the
            // first fifteen blocks, and 16 + 256 * 128 * 4 = 131088 for block 15.
            const uint32_t side = i == 15 ? 256 : 64;
            EXPECT_EQ(size, 16 + side * (i == 15 ? 128 : 64) * 4) << i;
        } else {
            EXPECT_EQ(std::memcmp(block, "\x89PNG", 4), 0) << i;
        }
    }
    // The valid indexes run from 0 to the count less one; the nearest index on either side gives
    // null.
    EXPECT_EQ(EmbeddedBlock_Data(EMBEDDED_BLOCK_COUNT, &size), nullptr);
    EXPECT_EQ(EmbeddedBlock_Data(-1, &size), nullptr);
    EXPECT_EQ(LoadEmbeddedBlock(EMBEDDED_BLOCK_COUNT), nullptr) << "no data gives no texture";
    int local = 0;
    EXPECT_FALSE(EmbeddedBlocks_Contains(&local));
}

} // namespace
