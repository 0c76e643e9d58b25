// The main window under the offscreen driver: its events as the window procedure sees them
// (close, resize, focus), its caption and cursor, and the splash drawn in a frame.
#include "core/Runner_State.h"
#include "Gfx_Fixture.h"

#include "game/Game_Header.h"
#include "gfx/Embedded_Blocks.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "shell/Runner.h"
#include "shell/Splash_Screen.h"
#include "shell/Window_Main.h"

#include <string>

namespace {

// Runs each window test against its own window of kSize by kSize. A test pushes synthetic SDL
// events, lets ProcessMessages dispatch them and then reads the outcome from globals. Those
// globals outlive the window, so the resize countdown and pending size are reset on the way in and
// on the way out.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(kSize, kSize);
        ASSERT_NE(g_hMainWindow, nullptr);
        // Handles whatever creating the window queued before the resize globals are reset; in the
        // other order a start-up size event could leave a countdown running.
        ProcessMessages();
        g_DisplayResetCountdown = 0;
        g_PendingWidth = g_PendingHeight = -1;
    }

    void TearDown() override
    {
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_DisplayResetCountdown = 0;
        g_PendingWidth = g_PendingHeight = -1;
    }

    // The event carries the window's ID, as a real one would. A failed ASSERT here only leaves
    // this helper, not the calling test. SDL_PushEvent returns 1 when queued and 0 when a filter
    // drops the event.
    static void PushWindowEvent(Uint8 kind, int data1 = 0, int data2 = 0)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(g_hMainWindow);
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
};

TEST_F(MainWindowTest, CloseRequestPrintsTheEndAndQuitsTheMainLoop)
{
    // Both flags start at the opposite of the expected result, so only the close handling can make
    // the checks pass.
    g_MainLoopRunning = 1;
    g_QuitSeen = 0;
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ProcessMessages();
    // The streams are joined because the test does not care which of the two receives the line.
    const std::string text = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("###game_end###254\n"), std::string::npos);
    EXPECT_EQ(g_MainLoopRunning, 0);
    EXPECT_EQ(g_QuitSeen, 1);
}

TEST_F(MainWindowTest, UserResizeRequestsARendererResizeAfterTheFirstSize)
{
    g_SkipFirstSize = 1;
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 100, 80);
    ProcessMessages();
    EXPECT_EQ(g_SkipFirstSize, 0);
    EXPECT_EQ(g_DisplayResetCountdown, 0) << "the first size after start is not a resize";

    // The same 100 x 80 as before: the only difference is that g_SkipFirstSize has been used up.
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 100, 80);
    ProcessMessages();
    EXPECT_EQ(g_PendingWidth, 100);
    EXPECT_EQ(g_PendingHeight, 80);
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    EXPECT_EQ(g_WindowSizeChanged, 1);

    // While a countdown runs a further size waits; a size with no area asks for -1 x -1.
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 120, 90);
    ProcessMessages();
    EXPECT_EQ(g_PendingWidth, 100);
    // Ends the countdown by hand so that the next size is taken up. For 0 x 90 both pending values
    // become -1, although 90 alone would be a valid height.
    g_DisplayResetCountdown = 0;
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 0, 90);
    ProcessMessages();
    EXPECT_EQ(g_PendingWidth, -1);
    EXPECT_EQ(g_PendingHeight, -1);
}

TEST_F(MainWindowTest, LosingTheFocusClearsTheKeyboardAndMouse)
{
    IO_Init();
    IO_StartFrame();
    IO_OnKeyDown('K', 0, false);
    IO_OnMouseDown(1, 3, 4);
    // Key and button events become visible to the queries once a frame starts.
    IO_StartFrame();
    ASSERT_TRUE(IO_KeyDown('K'));
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ProcessMessages();
    EXPECT_EQ(g_WindowHasFocus, 0);
    EXPECT_FALSE(IO_KeyDown('K'));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    // Another frame start would bring K back if the pending state still held it.
    IO_StartFrame();
    EXPECT_FALSE(IO_KeyDown('K')) << "the pending copy was cleared as well";
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    ProcessMessages();
    EXPECT_EQ(g_WindowHasFocus, 1);
}

TEST_F(MainWindowTest, CaptionAndSizeReachTheWindow)
{
    WindowSetCaption("Caption \xC3\xA9");
    // SDL titles are UTF-8, so the two-byte character must arrive byte for byte.
    EXPECT_STREQ(SDL_GetWindowTitle(g_hMainWindow), "Caption \xC3\xA9");
    EXPECT_EQ(WindowGetClientWidth(), kSize);
    EXPECT_EQ(WindowGetWidth(), kSize);
    WindowSetSize(kSize, kSize);
    EXPECT_EQ(g_DisplayResetCountdown, 0) << "the current size stores the request and schedules nothing";
    // SetUp left the pending width at -1, so kSize here shows that the request was stored.
    EXPECT_EQ(g_PendingWidth, kSize);
}

TEST(Splash, NoSplashWithoutFileOrFlag)
{
    g_GameHeader.windowFlags = 0;
    EXPECT_FALSE(SplashWanted());
    g_GameHeader.windowFlags = WINDOWFLAG_BUILTIN_SPLASH;
    EXPECT_TRUE(SplashWanted());
    // g_GameHeader is global, so the flags are left at 2 for later tests.
    g_GameHeader.windowFlags = 2;
}

TEST_F(GfxTest, BuiltInSplashDrawsOneQuadAndIsKeptAfterRelease)
{
    SetEmbeddedBlocks(EmbeddedBlocks_Image());
    g_GameHeader.windowFlags = WINDOWFLAG_BUILTIN_SPLASH;
    const int32_t before = g_AllocVertsCount;
    ShowSplashScreen(0);
    EXPECT_EQ(g_AllocVertsCount, before + 1);
    EXPECT_EQ(g_VertexBatch.type, static_cast<int>(PRIM_TRIANGLEFAN));
    // Kept only to compare with the second showing; it is never dereferenced here.
    const GR_Texture* texture = g_VertexBatch.texture;
    EXPECT_NE(texture, nullptr);
    ShowSplashScreen(-1);
    FlushVerts();
    ShowSplashScreen(0);
    EXPECT_EQ(g_VertexBatch.texture, texture) << "the built-in picture's texture lives on";
    ShowSplashScreen(-1);
    FlushVerts();
    g_GameHeader.windowFlags = 2;
}

} // namespace
