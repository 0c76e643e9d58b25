// Drawing through the renderer into its back-buffer texture, read back pixel by pixel.
#include "Gfx_Fixture.h"

#include "gfx/Graphics_Present.h"
#include "gfx/State_Manager.h"
#include "gfx/Texture_Table.h"
#include "platform/gpu/GL_Api.h"
#include "platform/gpu/GL_Context.h"

TEST_F(GfxTest, ClearFillsTheFrameWithTheColour)
{
    ClearTargets(Rgba(10, 200, 30, 255), 1.0f, 0, 7);
    const std::vector<uint32_t> frame = ReadFrame();
    for (uint32_t pixel : frame)
        ASSERT_EQ(pixel, Rgba(10, 200, 30, 255));
}

TEST_F(GfxTest, ClearWithHalfViewportColoursOnlyThatHalf)
{
    ClearTargets(Rgba(0, 0, 0, 255), 1.0f, 0, 7);
    SetViewport(0, 0, kSize / 2, kSize);
    ClearTargets(Rgba(255, 0, 0, 255), 1.0f, 0, 1);
    EXPECT_EQ(Pixel(0, 0), Rgba(255, 0, 0));
    EXPECT_EQ(Pixel(31, 63), Rgba(255, 0, 0));
    EXPECT_EQ(Pixel(32, 0), Rgba(0, 0, 0));
    EXPECT_EQ(Pixel(63, 63), Rgba(0, 0, 0));
}

TEST_F(GfxTest, DrawnClearAndDeviceClearGiveTheSameColourAndKeepDepth)
{
    ClearTargets(Rgba(0, 0, 0, 255), 0.25f, 0, 7);
    SetViewport(0, 0, kSize, kSize / 2);
    ClearTargets(Rgba(9, 99, 199, 128), 1.0f, 0, 1);
    SetViewport(0, 0, kSize, kSize);
    // Depth was left at 0.25 by the drawn clear: a triangle behind it fails a less-equal test.
    StateBlockSetRenderState(RS_ZTESTENABLE, 1);
    Rect(0, 0, kSize, kSize, Rgba(255, 255, 255), 0.5f * 32000.0f);
    FlushVerts();
    EXPECT_EQ(Pixel(5, 5), Rgba(9, 99, 199, 128));
    EXPECT_EQ(Pixel(5, 40), Rgba(0, 0, 0, 255));
    // A drawn clear of depth alone leaves the colour and lets the triangle through again.
    StateBlockSetRenderState(RS_ZTESTENABLE, 0);
    SetViewport(0, 0, kSize, kSize / 2);
    ClearTargets(Rgba(255, 255, 255), 1.0f, 0, 2);
    EXPECT_EQ(Pixel(5, 5), Rgba(9, 99, 199, 128));
    SetViewport(0, 0, kSize, kSize);
    StateBlockSetRenderState(RS_ZTESTENABLE, 1);
    Rect(0, 0, kSize, kSize, Rgba(255, 255, 255), 0.5f * 32000.0f);
    FlushVerts();
    EXPECT_EQ(Pixel(5, 5), Rgba(255, 255, 255));
    EXPECT_EQ(Pixel(5, 40), Rgba(0, 0, 0, 255));
}

TEST_F(GfxTest, TrianglesLandOnTheExpectedPixels)
{
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    // Upper-left half of the frame in red, a small green square in the lower right.
    Triangle(0, 0, kSize, 0, 0, kSize, Rgba(255, 0, 0));
    Rect(48, 48, 64, 64, Rgba(0, 255, 0));
    FlushVerts();
    EXPECT_EQ(Pixel(2, 2), Rgba(255, 0, 0));
    EXPECT_EQ(Pixel(60, 2), Rgba(255, 0, 0));
    EXPECT_EQ(Pixel(2, 60), Rgba(255, 0, 0));
    EXPECT_EQ(Pixel(40, 40), Rgba(0, 0, 0));
    EXPECT_EQ(Pixel(50, 50), Rgba(0, 255, 0));
    EXPECT_EQ(Pixel(63, 63), Rgba(0, 255, 0));
    EXPECT_EQ(Pixel(47, 63), Rgba(0, 0, 0));
}

TEST_F(GfxTest, TexturedQuadFromARawPageShowsItsFourPixels)
{
    const std::vector<uint8_t> blob = RawPage2x2();
    GR_TextureDesc desc{};
    GR_Texture* texture = CreateTextureFromData(blob.data(), static_cast<uint32_t>(blob.size()), &desc, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(desc.width, 2);
    EXPECT_EQ(desc.format, 6);
    SetTextureInterpolation(false);
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    TexturedRect(texture, 0, 0, kSize, kSize);
    FlushVerts();
    EXPECT_EQ(Pixel(8, 8), Rgba(255, 0, 0));
    EXPECT_EQ(Pixel(56, 8), Rgba(0, 255, 0));
    EXPECT_EQ(Pixel(8, 56), Rgba(0, 0, 255));
    EXPECT_EQ(Pixel(56, 56), Rgba(255, 255, 255));
    FreeTexture(texture);
}

TEST_F(GfxTest, ShortOrUnknownPagesAreRefused)
{
    std::vector<uint8_t> blob = RawPage2x2();
    blob.resize(blob.size() - 1);
    EXPECT_EQ(CreateTextureFromData(blob.data(), static_cast<uint32_t>(blob.size()), nullptr, false), nullptr);
    const uint8_t header[16] = {'R', 'A', 'W', ' ', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(CreateTextureFromData(header, sizeof header, nullptr, false), nullptr);
    const uint8_t unknown[8] = {'X', 'Y', 'Z', 'W'};
    EXPECT_EQ(CreateTextureFromData(unknown, sizeof unknown, nullptr, false), nullptr);
}

TEST_F(GfxTest, TextureFromMemoryRoundsUpAndKeepsTheImageSize)
{
    std::vector<uint32_t> pixels(100 * 50, Rgba(1, 2, 3));
    const int index = TextureCreateFromMemory(100, 50, pixels.data(), static_cast<uint32_t>(pixels.size() * 4));
    const TextureEntry* entry = TextureGetUsedEntry(index);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 100);
    EXPECT_EQ(entry->height, 50);
    EXPECT_FLOAT_EQ(entry->texelWidth, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(entry->texelHeight, 1.0f / 64.0f);
    const uint32_t* copy = reinterpret_cast<const uint32_t*>(entry->pTexture->pCPUCopy);
    EXPECT_EQ(copy[100], Rgba(1, 2, 3)); // column 100 repeats column 99
    EXPECT_EQ(copy[101], 0u);
    EXPECT_EQ(copy[50 * 128], Rgba(1, 2, 3)); // row 50 repeats row 49
    EXPECT_EQ(copy[51 * 128], 0u);
    // Data of another size is an encoded image: a "RAW " page here.
    const std::vector<uint8_t> blob = RawPage2x2();
    const int raw = TextureCreateFromMemory(2, 2, blob.data(), static_cast<uint32_t>(blob.size()));
    ASSERT_NE(TextureGet(raw), nullptr);
    EXPECT_NE(TextureGet(raw)->pBlob, nullptr);
    TextureFree(index);
    TextureFree(raw);
    EXPECT_EQ(TextureCreateFromMemory(1, 1, pixels.data(), 4), index); // a freed slot is reused
}

TEST_F(GfxTest, RegionReadWithNegativeCornerLeavesTheOverhangZero)
{
    ClearTargets(Rgba(7, 7, 7), 1.0f, 0, 7);
    uint8_t* data = GetScreenRegionData(-2, -3, 10, 10);
    ASSERT_NE(data, nullptr);
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(data);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[2 * 10 + 9], 0u);   // row 2 lies in the overhang
    EXPECT_EQ(pixels[3 * 10 + 1], 0u);   // column 1 as well
    EXPECT_EQ(pixels[3 * 10 + 2], Rgba(7, 7, 7));
    EXPECT_EQ(pixels[9 * 10 + 9], Rgba(7, 7, 7));
    std::free(data);
    EXPECT_EQ(GetScreenRegionData(kSize, 0, 4, 4), nullptr);
}

struct PixelCase
{
    const char* name;
    void (*draw)();
    int x, y;
    uint32_t expected;
};

void DrawOver(uint32_t base, uint32_t top)
{
    GfxTest::Rect(0, 0, kSize, kSize, base);
    FlushVerts();
    GfxTest::Rect(0, 0, kSize, kSize, top);
}

// Clockwise on screen (y grows downwards): (0,0) -> (64,0) -> (0,64).
void ClockwiseTriangle()
{
    GfxTest::Triangle(0, 0, kSize, 0, 0, kSize, Rgba(255, 0, 0));
}
void CounterClockwiseTriangle()
{
    GfxTest::Triangle(0, 0, 0, kSize, kSize, 0, Rgba(255, 0, 0));
}

const PixelCase kPixelCases[] = {
    {"normal blend", [] { DrawOver(Rgba(0, 0, 200), Rgba(200, 0, 0, 128)); }, 10, 10, Rgba(100, 0, 100, 191)},
    {"additive blend",
     [] {
         SetBlendMode(1);
         DrawOver(Rgba(0, 0, 200), Rgba(200, 0, 0, 128));
     },
     10, 10, Rgba(100, 0, 200, 255)},
    {"subtractive blend",
     [] {
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(100, 100, 100));
         FlushVerts();
         SetBlendMode(3);
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(255, 0, 0, 255));
     },
     10, 10, Rgba(0, 100, 100, 0)},
    {"blending off",
     [] {
         StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
         DrawOver(Rgba(0, 0, 200), Rgba(200, 0, 0, 128));
     },
     10, 10, Rgba(200, 0, 0, 128)},
    {"alpha test discards at the reference",
     [] {
         StateBlockSetRenderState(RS_ALPHATESTENABLE, 1);
         StateBlockSetRenderState(RS_ALPHAREF, 128);
         DrawOver(Rgba(0, 0, 200), Rgba(200, 0, 0, 128));
     },
     10, 10, Rgba(0, 0, 200)},
    {"alpha test passes above the reference",
     [] {
         StateBlockSetRenderState(RS_ALPHATESTENABLE, 1);
         StateBlockSetRenderState(RS_ALPHAREF, 127);
         StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
         DrawOver(Rgba(0, 0, 200), Rgba(200, 0, 0, 128));
     },
     10, 10, Rgba(200, 0, 0, 128)},
    {"colour write mask keeps green and blue",
     [] {
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(0, 50, 60));
         FlushVerts();
         StateBlockSetRenderState(RS_COLORWRITEENABLE, 1 | 8);
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(255, 255, 255));
     },
     10, 10, Rgba(255, 50, 60)},
    {"small viewport stretches the view into it",
     [] {
         SetViewport(32, 32, 32, 32);
         GfxTest::Rect(0, 0, kSize / 2, kSize / 2, Rgba(0, 255, 0));
     },
     40, 40, Rgba(0, 255, 0)},
    {"small viewport leaves the rest",
     [] {
         SetViewport(32, 32, 32, 32);
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(0, 255, 0));
     },
     20, 20, Rgba(0, 0, 0)},
    {"depth test keeps the nearer",
     [] {
         StateBlockSetRenderState(RS_ZTESTENABLE, 1);
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(255, 0, 0), -100.0f);
         FlushVerts();
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(0, 255, 0), 100.0f);
     },
     10, 10, Rgba(255, 0, 0)},
    {"depth test off draws over",
     [] {
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(255, 0, 0), -100.0f);
         FlushVerts();
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(0, 255, 0), 100.0f);
     },
     10, 10, Rgba(0, 255, 0)},
    {"fog moves the colour toward the fog colour by view depth",
     [] {
         StateBlockSetRenderState(RS_FOGENABLE, 1);
         StateBlockSetRenderState(RS_FOGCOLOR, 0x0000FF); // red
         StateBlockSetRenderState(RS_FOGSTART, FloatBits(0.0f));
         StateBlockSetRenderState(RS_FOGEND, FloatBits(32000.0f)); // the eye is 16000 away: halfway
         GfxTest::Rect(0, 0, kSize, kSize, Rgba(0, 0, 0));
     },
     10, 10, Rgba(128, 0, 0)},
    {"cull mode 1 removes clockwise",
     [] {
         StateBlockSetRenderState(RS_CULLMODE, 1);
         ClockwiseTriangle();
     },
     5, 5, Rgba(0, 0, 0)},
    {"cull mode 1 keeps counter-clockwise",
     [] {
         StateBlockSetRenderState(RS_CULLMODE, 1);
         CounterClockwiseTriangle();
     },
     5, 5, Rgba(255, 0, 0)},
    {"cull mode 2 removes counter-clockwise",
     [] {
         StateBlockSetRenderState(RS_CULLMODE, 2);
         CounterClockwiseTriangle();
     },
     5, 5, Rgba(0, 0, 0)},
    {"cull mode 2 keeps clockwise",
     [] {
         StateBlockSetRenderState(RS_CULLMODE, 2);
         ClockwiseTriangle();
     },
     5, 5, Rgba(255, 0, 0)},
};

TEST_F(GfxTest, StateCasesGiveTheExpectedPixels)
{
    for (const PixelCase& c : kPixelCases) {
        SCOPED_TRACE(c.name);
        StateBlockSetDefaults();
        ResetRenderState();
        SetViewport(0, 0, kSize, kSize);
        ClearTargets(Rgba(0, 0, 0, 255), 1.0f, 0, 7);
        c.draw();
        FlushVerts();
        const uint32_t got = Pixel(c.x, c.y);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(static_cast<int>((got >> (8 * channel)) & 0xFF), static_cast<int>((c.expected >> (8 * channel)) & 0xFF), 1)
                << "channel " << channel << " of 0x" << std::hex << got;
    }
}

// Showing a frame hands it to the driver and waits for the frame two before it: a frame counted
// as shown is drawn soon after, and the driver never holds more than two behind (an off-screen
// window's swap alone would leave every frame queued).
TEST_F(GfxTest, AFrameIsDrawnByTheTimeTheSecondFrameAfterItIsShown)
{
    const auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
    const auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
    const auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
    const auto queryObject = reinterpret_cast<PFNGLGETQUERYOBJECTIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectiv"));
    const auto deleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
    ASSERT_TRUE(genQueries && beginQuery && endQuery && queryObject && deleteQueries);
    GLuint query = 0;
    genQueries(1, &query);
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    FlushVerts();
    beginQuery(GL_SAMPLES_PASSED, query);
    Rect(0, 0, kSize, kSize, Rgba(255, 0, 0));
    FlushVerts();
    endQuery(GL_SAMPLES_PASSED);
    EndFrame(true);
    for (int frame = 0; frame < 2; ++frame) {
        BeginFrame();
        EndFrame(true);
    }
    // Asking whether the result is there neither waits nor draws what is still queued.
    GLint drawn = GL_FALSE;
    queryObject(query, GL_QUERY_RESULT_AVAILABLE, &drawn);
    EXPECT_EQ(drawn, GL_TRUE);
    deleteQueries(1, &query);
    BeginFrame();
}

TEST_F(GfxTest, PresentShowsTheFrameTheRightWayUp)
{
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    Rect(0, 0, kSize, kSize / 2, Rgba(255, 0, 0)); // top half red
    EndFrame(true);
    // The window's framebuffer counts rows from the bottom: row 0 is the bottom of the window.
    // After the swap its contents are undefined, so present once more without swapping.
    BeginFrame();
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    Rect(0, 0, kSize, kSize / 2, Rgba(255, 0, 0));
    GraphicsEndScene();
    g_DisplayResetCountdown = 1; // the present pass runs, the swap does not
    GraphicsPresent();
    g_DisplayResetCountdown = 0;
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    uint8_t bottom[4] = {};
    uint8_t top[4] = {};
    g_GL.ReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
    g_GL.ReadPixels(5, kSize - 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(bottom[0], 0);
    BindRenderTargets();
}

TEST_F(GfxTest, ForcedDeviceLossRedrawsTheSamePixels)
{
    const std::vector<uint8_t> blob = RawPage2x2();
    GR_Texture* texture = CreateTextureFromData(blob.data(), static_cast<uint32_t>(blob.size()), nullptr, false);
    SetTextureInterpolation(false);
    auto draw = [&] {
        ClearTargets(Rgba(0, 0, 40), 1.0f, 0, 7);
        TexturedRect(texture, 0, 0, kSize / 2, kSize / 2);
        Triangle(32, 32, 64, 32, 32, 64, Rgba(0, 200, 0));
        FlushVerts();
    };
    draw();
    const std::vector<uint32_t> before = ReadFrame();
    EndFrame(true);
    SDL_GLContext old = GR_D3D_Device;
    GL_ForceContextLoss();
    BeginFrame();
    draw();
    EndFrame(true); // the swap finds the context lost and makes the device again
    EXPECT_NE(GR_D3D_Device, nullptr);
    (void)old;
    EXPECT_EQ(texture->pObjects, nullptr); // textures come back on first use
    BeginFrame();
    draw();
    EXPECT_EQ(ReadFrame(), before);
    FreeTexture(texture);
}

TEST_F(GfxTest, PacingWithoutVsyncIntervalReturnsAtOnce)
{
    g_VsyncInterval = 0;
    EXPECT_TRUE(GraphicsWaitForFrame());
}

TEST_F(GfxTest, VsyncPacingFallsBackToSleepWhenTheIntervalCannotBeSet)
{
    g_VsyncInterval = 1;
    g_SleepTimingFallback = 0;
    g_SleepTimingSelected = 0;
    g_LastWaitEnd = -1;
    g_PacingDebt = 0; // an earlier wait can leave up to a refresh period owed, which skips the wait
    GL_RefuseSwapInterval(true);
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    testing::internal::CaptureStdout();
    EndFrame(true);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n"),
              std::string::npos);
    EXPECT_EQ(g_SleepTimingFallback, 1);
    // Sleep pacing from then on: the next present does not try the vertical blank again.
    BeginFrame();
    testing::internal::CaptureStdout();
    EndFrame(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Vsync timing"), std::string::npos);
    // A display reset gives vertical-blank pacing another chance.
    GraphicsResetAfterResize();
    EXPECT_EQ(g_SleepTimingFallback, 0);
    GL_RefuseSwapInterval(false);
    g_VsyncInterval = 0;
}

TEST_F(GfxTest, WaitingForTheDriverToDrawIsNoSlowVerticalBlank)
{
    g_VsyncInterval = 0;
    g_SleepTimingFallback = 0;
    g_SleepTimingSelected = 0;
    // Two frames go to the driver before a swap has one still being drawn to wait for.
    for (int i = 0; i < 2; ++i) {
        EndFrame(true);
        BeginFrame();
    }
    g_RefreshRate = 5.0f; // a period of 200 ms: a blank wait above 220 ms counts as slow
    const int64_t slow = 300000;
    GraphicsResetVblankRing();
    for (int i = 0; i < 9; ++i)
        GraphicsRecordVblankWait(slow);
    g_VsyncInterval = 1;
    g_LastWaitEnd = -1;
    g_PacingDebt = 0;
    GL_SlowFrameWait(slow);
    testing::internal::CaptureStdout();
    EndFrame(true); // waits for the vertical blank, after the driver's slow drawing
    const std::string log = testing::internal::GetCapturedStdout();
    GL_SlowFrameWait(0);
    EXPECT_EQ(log.find("Vsync wait times out of bounds"), std::string::npos) << log;
    EXPECT_EQ(g_SleepTimingFallback, 0);
    EXPECT_LT(g_VsyncWaitTime, slow);
    // The nine slow waits are still in the ring: one more is the tenth.
    g_RefreshRate = 5.0f;
    testing::internal::CaptureStdout();
    const bool tenth = GraphicsRecordVblankWait(slow);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(tenth);
    g_SleepTimingFallback = 0;
    g_VsyncInterval = 0;
    g_RefreshRate = 60.0f;
}

TEST(GfxStartUp, NoUsableContextFailsStartUp)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_Window* window = SDL_CreateWindow("", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN); // no GL surface
    ASSERT_NE(window, nullptr);
    testing::internal::CaptureStderr(); // message boxes fall back to the error console;
    EXPECT_FALSE(GR_D3D_Init(window, kSize, kSize, 0));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Call: SDL_GL_CreateContext"), std::string::npos) << log;
    EXPECT_FALSE(GraphicsHasDevice());
    EXPECT_FALSE(BeginFrame());
    GraphicsFrontEndShutdown();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
