// Display resets, pacing, the refresh rate and the failure reporter.
#include "shell/Window_Main.h"
#include "Gfx_Fixture.h"

#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/State_Manager.h"

// Checks display resets, frame pacing, the one-time failure report, the state code tables and a
// full-screen start by setting renderer globals, calling into the renderer and reading back
// globals, captured stdout or drawn pixels. The GfxTest cases get a 64 x 64 window with a frame
// already begun; the plain cases run without that fixture, and the full-screen one builds its own
// window. The globals outlive a test, so a case first sets those it depends on, and several put
// them back at the end.
TEST_F(GfxTest, DisplayResetKeepingTheSizeMovesNoWindow)
{
    // The fixture has a frame open, so the scene is ended before the reset. No size is pending
    // here, so the resize message must be absent.
    testing::internal::CaptureStdout();
    GraphicsEndScene();
    GraphicsResetAfterResize();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("Resizing window..."), std::string::npos) << log;
    EXPECT_EQ(g_BackBufferWidth, kSize);

    // A pending size is used up by the reset: back buffer, frame and screen view become 48 x 40,
    // and g_PendingWidth goes back to -1.
    g_PendingWidth = 48;
    g_PendingHeight = 40;
    testing::internal::CaptureStdout();
    GraphicsResetAfterResize();
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Resizing window..."), std::string::npos);
    EXPECT_EQ(g_BackBufferWidth, 48);
    EXPECT_EQ(g_FrameHeight, 40);
    EXPECT_EQ(g_pBackBufferTexture->width, 48);
    EXPECT_EQ(g_PendingWidth, -1);
    int w = 0;
    int h = 0;
    GetScreenViewSize(&w, &h);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 40);
    // The scene was ended above, so a new frame has to begin before drawing. Pixel (47, 39) is the
    // last one of a 48 x 40 target, so it shows that the clear reaches the new far corner.
    BeginFrame();
    ClearTargets(Rgba(3, 4, 5), 1.0f, 0, 7);
    EXPECT_EQ(Pixel(47, 39), Rgba(3, 4, 5));
}

TEST_F(GfxTest, ScreenViewAreaOfTheSameSizeLeavesViewportAndView)
{
    // An odd viewport acts as a marker: the same 64 x 64 area must leave it alone, while a width
    // of 32 resets it to start at 0 and be 32 wide.
    SetViewport(1, 2, 3, 4);
    SetScreenViewArea(kSize, kSize);
    EXPECT_EQ(g_Viewport[0], 1);
    EXPECT_EQ(g_Viewport[3], 4);
    SetScreenViewArea(kSize / 2, kSize);
    EXPECT_EQ(g_Viewport[0], 0);
    EXPECT_EQ(g_Viewport[2], kSize / 2);
    EXPECT_EQ(g_ViewArea.width, kSize / 2);
}

TEST_F(GfxTest, CopyTextureRegionDrawsThePartIntoTheTarget)
{
    const std::vector<uint8_t> blob = RawPage2x2();
    GR_Texture* page = CreateTextureFromData(blob.data(), static_cast<uint32_t>(blob.size()), nullptr, false);
    // With interpolation off, the copied pixel takes pure green and no share of its red and white
    // neighbours on the page.
    SetTextureInterpolation(false);
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    const GR_SizeRecord frame = {kSize, kSize};
    CopyTextureRegion(&frame, 10, 20, page, 1, 0, 1, 1); // the green pixel, 1 x 1
    EXPECT_EQ(Pixel(10, 20), Rgba(0, 255, 0));
    EXPECT_EQ(Pixel(11, 20), Rgba(0, 0, 0));
    EXPECT_EQ(Pixel(10, 21), Rgba(0, 0, 0));
    FreeTexture(page);
}

TEST(Pacing, TenSlowWaitsAmongTheLastFiftyNineFallBackToSleep)
{
    g_RefreshRate = 60.0f;
    g_SleepTimingFallback = 0;
    GraphicsResetVblankRing();
    const int64_t slow = 20000; // above 1.1 refresh periods (18333 us)
    // Nine rounds of one slow and five quick waits record 54 entries, so the tenth slow wait is
    // the 55th and all ten still lie within the last 59.
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(GraphicsRecordVblankWait(slow));
        for (int k = 0; k < 5; ++k)
            GraphicsRecordVblankWait(1000);
    }
    EXPECT_EQ(g_SleepTimingFallback, 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(GraphicsRecordVblankWait(slow));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Vsync wait times out of bounds - reverting to sleep based timing\n");
    EXPECT_EQ(g_SleepTimingFallback, 1);
    g_SleepTimingFallback = 0;
}

TEST(Pacing, SlowWaitsOlderThanTheRingAreForgotten)
{
    g_RefreshRate = 60.0f;
    g_SleepTimingFallback = 0;
    GraphicsResetVblankRing();
    // The 59 quick waits push the nine slow ones out, so the last slow wait counts as the first,
    // not the tenth.
    for (int i = 0; i < 9; ++i)
        GraphicsRecordVblankWait(20000);
    for (int i = 0; i < 59; ++i)
        GraphicsRecordVblankWait(1000);
    EXPECT_FALSE(GraphicsRecordVblankWait(20000));
    EXPECT_EQ(g_SleepTimingFallback, 0);
}

TEST(Pacing, DisplayModeReplacesTheRateOnlyBeyondOnePercent)
{
    g_RefreshRate = g_DwmRefreshRate = 60.0f;
    // 59 differs from 60 by about 1.7 percent and replaces the rate; below, 60 differs from 60.5
    // by about 0.8 percent and does not.
    GraphicsUpdateRefreshRate(true, 60.0f, 59);
    EXPECT_EQ(g_RefreshRate, 59.0f);
    g_RefreshRate = g_DwmRefreshRate = 60.5f;
    GraphicsUpdateRefreshRate(true, 60.5f, 60);
    EXPECT_EQ(g_RefreshRate, 60.5f);
    g_RefreshRate = g_DwmRefreshRate = 60.0f;
}

TEST(Pacing, LateFrameCountsAWaitWithoutSleeping)
{
    g_VsyncInterval = 1;
    g_DisplayResetCountdown = 0;
    g_PacingFps = 1000000; // a frame period of one microsecond: always late
    g_PacingDebt = 0;      // frames paced by earlier tests may have left a debt above the lateness
    g_LastWaitEnd = Timing_Time() - 10000;
    // The counter runs on for the whole process, so the test compares it with its value before the
    // call.
    const int32_t waits = g_VsyncWaitCount;
    EXPECT_TRUE(GraphicsWaitForFrame());
    EXPECT_EQ(g_VsyncWaitCount, waits + 1);
    // While a display reset is counting down, the wait is refused and returns false.
    g_DisplayResetCountdown = 1;
    EXPECT_FALSE(GraphicsWaitForFrame());
    g_DisplayResetCountdown = 0;
    g_VsyncInterval = 0;
    g_PacingFps = 60;
}

TEST(Reporter, DeviceRemovalReportsOnceUntilTheDeviceIsMadeAgain)
{
    g_DeviceErrorShown = 0;
    testing::internal::CaptureStdout();
    CheckHResult(GR_DEVICE_REMOVED, "GL_CONTEXT_LOST", "g_SwapChain->Present", 12, "src/gfx/Graphics_Present.cpp");
    // The first report sets the shown flag, so this second failure must add nothing to the log.
    CheckHResult(GR_FAILED, "GL_INVALID_VALUE", "GR_D3D_Device->CreateTexture2D", 34, "x.cpp");
    const std::string log = testing::internal::GetCapturedStdout();
    // The path is cut to start at its last slash: "src/gfx/Graphics_Present.cpp" is printed as
    // "/Graphics_Present.cpp".
    EXPECT_EQ(log, "Win32 function failed: GL_CONTEXT_LOST\n\nCall: g_SwapChain->Present at line 12 in file "
                   "/Graphics_Present.cpp\nDevice lost - reason: 0x887a0005\n");
    // With the flag cleared, the silence below comes from the success code 0 and not from an
    // earlier report.
    g_DeviceErrorShown = 0;
    testing::internal::CaptureStdout();
    CheckHResult(0, "", "", 0, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(StateObjects, DepthTestAlsoWritesDepthOnlyForOldGameData)
{
    g_IsVersion2Data = false;
    g_BackendRenderState.depthWriteEnable = 0;
    SetRenderState(RS_ZTESTENABLE, 1);
    EXPECT_EQ(g_BackendRenderState.depthWriteEnable, 1);
    g_IsVersion2Data = true;
    // The first half left depth writing on, so it is cleared again to show that this call does not
    // touch it.
    g_BackendRenderState.depthWriteEnable = 0;
    SetRenderState(RS_ZTESTENABLE, 1);
    EXPECT_EQ(g_BackendRenderState.depthWriteEnable, 0);
    // "alphatestfunc" is kept only.
    const GR_BackendRenderState before = g_BackendRenderState;
    SetRenderState(RS_ALPHAFUNC, 1);
    EXPECT_EQ(std::memcmp(&before, &g_BackendRenderState, sizeof before), 0);
}

TEST(StateObjects, CodesMapThroughTheirTables)
{
    // Codes outside a table fall back to a fixed value: GL_ZERO for blend factors, GL_ALWAYS for
    // comparisons and GL_KEEP for stencil operations.
    EXPECT_EQ(MapBlendFactor(5), static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(MapBlendFactor(12), static_cast<GLenum>(GL_ZERO));
    EXPECT_EQ(MapBlendFactor(99), static_cast<GLenum>(GL_ZERO));
    EXPECT_EQ(MapBlendFactorAlpha(3), static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(MapBlendFactorAlpha(10), static_cast<GLenum>(GL_ONE_MINUS_DST_ALPHA));
    EXPECT_EQ(MapComparison(2), static_cast<GLenum>(GL_LESS));
    EXPECT_EQ(MapComparison(0), static_cast<GLenum>(GL_ALWAYS));
    EXPECT_EQ(MapComparison(9), static_cast<GLenum>(GL_ALWAYS));
    EXPECT_EQ(MapStencilOp(7), static_cast<GLenum>(GL_INCR_WRAP));
    EXPECT_EQ(MapStencilOp(42), static_cast<GLenum>(GL_KEEP));
}

TEST(FullscreenStart, UsesTheMonitorSizeAndReturnsToTheAskedSize)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    CreateMainWindow(kSize, kSize);
    ASSERT_NE(g_hMainWindow, nullptr);
    int monitorWidth = 0;
    int monitorHeight = 0;
    ASSERT_TRUE(MainWindow_GetDisplaySize(g_hMainWindow, &monitorWidth, &monitorHeight));
    // The last argument is 1 where the fixture passes 0: the back buffer takes the monitor's size,
    // and the asked 64 is kept in g_InitialWindowedWidth.
    ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kSize, kSize, 0x1));
    EXPECT_EQ(g_BackBufferWidth, monitorWidth);
    EXPECT_EQ(g_pBackBufferTexture->height, monitorHeight);
    EXPECT_EQ(g_InitialWindowedWidth, kSize);
    // Dropping the request makes the reset go back to the kept size, which is then marked as used
    // with -1.
    g_FullscreenRequested = 0;
    GraphicsResetAfterResize();
    EXPECT_EQ(g_BackBufferWidth, kSize);
    EXPECT_EQ(g_pBackBufferTexture->width, kSize);
    EXPECT_EQ(g_InitialWindowedWidth, -1);
    EXPECT_EQ(g_FullscreenActive, 0);
    // Shutdown runs in the reverse order of the start: renderer, window, then the SDL video
    // subsystem.
    GraphicsFrontEndShutdown();
    DestroyMainWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
