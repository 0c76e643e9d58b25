// Render targets, the target stack, multisampling, oversized textures, matrices and lights.
#include "vm/RuntimeError.h"
#include "Gfx_Fixture.h"

#include "gfx/State_Manager.h"
#include "gfx/Texture_Table.h"

// Renders into a 16 x 16 surface on a pushed target level, reads it back, then pops and draws the
// surface into the frame. Viewport and view area are set by hand after both the push and the pop,
// to match the size of the target in use.
TEST_F(GfxTest, DrawingIntoAPushedTargetLeavesTheFrame)
{
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    GR_Texture* surface = CreateTexture(16, 16, 0, CREATE_RENDER_TARGET, 6);
    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(SetRenderTargetSlot(0, surface));
    SetViewport(0, 0, 16, 16);
    SetViewArea(0, 0, 16, 16, 0);
    ClearTargets(Rgba(0, 0, 255), 1.0f, 0, 1);
    Rect(0, 0, 8, 16, Rgba(255, 0, 0)); // left half red
    FlushVerts();
    uint8_t* pixels = GetTextureRegionData(surface, 0, 0, 16, 16);
    ASSERT_NE(pixels, nullptr);
    const uint32_t* p = reinterpret_cast<const uint32_t*>(pixels);
    // Row 3 of a 16-pixel-wide image: column 2 lies left of the edge at x = 8, column 12 right of
    // it.
    EXPECT_EQ(p[3 * 16 + 2], Rgba(255, 0, 0));
    EXPECT_EQ(p[3 * 16 + 12], Rgba(0, 0, 255));
    // The caller owns the returned pixel copy and releases it with std::free.
    std::free(pixels);
    // Binding the target as a texture while it is bound is refused.
    testing::internal::CaptureStdout();
    SetTexture(0, surface, false);
    // Slot 0 also makes the surface the level's depth target, which is tested first.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trying to set texture that is also bound as depth buffer - bailing...\n");
    ASSERT_TRUE(PopRenderTarget());
    SetViewport(0, 0, kSize, kSize);
    SetViewArea(0, 0, kSize, kSize, 0);
    // Black here shows that neither the blue clear nor the red rectangle reached the frame.
    EXPECT_EQ(Pixel(2, 2), Rgba(0, 0, 0));
    // Now the surface draws like any texture.
    TexturedRect(surface, 0, 0, kSize, kSize);
    FlushVerts();
    // Stretched over the whole frame, the surface's edge at 8 of 16 falls halfway across.
    EXPECT_EQ(Pixel(10, 30), Rgba(255, 0, 0));
    EXPECT_EQ(Pixel(50, 30), Rgba(0, 0, 255));
    FreeTexture(surface);
}

TEST_F(GfxTest, TargetStackHoldsEightLevelsAboveTheFirst)
{
    const int start = g_RenderTargetDepth;
    int pushed = 0;
    // A full stack makes PushRenderTarget return false, which ends the loop. Adding the starting
    // depth keeps the check valid whatever level the fixture begins on.
    while (PushRenderTarget())
        ++pushed;
    EXPECT_EQ(start + pushed, RENDER_TARGET_LEVELS - 1);
    // Exactly as many pops as successful pushes bring back the starting level.
    for (int i = 0; i < pushed; ++i)
        PopRenderTarget();
    EXPECT_EQ(g_RenderTargetDepth, start);
}

TEST_F(GfxTest, FreeingABoundTargetRaisesTheScriptError)
{
    GR_Texture* surface = CreateTexture(8, 8, 0, CREATE_RENDER_TARGET, 6);
    PushRenderTarget();
    SetRenderTargetSlot(0, surface);
    try {
        FreeTexture(surface);
        ADD_FAILURE() << "freeing a bound target raised no error";
    } catch (const ZqTQLException& error) {
        EXPECT_STREQ(error.what(), "Cannot free this surface - call surface_reset_target before calling surface_free\n");
    }
    // The refused free must leave the texture intact: once it is unbound, the same pointer is
    // freed for good.
    PopRenderTarget();
    FreeTexture(surface);
}

TEST_F(GfxTest, MultisampledFrameIsResolvedWhenRead)
{
    GraphicsSetMultisample(4);
    // The level is read back because the driver may not grant the one requested.
    if (g_MultisampleLevel != 4)
        GTEST_SKIP() << "the driver offers no 4x multisampling";
    // The open frame is ended before the back buffer is remade, and a new one begun on the new
    // texture; only then does the changed sample count apply to drawing.
    EndFrame(false);
    RecreateBackBufferTexture();
    BeginFrame();
    ASSERT_NE(g_pBackBufferTexture->pObjects->flags & OBJ_MULTISAMPLED, 0u);
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    Rect(0, 0, 32, 64, Rgba(255, 255, 0));
    FlushVerts();
    EXPECT_EQ(Pixel(10, 10), Rgba(255, 255, 0));
    EXPECT_EQ(Pixel(50, 10), Rgba(0, 0, 0));
    // The level is global, so it is turned off again for later tests.
    GraphicsSetMultisample(0);
}

TEST_F(GfxTest, OversizedTextureShowsTheMessageAndDrawsWhite)
{
    // One pixel over the 16384 limit. CreateTexture still returns a texture; the message is
    // captured only from here on, so it must come from the first use in a draw.
    GR_Texture* huge = CreateTexture(16385, 4, 0, CREATE_RENDER_TARGET, 6);
    testing::internal::CaptureStderr(); // message boxes fall back to the error console;
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    TexturedRect(huge, 0, 0, kSize, kSize, Rgba(0, 128, 0));
    FlushVerts();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Attempting to create a texture of size 16385 x 4 in SetupD3DTexture, this is bigger than the "
                       "maximum allowable dimension (16384)\n"),
              std::string::npos);
    EXPECT_EQ(huge->pObjects, nullptr);
    // Without a GPU object the rectangle is drawn as if its texture were white, so the vertex
    // colour appears unchanged.
    EXPECT_EQ(Pixel(5, 5), Rgba(0, 128, 0));
    FreeTexture(huge);
}

TEST_F(GfxTest, RawPageOfPixelFormatOneIsSixteenBit)
{
    // After the four letters come three little-endian 32-bit words of 1, then one pixel. Its bytes
    // 00 F8 read as 0xF800: all five red bits set, green and blue zero.
    std::vector<uint8_t> blob = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0xF8}; // pure red 565
    GR_TextureDesc desc{};
    GR_Texture* texture = CreateTextureFromData(blob.data(), static_cast<uint32_t>(blob.size()), &desc, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(desc.format, 11);
    EXPECT_EQ(desc.bitsPerPixel, 16);
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    TexturedRect(texture, 0, 0, kSize, kSize);
    FlushVerts();
    EXPECT_EQ(Pixel(5, 5), Rgba(255, 0, 0));
    FreeTexture(texture);
}

TEST_F(GfxTest, MipModesRemakeTheTexture)
{
    std::vector<uint32_t> pixels(8 * 8, Rgba(10, 20, 30));
    GR_Texture* texture = TextureFromRGBA(reinterpret_cast<const uint8_t*>(pixels.data()), 8, 8, nullptr);
    EnsureD3DTexture(texture, false, 1);
    // The full chain for 8 x 8 is 8, 4, 2 and 1, hence four levels. pObjects is read anew after
    // each call because a change of mode may replace the object.
    EXPECT_EQ(texture->pObjects->mipLevels, 4);
    EnsureD3DTexture(texture, false, 0);
    EXPECT_EQ(texture->pObjects->mipLevels, 1);
    EnsureD3DTexture(texture, false, 2); // not marked for mip maps
    EXPECT_EQ(texture->pObjects->mipLevels, 1);
    texture->mipLimit = 1;
    EnsureD3DTexture(texture, false, 1);
    // A limit of 1 allows one level below the base: 8 and 4.
    EXPECT_EQ(texture->pObjects->mipLevels, 2);
    FreeTexture(texture);
}

TEST_F(GfxTest, FlushedTexturesComeBackOnUseExceptKeptOnes)
{
    const std::vector<uint8_t> blob = RawPage2x2();
    GR_Texture* page = CreateTextureFromData(blob.data(), static_cast<uint32_t>(blob.size()), nullptr, false);
    PrefetchTexture(page);
    ASSERT_NE(page->pObjects, nullptr);
    // Drops the page's GPU object but keeps the GR_Texture itself valid, so the later draw can
    // build it again without a new load.
    FlushAllTextures(false);
    EXPECT_EQ(page->pObjects, nullptr);
    EXPECT_NE(g_pBackBufferTexture->pObjects, nullptr); // kept on flush
    // Without filtering, the probe at (56, 56) reads the lower right texel alone, not a mix of the
    // four.
    SetTextureInterpolation(false);
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    TexturedRect(page, 0, 0, kSize, kSize);
    FlushVerts();
    EXPECT_EQ(Pixel(56, 56), Rgba(255, 255, 255));
    FreeTexture(page);
}

TEST_F(GfxTest, SetMatricesWithOnlyAProjectionKeepsWorldView)
{
    float worldView[16];
    GetMatrix(MATRIX_WORLD_VIEW, worldView);
    float projection[16];
    MatrixIdentity(projection);
    projection[0] = 2.0f;
    // Null for the first two matrices means leave them as they are. The comparison below is
    // bytewise, so even a rounding difference would fail.
    SetMatrices(nullptr, nullptr, projection);
    float after[16];
    GetMatrix(MATRIX_WORLD_VIEW, after);
    EXPECT_EQ(std::memcmp(worldView, after, sizeof after), 0);
    float wvp[16];
    GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, wvp);
    // The projection's first column holds only the 2, so the product's first element is exactly
    // twice that of world-view.
    EXPECT_FLOAT_EQ(wvp[0], worldView[0] * 2.0f);
}

TEST_F(GfxTest, LightsAboveSevenAreIgnoredAndLitDrawsUseThem)
{
    // Index 8 is one past the last light. Slot 7 is checked to show that the index is dropped
    // rather than clamped to it.
    SetLightDirectional(8, 0, 0, 1, 0xFFFFFF);
    EXPECT_EQ(g_Lights[7].kind, 0);
    EXPECT_FLOAT_EQ(g_Lights[7].colour[0], 0.0f);
    // A 3-D quad facing the light: ambient 0, one white directional light straight on.
    SetAmbientColour(0x000000);
    SetLightDirectional(0, 0, 0, 1, 0xFFFFFF);
    SetLightEnable(0, true);
    SetLightingEnable(1);
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    // Six floats, a colour word and two floats make 24 + 4 + 8 = 36 bytes, the stride passed to
    // AllocVerts.
    struct Vertex36
    {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    };
    Vertex36* v = static_cast<Vertex36*>(AllocVerts(PRIM_TRIANGLELIST, nullptr, 36, 3));
    // The normal (0, 0, -1) points straight against the light's direction (0, 0, 1), so the
    // diffuse factor is 1 and the vertex colour comes through in full.
    v[0] = {0, 0, 0, 0, 0, -1, Rgba(0, 200, 0), 0, 0};
    v[1] = {64, 0, 0, 0, 0, -1, Rgba(0, 200, 0), 0, 0};
    v[2] = {0, 64, 0, 0, 0, -1, Rgba(0, 200, 0), 0, 0};
    FlushVerts();
    EXPECT_EQ(Pixel(5, 5), Rgba(0, 200, 0));
    SetLightEnable(0, false);
    // Fresh vertices are needed because the flush submitted the first three. The target is not
    // cleared in between, so black can only come from this triangle covering the green one.
    v = static_cast<Vertex36*>(AllocVerts(PRIM_TRIANGLELIST, nullptr, 36, 3));
    v[0] = {0, 0, 0, 0, 0, -1, Rgba(0, 200, 0), 0, 0};
    v[1] = {64, 0, 0, 0, 0, -1, Rgba(0, 200, 0), 0, 0};
    v[2] = {0, 64, 0, 0, 0, -1, Rgba(0, 200, 0), 0, 0};
    FlushVerts();
    EXPECT_EQ(Pixel(5, 5), Rgba(0, 0, 0)); // no light: black
    // Lighting is global state, so it is switched off again for the tests that follow.
    SetLightingEnable(0);
}
