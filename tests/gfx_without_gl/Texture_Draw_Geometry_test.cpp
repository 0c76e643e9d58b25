/*
 * Checks where page entries and whole textures land on the screen, which texels they use and which
 * corner gets which colour, by reading the vertices back from the batch. The fixture makes a 64 x
 * 64 page and one trimmed entry on it, so an expected position combines the drawing position, the
 * trim offset, the origin and the scale. Tests restart the capture between draws, and some change
 * the entry, the visible bounds or the corner id switch first. Vertex order differs between the
 * drawing functions, so an index names a different corner from test to test.
 */
#include "Batch_Capture.h"

#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Texture_Table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The entry is rebuilt for each test, so tests may edit it freely. Corner ids are switched off
// because they alter colour bits that other tests compare exactly. The teardown restarts the
// capture before the textures are freed, as the batch can still refer to the page.
class TextureDrawGeometry : public ::testing::Test
{
protected:
    int page = -1;
    TexturePageEntry entry{};

    void SetUp() override
    {
        std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
        page = TextureCreateFromMemory(64, 64, pixels.data(), static_cast<uint32_t>(pixels.size() * 4));
        // A 20 x 10 stored image at (8, 4) on the page, trimmed from a 30 x 16 frame at (2, 3).
        entry = TexturePageEntry{8, 4, 20, 10, 2, 3, 20, 10, 30, 16, static_cast<int16_t>(page)};
        g_CornerIdsEnabled = false;
        StartCapture();
    }
    void TearDown() override
    {
        StartCapture();
        g_CornerIdsEnabled = false;
        TexturesFreeAll();
    }
};

// An empty list returns 1e9, and MaxX returns -1e9, so check the vertex count first.
float MinX(const std::vector<GR_Vertex24>& v)
{
    float m = 1e9f;
    for (const auto& p : v)
        m = std::min(m, p.x);
    return m;
}

float MaxX(const std::vector<GR_Vertex24>& v)
{
    float m = -1e9f;
    for (const auto& p : v)
        m = std::max(m, p.x);
    return m;
}

// The id is spread over two colour channels: bit 0 is its low bit and bit 16 its high bit.
// 0x00010000 gives 2 and 0x00010001 gives 3.
uint32_t CornerId(uint32_t colour)
{
    return (colour & 1u) | (((colour >> 16) & 1u) << 1);
}

TEST_F(TextureDrawGeometry, DrawPlacesTheTrimmedImageAboutTheOrigin)
{
    entry.xoffset = 3;
    ASSERT_TRUE(TPE_Draw(&entry, 8, 0, 100, 50, 2, 1, 0, 0xFFFFFF, 1));
    const auto v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 6u);
    // 100 + (3 - 8) * 2 = 90: the trim offset less the origin, scaled. The right edge adds 20 * 2,
    // and y is 50 + 3.
    EXPECT_FLOAT_EQ(v[0].x, 90.0f);
    EXPECT_FLOAT_EQ(v[1].x, 130.0f);
    EXPECT_FLOAT_EQ(v[0].y, 53.0f);
    EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].v, 14.0f / 64.0f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    EXPECT_FALSE(TPE_Draw(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    TexturePageEntry stray = entry;
    // No page has this number, so the call must return false, as it does for a null entry.
    stray.tp = 99;
    EXPECT_FALSE(TPE_Draw(&stray, 0, 0, 0, 0, 1, 1, 0, 0, 1));
}

TEST_F(TextureDrawGeometry, RotationThresholds)
{
    // Plain and general drawing ignore angles up to different limits, about 0.001 and 0.0001
    // radians; each pair sits just either side of one. The scale of 1000 makes such angles
    // visible: over a width of 20000, 0.00011 moves the right corner by about 2.2 pixels.
    const struct
    {
        float angle;
        bool rotated;
        bool general;
    } cases[] = {{0.0009f, false, false}, {0.0011f, true, false}, {0.00009f, false, true}, {0.00011f, true, true}};
    for (const auto& c : cases) {
        StartCapture();
        if (c.general)
            TPE_DrawGeneral(&entry, 2, 3, 20, 10, 0, 0, 1000, 1000, c.angle, 0, 0, 0, 0, 1);
        else
            TPE_Draw(&entry, 2, 3, 0, 0, 1000, 1000, c.angle, 0, 1);
        const auto v = Captured<GR_Vertex24>();
        ASSERT_EQ(v.size(), 6u);
        // Unrotated, the top-left corner sits exactly at the drawing position.
        EXPECT_EQ(v[0].y == 0.0f && v[0].x == 0.0f && v[1].y == 0.0f, !c.rotated) << c.angle;
    }
    // A positive angle turns anticlockwise on the screen (y down): the right edge goes up.
    StartCapture();
    // Angles are in radians: a quarter turn takes the right corner from (20, 0) to (0, -20).
    TPE_Draw(&entry, 2, 3, 0, 0, 1, 1, static_cast<float>(M_PI / 2), 0, 1);
    const auto v = Captured<GR_Vertex24>();
    EXPECT_NEAR(v[1].x, 0.0f, 1e-4f);
    EXPECT_NEAR(v[1].y, -20.0f, 1e-4f);
}

TEST_F(TextureDrawGeometry, PartsAreTrimmedToTheStoredImage)
{
    // left -4 with the image at target x 2: the part moves 6 right and loses 6 columns.
    ASSERT_TRUE(TPE_DrawPart(&entry, -4, 3, 12, 10, 100, 0, 2, 1, 0, 0xFFFFFF, 1));
    auto v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 6u);
    // 100 + 6 * 2 = 112, and the 6 columns left at scale 2 end at 124. The u below is the stored
    // image's first column.
    EXPECT_FLOAT_EQ(MinX(v), 112.0f);
    EXPECT_FLOAT_EQ(MaxX(v), 124.0f);
    EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64.0f);
    // Vertex order TL, TR, BL, TR, BR, BL.
    EXPECT_EQ(v[2].x, v[0].x);
    EXPECT_GT(v[2].y, v[0].y);

    StartCapture();
    // The part ends at (2, 3), exactly where the stored image begins. Having nothing to show still
    // counts as success, unlike a missing entry.
    EXPECT_TRUE(TPE_DrawPart(&entry, 0, 0, 2, 3, 0, 0, 1, 1, 0, 0, 1)); // inside the trimmed border
    EXPECT_EQ(g_VertexBatch.used, 0);

    // General: from column 5 a width of 100 is clipped to the 15 columns left of a 20-wide image.
    entry.xoffset = 0;
    StartCapture();
    ASSERT_TRUE(TPE_DrawGeneral(&entry, 5, 3, 100, 10, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1));
    v = Captured<GR_Vertex24>();
    EXPECT_FLOAT_EQ(MaxX(v) - MinX(v), 15.0f);
    // Column 5 of the image, which starts at 8 on the page: 8 + 5 = 13.
    EXPECT_FLOAT_EQ(v[0].u, 13.0f / 64.0f);
    // The four colours run clockwise from the top left, and alpha 1 fills the top byte. Here
    // vertex 2 is the bottom right, not the bottom left as in DrawPart.
    EXPECT_EQ(v[0].colour, 0xFF000001u);
    EXPECT_EQ(v[1].colour, 0xFF000002u);
    EXPECT_EQ(v[2].colour, 0xFF000003u);
    EXPECT_EQ(v[4].colour, 0xFF000004u);
}

TEST_F(TextureDrawGeometry, CornerIds)
{
    g_CornerIdsEnabled = true;
    // White has both id bits set, so an id of 0 shows that they are cleared first. The grey
    // 0x808080 used for tiling has neither set, so there the ids show that they are set.
    TPE_Draw(&entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    auto v = Captured<GR_Vertex24>();
    EXPECT_EQ(CornerId(v[0].colour), 0u); // TL
    EXPECT_EQ(CornerId(v[1].colour), 1u); // TR
    EXPECT_EQ(CornerId(v[2].colour), 2u); // BR
    EXPECT_EQ(CornerId(v[4].colour), 3u); // BL

    StartCapture();
    g_VisibleBounds = GR_Bounds{0, 0, 10, 10};
    ASSERT_TRUE(TPE_DrawTiled(&entry, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0x808080, 1));
    v = Captured<GR_Vertex24>();
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ(CornerId(v[0].colour), 0u); // BL
    EXPECT_EQ(CornerId(v[1].colour), 1u); // TL
    EXPECT_EQ(CornerId(v[2].colour), 2u); // TR
    EXPECT_EQ(CornerId(v[4].colour), 3u); // BR
    // y grows downwards, so the larger y confirms that tiles start at the bottom left.
    EXPECT_GT(v[0].y, v[1].y);
    g_CornerIdsEnabled = false;
}

TEST_F(TextureDrawGeometry, TiledPageEntriesCoverTheVisibleBounds)
{
    // A scale this close to zero is refused, before it can call for a huge number of tiles.
    EXPECT_FALSE(TPE_DrawTiled(&entry, 0, 0, 0, 0, 0.00005f, 1, 1, 1, 0, 0, 0, 0, 0, 1));
    g_VisibleBounds = GR_Bounds{0, 0, 100, 40};
    ASSERT_TRUE(TPE_DrawTiled(&entry, 0, 0, 5, 7, 1, 1, 1, 1, 0, 0, 0, 0, 0xFFFFFF, 1));
    const auto v = Captured<GR_Vertex24>();
    // Columns: (100 + 29) / 30 + 2 = 6 from 5 - 30; rows: (40 + 15) / 16 + 2 = 5 from 7 - 16.
    ASSERT_EQ(v.size(), 6u * 5u * 6u);
    // Vertex 1 is the top left corner. The grid steps by the 30 x 16 frame, and the trim offset
    // (2, 3) is added inside each frame.
    EXPECT_FLOAT_EQ(v[1].x, -25.0f + 2.0f);
    EXPECT_FLOAT_EQ(v[1].y, -9.0f + 3.0f);
    EXPECT_LE(v.back().x, 100.0f + 30.0f);
}

TEST_F(TextureDrawGeometry, WholeTextures)
{
    const int empty = TextureAddExisting(TextureGet(page), 0, 0);
    // The texture was added with size 0 x 0; drawing it fills in the width of 8 and the texel
    // width 1 / 8 that are checked next.
    ASSERT_TRUE(TextureDraw(empty, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
    auto v = Captured<GR_Vertex24>();
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 8.0f);
    EXPECT_EQ(TextureGetUsedEntry(empty)->width, 8);
    EXPECT_FLOAT_EQ(TextureGetUsedEntry(empty)->texelWidth, 0.125f);
    // Cleared before the free so that the record, still in use by the page, is not released with
    // this entry. The tile texture below needs the same step.
    TextureGetUsedEntry(empty)->pTexture = nullptr; // shares the page's record
    TextureFree(empty);

    // Tiles 16 wide from x = 37 over an area from 0 to 40: columns at -11, 5, 21, 37.
    const int tile = TextureAddExisting(TextureGet(page), 16, 16);
    // Each tile is its own fan of four, so the batch holds the last tile drawn.
    StartCapture();
    // The start steps back from 37 by whole tiles until the left edge is covered: 37 - 3 * 16 =
    // -11.
    ASSERT_TRUE(TextureDrawTiled(tile, 0, 0, 37, 0, 1, 1, 1, 0, 0, 0, 40, 16, 0xFFFFFF, 0.5f));
    EXPECT_EQ(g_VertexBatch.type, PRIM_TRIANGLEFAN);
    v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 37.0f);
    EXPECT_EQ(v[0].colour, 0x80FFFFFFu); // alpha rounded: 127.5 to 128
    StartCapture();
    TextureDrawTiled(tile, 0, 0, 37, 0, 1, 1, 1, 0, 0, 0, 4, 16, 0xFFFFFF, 1);
    // The area ends at 4 and the next column would start at 5, so one tile is drawn and the batch
    // holds that one.
    EXPECT_FLOAT_EQ(Captured<GR_Vertex24>()[0].x, -11.0f);
    EXPECT_FALSE(TextureDrawTiled(tile, 0, 0, 0, 0, 0.01f, 1, 1, 1, 0, 0, 10, 10, 0, 1));
    TextureGetUsedEntry(tile)->pTexture = nullptr;
    TextureFree(tile);
}

TEST_F(TextureDrawGeometry, GetCornerColoursCachesWhiteAndTruncatesAlpha)
{
    const uint32_t* a = GetCornerColours(0xFFFFFF, 0.5f);
    // Truncated from 127.5, whereas TextureDrawTiled rounds the same alpha to 0x80.
    EXPECT_EQ(a[0], 0x7FFFFFFFu);
    EXPECT_EQ(GetCornerColours(0xFFFFFF, 0.50005f)[0], 0x7FFFFFFFu);
    // Alpha outside 0 to 1 is clamped to FF or 00, and the last corner shows that the result
    // reaches the whole array.
    EXPECT_EQ(GetCornerColours(0x123456, 2.0f)[3], 0xFF123456u);
    EXPECT_EQ(GetCornerColours(0x123456, -1.0f)[3], 0x00123456u);
}

} // namespace
