/*
 * Checks the vertices, colours and primitive types that the shape functions leave in the shared
 * g_VertexBatch, without a graphics device. The fixture puts draw alpha, draw colour and the
 * circle tables into a known state and starts a capture; a test then draws and reads the batch
 * back as the vertex type that shape uses. StartCapture comes between draws so that a reading does
 * not mix shapes. Where a shape is sent in several batches, the reading shows the last one.
 */
#include "Batch_Capture.h"

#include "gfx/Graphics_Primitive.h"
#include "gfx/Texture_Table.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Draw alpha and colour are globals, so they are reset before each test and alpha again after it.
// The teardown restarts the capture before freeing the textures, since the batch can still name
// one of them.
class PrimitiveGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDrawAlpha(1.0f);
        SetDrawColour(0);
        InitPrimitives();
        StartCapture();
    }
    void TearDown() override
    {
        StartCapture();
        SetDrawAlpha(1.0f);
        TexturesFreeAll();
    }
};

struct Extent
{
    // Starts inside out so the first vertex replaces all four sides. An empty list therefore gives
    // left 1e9 and right -1e9, not zeros.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
};

template <class V>
Extent ExtentOf(const std::vector<V>& vertices)
{
    Extent e;
    for (const V& v : vertices) {
        e.left = std::min(e.left, v.x);
        e.right = std::max(e.right, v.x);
        e.top = std::min(e.top, v.y);
        e.bottom = std::max(e.bottom, v.y);
    }
    return e;
}

TEST_F(PrimitiveGeometry, CirclePrecisionIsAMultipleOfFourFrom4To64)
{
    // 2 is raised to the minimum, 30 drops to 7 * 4 = 28, 100 is capped at 64, and 24 is kept.
    const int cases[][2] = {{2, 4}, {30, 28}, {100, 64}, {24, 24}};
    for (const auto& c : cases) {
        SetCirclePrecision(c[0]);
        EXPECT_EQ(GetCirclePrecision(), c[1]);
    }
    // Eight steps are 45 degrees each, so entry 2 is at 90 degrees. Entry 8 repeats entry 0 to
    // close the circle, which means the tables need precision + 1 entries.
    SetCirclePrecision(8);
    EXPECT_NEAR(g_CircleCos[2], 0.0f, 1e-6f);
    EXPECT_NEAR(g_CircleSin[2], 1.0f, 1e-6f);
    EXPECT_NEAR(g_CircleCos[8], 1.0f, 1e-6f);
    DrawCircle(10, 10, 5, 0);
    // The filled circle is a list of 8 triangles of 3 vertices; the ellipse outline below has 8
    // points plus the closing one.
    EXPECT_EQ(Captured<GR_Vertex16>().size(), 24u);
    StartCapture();
    DrawEllipse(0, 0, 10, 4, 1);
    const auto rim = Captured<GR_Vertex16>();
    ASSERT_EQ(rim.size(), 9u);
    EXPECT_FLOAT_EQ(rim[0].x, 11.0f); // centre 5 + 1, radius 5
    EXPECT_NEAR(rim[2].y, 5.0f, 1e-5f); // centre 2 + 1, radius 2
}

TEST_F(PrimitiveGeometry, RectanglesOffsetTheSecondCornerGivenBeforeTheSwap)
{
    DrawRectangle(10, 10, 20, 20, 0);
    auto v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 5u);
    Extent e = ExtentOf(v);
    EXPECT_FLOAT_EQ(e.left, 10.0f);
    // 20 + 1 for the second corner, then 0.01 on the larger side.
    EXPECT_FLOAT_EQ(e.right, 21.01f);
    EXPECT_FLOAT_EQ(e.top, 10.0f);
    EXPECT_FLOAT_EQ(e.bottom, 21.01f);
    EXPECT_EQ(g_VertexBatch.type, PRIM_TRIANGLEFAN);

    StartCapture();
    DrawRectangle(20, 20, 10, 10, 0);
    e = ExtentOf(Captured<GR_Vertex24>());
    // The corner given second gets its 1 first: 10 + 1 = 11 becomes the left edge after the swap,
    // and the right edge is 20 + 0.01. Adding after the swap would give 10 and 21.01.
    EXPECT_FLOAT_EQ(e.left, 11.0f);
    EXPECT_FLOAT_EQ(e.right, 20.01f);

    StartCapture();
    DrawRectangle(0, 0, 4, 4, 1);
    EXPECT_EQ(g_VertexBatch.type, PRIM_POINTLIST); // the outline's corner points come last
    EXPECT_EQ(Captured<GR_Vertex16>().size(), 4u);
}

TEST_F(PrimitiveGeometry, DrawColourAndAlpha)
{
    SetDrawAlpha(0.5f);
    // 0.5 * 255 = 127.5 is truncated, so reading the alpha back gives about 0.498, not 0.5.
    EXPECT_EQ(g_DrawAlpha, 127u);
    EXPECT_FLOAT_EQ(GetDrawAlpha(), 127.0f / 255.0f);
    SetDrawColour(0x123456);
    EXPECT_EQ(GetDrawColour(), 0x7F123456u);
    // Above 1 is clamped to 255, and the stored colour's top byte follows without another
    // SetDrawColour.
    SetDrawAlpha(7.0f);
    EXPECT_EQ(GetDrawColour(), 0xFF123456u);
    // Red is the lowest byte, so (255, 128, 0) reads as 0x0080FF. Channels are masked to 8 bits,
    // not clamped: 0x1FF gives 0xFF.
    EXPECT_EQ(MakeColour(255, 128, 0), 0x0080FFu);
    EXPECT_EQ(MakeColour(0x1FF, 0, 0), 0xFFu);
    EXPECT_EQ(MakeColourAlpha(0xAB123456u, 2.0f), 0xFF123456u);
    EXPECT_EQ(MakeColourAlpha(0x123456u, -1.0f), 0x00123456u);
    SetDrawAlpha(0.5f);
    DrawTriangleColour(0, 0, 1, 0, 0, 1, 0xFF, 0xFF00, 0xFF0000, 1);
    const auto v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3].colour, 0x7F0000FFu); // the closing vertex takes colour 1, under the draw alpha
    EXPECT_FLOAT_EQ(v[3].x, 1.0f);
}

TEST_F(PrimitiveGeometry, HealthBarBlendRoundsHalvesToEven)
{
    EXPECT_EQ(HealthBarBlend(253, 0, 0.5f), 126u);
    EXPECT_EQ(HealthBarBlend(0, 255, 0.5f), 128u);
    EXPECT_EQ(HealthBarBlend(0xFF123456u, 0x00654321u, 0.0f), 0x123456u);
    EXPECT_EQ(HealthBarBlend(0x123456u, 0x654321u, 1.0f), 0x654321u);

    const uint32_t red = 0x0000FF;
    const uint32_t green = 0x00FF00;
    DrawHealthBar(0, 0, 100, 10, 75, 0, 0, red, green, 0, 0, 0);
    const auto v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_FLOAT_EQ(ExtentOf(v).right, 76.01f);
    // At 75 the bar is a 0.5 blend of red and green.
    EXPECT_EQ(v[0].colour, 0xFF008080u); // halfway: 127.5 rounds to 128 in both channels

    StartCapture();
    DrawHealthBar(0, 0, 100, 10, 40, 0, 0, red, green, 3, 0, 0);
    const Extent up = ExtentOf(Captured<GR_Vertex24>());
    // Direction 3 grows upwards from the bottom: 40 percent of 10 is 4, so the top is 10 - 4 = 6.
    EXPECT_FLOAT_EQ(up.top, 6.0f);
    EXPECT_FLOAT_EQ(up.bottom, 11.01f);

    StartCapture();
    DrawHealthBar(0, 0, 100, 10, -5, 0, 0, red, green, 0, 0, 0);
    EXPECT_TRUE(Captured<GR_Vertex24>().empty());
}

TEST_F(PrimitiveGeometry, LinesAndArrows)
{
    DrawLineWidth(0, 0, 10, 0, 4);
    const auto fan = Captured<GR_Vertex16>();
    ASSERT_EQ(fan.size(), 4u);
    EXPECT_FLOAT_EQ(fan[0].y, 3.0f); // y1 + 1 + (x2 - x1) · width / 2 / length
    EXPECT_FLOAT_EQ(ExtentOf(fan).top, -1.0f);
    EXPECT_FLOAT_EQ(ExtentOf(fan).bottom, 3.0f);
    StartCapture();
    // With both ends equal the length is 0 and could not be divided by, so neither call may add a
    // vertex.
    DrawLineWidth(5, 5, 5, 5, 4);
    DrawArrow(5, 5, 5, 5, 4);
    EXPECT_EQ(g_VertexBatch.used, 0);
    DrawArrow(0, 0, 10, 0, 3);
    const auto head = Captured<GR_Vertex24>();
    ASSERT_EQ(head.size(), 3u);
    // The tip is 10 + 1 = 11 and the base lies the arrow size, 3, behind it at 8.
    EXPECT_FLOAT_EQ(head[1].x, 11.0f);
    EXPECT_FLOAT_EQ(head[0].x, 8.0f);
    EXPECT_FLOAT_EQ(head[0].y, 2.0f);
}

TEST_F(PrimitiveGeometry, UserPrimitives)
{
    // Two vertices do not make a triangle, so ending the list must draw nothing.
    PrimitiveBegin(PRIM_TRIANGLELIST, -1);
    PrimitiveVertex(0, 0);
    PrimitiveVertex(1, 0);
    PrimitiveEnd();
    EXPECT_EQ(g_VertexBatch.used, 0);

    PrimitiveBegin(PRIM_LINESTRIP, -1);
    // One vertex more than the 1001 that are kept; the last x of 1000 shows that the extra one is
    // dropped and overwrites nothing.
    for (int i = 0; i < 1002; ++i)
        PrimitiveVertexColour(static_cast<float>(i), 0, 0xFF, 0.25f);
    PrimitiveEnd();
    const auto strip = Captured<GR_Vertex24>();
    ASSERT_EQ(strip.size(), 1001u);
    EXPECT_FLOAT_EQ(strip.back().x, 1000.0f);
    // 0.25 * 255 = 63.75, truncated to 0x3F.
    EXPECT_EQ(strip[0].colour, 0x3F0000FFu);

    std::string message;
    try {
        PrimitiveBegin(PRIM_TRIANGLELIST, 5000);
    } catch (const ZqTQLException& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Illegal texture supplied.");
    // Cleared so that the second check cannot pass on the first message.
    message.clear();
    try {
        PrimitiveBegin(PRIM_TRIANGLELIST, TPE_SCRIPT_VALUE_BASE + 40);
    } catch (const ZqTQLException& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Illegal texture supplied.");
}

TEST_F(PrimitiveGeometry, PageEntryTextureCoordinatesSpanTheStoredImage)
{
    std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFFu);
    const int page = TextureCreateFromMemory(64, 32, pixels.data(), static_cast<uint32_t>(pixels.size() * 4));
    TexturePageEntry entry{16, 8, 8, 4, 0, 0, 8, 4, 8, 4, static_cast<int16_t>(page)};
    PrimitiveBegin(PRIM_TRIANGLESTRIP, TexturePageEntry_ToScriptValue(&entry));
    PrimitiveVertexTexture(0, 0, 0, 0);
    PrimitiveVertexTexture(1, 0, 1, 0);
    PrimitiveVertexTextureColour(0, 1, 0, 1, 0xFF, 1.0f);
    PrimitiveEnd();
    const auto v = Captured<GR_Vertex24>();
    ASSERT_EQ(v.size(), 3u);
    // Coordinates 0 to 1 are mapped onto the entry's rectangle in the page: u 0 gives 16 / 64, u 1
    // gives (16 + 8) / 64, and v 1 gives (8 + 4) / 32.
    EXPECT_FLOAT_EQ(v[0].u, 16.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[1].u, 24.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].v, 12.0f / 32.0f);
    EXPECT_EQ(g_VertexBatch.texture, TextureGet(page));
}

} // namespace
