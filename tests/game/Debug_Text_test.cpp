// Debug text: the font's glyph table and image, and the vertices the text functions write into
// the open batch (no device needed: the batch only fills).
#include "game/Debug_Overlay.h"
#include "game/Debug_Text.h"
#include "gfx/Debug_Font.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Embedded_Blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Inked(int x, int y)
{
    const int i = y * DEBUG_FONT_WIDTH + x;
    return (g_DebugFontBits[i / 8] >> (7 - i % 8)) & 1;
}

// Runs a draw on an empty batch and gives the vertices it left there.
template <typename Draw>
std::vector<GR_Vertex24> Vertices(Draw draw)
{
    FlushVerts();
    g_VertexBatch.used = 0;
    draw();
    const GR_Vertex24* v = reinterpret_cast<const GR_Vertex24*>(g_VertexBatch.buffer);
    return std::vector<GR_Vertex24>(v, v + (g_VertexBatch.type == -1 ? 0 : g_VertexBatch.used));
}

} // namespace

TEST(DebugFont, GlyphTableAgreesWithItsFixedEntriesAndTheImage)
{
    struct Fixed
    {
        int code, x, y, width;
    };
    for (const Fixed f : {Fixed{32, 255, 2, 7}, {33, 7, 2, 7}, {34, 16, 2, 7}, {35, 24, 2, 12}, {36, 37, 2, 10}}) {
        const DebugFontGlyph* g = DebugFont_Glyph(f.code);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ((std::vector<int>{g->x, g->y, g->width, g->height}), (std::vector<int>{f.x, f.y, f.width, 13}))
            << "code " << f.code;
    }
    EXPECT_EQ(DebugFont_Glyph(31), nullptr);
    EXPECT_EQ(DebugFont_Glyph(137), nullptr);
    for (int code = 33; code <= DEBUG_FONT_LAST_CODE; ++code) {
        const DebugFontGlyph& g = *DebugFont_Glyph(code);
        EXPECT_EQ(g.height, 13) << code;
        EXPECT_GE(g.width, 4) << code;
        EXPECT_LE(g.width, 18) << code;
        EXPECT_LE(g.x + g.width, DEBUG_FONT_WIDTH) << code;
        EXPECT_LE(g.y + g.height, DEBUG_FONT_HEIGHT) << code;
    }
    // 127 to 136 are the missing-character box: 7 wide, inked on its edges, hollow inside.
    const DebugFontGlyph box = *DebugFont_Glyph(127);
    for (int code = 128; code <= 136; ++code)
        EXPECT_EQ(std::memcmp(DebugFont_Glyph(code), &box, sizeof box), 0) << code;
    EXPECT_EQ(box.width, 7);
    EXPECT_TRUE(Inked(box.x + 1, box.y + 6));
    EXPECT_FALSE(Inked(box.x + 3, box.y + 6));
    // The space's rectangle wraps past the right edge: everything it can reach stays empty.
    for (int y = 2; y < 15; ++y)
        for (int x : {0, 1, 2, 3, 4, 5, 6, 254, 255})
            EXPECT_FALSE(Inked(x, y)) << x << "," << y;
    // Every printable glyph has ink, so no entry points at an empty stretch of the image.
    for (int code = 33; code < 127; ++code) {
        const DebugFontGlyph& g = *DebugFont_Glyph(code);
        bool any = false;
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x)
                any = any || Inked(x, y);
        EXPECT_TRUE(any) << code;
    }
    // Embedded block 15 is this image, white with the ink as alpha.
    SetEmbeddedBlocks(EmbeddedBlocks_Image());
    uint32_t size = 0;
    const uint8_t* block = EmbeddedBlock_Data(EMBEDDED_BLOCK_DEBUG_FONT, &size);
    ASSERT_EQ(size, 16u + DEBUG_FONT_WIDTH * DEBUG_FONT_HEIGHT * 4);
    EXPECT_EQ(std::memcmp(block, "RAW ", 4), 0);
    std::vector<uint8_t> rgba(DEBUG_FONT_WIDTH * DEBUG_FONT_HEIGHT * 4);
    DebugFont_Pixels(rgba.data());
    EXPECT_EQ(std::memcmp(block + 16, rgba.data(), rgba.size()), 0);
    const DebugFontGlyph& bang = *DebugFont_Glyph('!');
    for (int y = bang.y; y < bang.y + bang.height; ++y)
        for (int x = bang.x; x < bang.x + bang.width; ++x) {
            const uint8_t* p = &rgba[(y * DEBUG_FONT_WIDTH + x) * 4];
            EXPECT_EQ(p[3], Inked(x, y) ? 255 : 0);
            EXPECT_EQ(p[0] & p[1] & p[2], 255);
        }
}

TEST(DebugText, WidthsPenAndVertices)
{
    EXPECT_EQ(DebugText_Width("!!"), 14);
    EXPECT_EQ(DebugText_Width("!!!", 2), 14);
    EXPECT_EQ(DebugText_Width("$$$$$$$$$$"), 100);

    // "a b\tc": room for 5 characters, the space and tab given back; the tab goes to 64.
    std::vector<GR_Vertex24> v = Vertices([] {
        EXPECT_FLOAT_EQ(DebugText_DrawRaw(3.7f, 5.2f, 1, 1, 0xff00ff00u, "a b\tc"), 64.0f + DebugFont_Glyph('c')->width - 3.7f);
    });
    ASSERT_EQ(v.size(), 18u);
    const DebugFontGlyph& a = *DebugFont_Glyph('a');
    EXPECT_FLOAT_EQ(v[0].x, 3.0f) << "the pen starts at x cut to a whole number";
    EXPECT_FLOAT_EQ(v[0].y, 5.0f);
    EXPECT_FLOAT_EQ(v[0].z, 0.7f);
    EXPECT_EQ(v[0].colour, 0xff00ff00u);
    EXPECT_FLOAT_EQ(v[0].u, a.x / 256.0f);
    EXPECT_FLOAT_EQ(v[0].v, a.y / 128.0f);
    EXPECT_FLOAT_EQ(v[2].x, 3.0f + a.width);
    EXPECT_FLOAT_EQ(v[2].y, 5.0f + 13.0f);
    EXPECT_FLOAT_EQ(v[2].u, (a.x + a.width) / 256.0f);
    EXPECT_FLOAT_EQ(v[6].x, 3.0f + a.width + 7.0f) << "b after the space's advance";
    EXPECT_FLOAT_EQ(v[12].x, 64.0f);

    // In the frame-rate line the first tab reaches 64 and the second stays there.
    v = Vertices([] { DebugText_DrawRaw(0, 0, 1, 1, ~0u, "60fps\t\t(3)(4)"); });
    ASSERT_EQ(v.size(), 11u * 6);
    EXPECT_FLOAT_EQ(v[5 * 6].x, 64.0f);

    // Bytes without a glyph draw nothing and advance like a space; scale stretches the quads.
    v = Vertices([] { EXPECT_FLOAT_EQ(DebugText_DrawRaw(0, 0, 1, 1, ~0u, "\x01\x89!"), 21.0f); });
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 14.0f);
    v = Vertices([] { EXPECT_FLOAT_EQ(DebugText_DrawRaw(0, 0, 2, 3, ~0u, "!"), 14.0f); });
    EXPECT_FLOAT_EQ(v[2].y, 39.0f);

    // Centred on a 640-wide back buffer, a 100-wide text starts at 270; the outline passes come first.
    const int savedWidth = g_BackBufferWidth;
    g_BackBufferWidth = 640;
    v = Vertices([] { EXPECT_FLOAT_EQ(DebugText_DrawCentred(0, 0xff000000u, ~0u, "$$$$$$$$$$"), 102.0f); });
    g_BackBufferWidth = savedWidth;
    ASSERT_GE(v.size(), 60u);
    EXPECT_FLOAT_EQ(v[v.size() - 60].x, 270.0f);
    EXPECT_EQ(v[v.size() - 60].colour, ~0u);
    // A centred text is drawn as it stands: its '%' reads no arguments.
    EXPECT_FLOAT_EQ(DebugText_DrawCentred(0, 0, ~0u, "100%s%d"), DebugText_Width("100%s%d") + 2.0f);

    // A null format draws nothing.
    v = Vertices([] {
        DebugText_Print(0, 0, ~0u, nullptr);
        EXPECT_EQ(DebugText_DrawOutlined(0, 0, 0, ~0u, nullptr), 0.0f);
        DebugText_PrintCentredIn(0, 100, ~0u, nullptr);
    });
    EXPECT_TRUE(v.empty());
}

TEST(DebugText, FormattedTextIsCutAtItsBuffer)
{
    const std::string longText(3000, '!');
    std::vector<GR_Vertex24> v = Vertices([&] { DebugText_Print(0, 0, ~0u, "%s", longText.c_str()); });
    EXPECT_EQ(v.size(), size_t(DEBUG_TEXT_BUFFER_SIZE - 1) * 6);
    // Drawn directly, a text longer than one batch holds goes out in several allocations.
    const std::string huge(MAX_BATCH_VERTS, '!');
    EXPECT_FLOAT_EQ(DebugText_DrawRaw(0, 0, 1, 1, ~0u, huge.c_str()), 7.0f * MAX_BATCH_VERTS);
}

TEST(DebugRect, IsAnUntexturedStripAtDepthZero)
{
    FlushVerts();
    DebugRect_Draw(10, 20, 30, 40, 0x80112233u);
    ASSERT_EQ(g_VertexBatch.type, PRIM_TRIANGLESTRIP);
    EXPECT_EQ(g_VertexBatch.texture, nullptr);
    ASSERT_EQ(g_VertexBatch.used, 4);
    const GR_Vertex16* v = reinterpret_cast<const GR_Vertex16*>(g_VertexBatch.buffer);
    const float expected[4][2] = {{10, 20}, {40, 20}, {10, 60}, {40, 60}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].colour, 0x80112233u);
    }
}
