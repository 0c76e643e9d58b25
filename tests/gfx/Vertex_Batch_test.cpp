// The vertex batch submits exactly on its triggers: count the GL draws.
#include "Gfx_Fixture.h"

#include "gfx/Texture_Table.h"

namespace {

int DrawsOf(void (*work)(GR_Texture*, GR_Texture*), GR_Texture* a, GR_Texture* b)
{
    FlushVerts();
    const int before = g_DrawCallCount;
    work(a, b);
    FlushVerts();
    return g_DrawCallCount - before;
}

void Quad(GR_Texture* texture)
{
    GfxTest::TexturedRect(texture, 0, 0, 8, 8);
}

struct BatchCase
{
    const char* name;
    void (*work)(GR_Texture*, GR_Texture*);
    int draws;
};

const BatchCase kBatchCases[] = {
    {"two quads, same texture and state", [](GR_Texture* a, GR_Texture*) { Quad(a); Quad(a); }, 1},
    {"texture change", [](GR_Texture* a, GR_Texture* b) { Quad(a); Quad(b); }, 2},
    {"layout change", [](GR_Texture* a, GR_Texture*) { Quad(a); GfxTest::Rect(0, 0, 4, 4, 0xFFFFFFFF); }, 2},
    {"state change between",
     [](GR_Texture* a, GR_Texture*) {
         Quad(a);
         StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
         Quad(a);
         StateBlockSetRenderState(RS_ALPHABLENDENABLE, 1);
     },
     2},
    {"state set back before the next quad",
     [](GR_Texture* a, GR_Texture*) {
         Quad(a);
         StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
         StateBlockSetRenderState(RS_ALPHABLENDENABLE, 1);
         Quad(a);
     },
     1},
    {"matrix change", [](GR_Texture* a, GR_Texture*) {
         Quad(a);
         float m[16];
         GetMatrix(MATRIX_WORLD, m);
         SetMatrix(MATRIX_WORLD, m);
         Quad(a);
     },
     2},
    {"strips always start a new batch",
     [](GR_Texture*, GR_Texture*) {
         for (int i = 0; i < 2; ++i) {
             float* v = static_cast<float*>(AllocVerts(PRIM_TRIANGLESTRIP, nullptr, 16, 4));
             std::memset(v, 0, 64);
         }
     },
     2},
    {"line lists continue", [](GR_Texture*, GR_Texture*) {
         for (int i = 0; i < 3; ++i)
             std::memset(AllocVerts(PRIM_LINELIST, nullptr, 16, 2), 0, 32);
     },
     1},
    // The batch is full at what its CPU buffer holds, which is as large as the largest batch
    // drawn so far in the process: the cases go by the capacity, not by a size.
    {"batch filled exactly", [](GR_Texture*, GR_Texture*) {
         std::memset(AllocVerts(PRIM_TRIANGLELIST, nullptr, 16, 3), 0, 48);
         const int rest = g_VertexBatch.capacity - 3;
         std::memset(AllocVerts(PRIM_TRIANGLELIST, nullptr, 16, rest), 0, 16 * size_t(rest));
     },
     1},
    {"full batch", [](GR_Texture*, GR_Texture*) {
         std::memset(AllocVerts(PRIM_TRIANGLELIST, nullptr, 16, 3), 0, 48);
         const int over = g_VertexBatch.capacity - 2;
         std::memset(AllocVerts(PRIM_TRIANGLELIST, nullptr, 16, over), 0, 16 * size_t(over));
     },
     2},
};

} // namespace

TEST_F(GfxTest, BatchFlushesExactlyOnItsTriggers)
{
    GR_Texture* a = CreateTexture(4, 4, 0, 0, 6);
    GR_Texture* b = CreateTexture(4, 4, 0, 0, 6);
    // The batch's CPU buffer grows as batches need it; give it room for the cases first.
    std::memset(AllocVerts(PRIM_TRIANGLELIST, a, 24, 1024), 0, 24 * 1024);
    FlushVerts();
    for (const BatchCase& c : kBatchCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawsOf(c.work, a, b), c.draws);
    }
    FreeTexture(a);
    FreeTexture(b);
}

TEST_F(GfxTest, FanIsDrawnAsATriangleList)
{
    ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
    // A fan of 5 around the centre covering the top half: (0,1,2), (0,2,3), (0,3,4).
    const float points[5][2] = {{32, 32}, {0, 32}, {0, 0}, {64, 0}, {64, 32}};
    float* v = static_cast<float*>(AllocVerts(PRIM_TRIANGLEFAN, nullptr, 16, 5));
    const uint32_t red = Rgba(255, 0, 0);
    for (int i = 0; i < 5; ++i) {
        v[4 * i] = points[i][0];
        v[4 * i + 1] = points[i][1];
        v[4 * i + 2] = 0.0f;
        std::memcpy(&v[4 * i + 3], &red, 4);
    }
    const int before = g_DrawCallCount;
    FlushVerts();
    EXPECT_EQ(g_DrawCallCount - before, 1);
    EXPECT_EQ(Pixel(2, 2), red);
    EXPECT_EQ(Pixel(61, 30), red);
    EXPECT_EQ(Pixel(32, 40), Rgba(0, 0, 0));
    // Fewer than three vertices draw nothing.
    std::memset(AllocVerts(PRIM_TRIANGLEFAN, nullptr, 16, 2), 0, 32);
    const int beforeShort = g_DrawCallCount;
    FlushVerts();
    EXPECT_EQ(g_DrawCallCount, beforeShort);
}

TEST_F(GfxTest, StateSetWhileABatchIsOpenTakesEffectForTheNextBatch)
{
    ClearTargets(Rgba(0, 0, 200), 1.0f, 0, 7);
    Rect(0, 0, 32, 64, Rgba(255, 0, 0, 128)); // blended
    StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
    Rect(32, 0, 64, 64, Rgba(255, 0, 0, 128)); // not blended
    FlushVerts();
    EXPECT_NEAR(static_cast<int>(Pixel(10, 10) & 0xFF), 128, 1);
    EXPECT_EQ(Pixel(50, 10), Rgba(255, 0, 0, 128));
}

TEST_F(GfxTest, UnknownVertexFormatIsReportedAndTheFrameGoesOn)
{
    testing::internal::CaptureStdout();
    std::memset(AllocVerts(PRIM_TRIANGLELIST, nullptr, VERTEX_FORMAT_BIT | 7, 3), 0, 3);
    FlushVerts();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Invalid vertex format: 0x1000007\n"), std::string::npos);
    EXPECT_NE(log.find("Draw failed due to invalid input layout\n"), std::string::npos);
    ClearTargets(Rgba(1, 2, 3), 1.0f, 0, 7);
    EXPECT_EQ(Pixel(0, 0), Rgba(1, 2, 3));
}

TEST_F(GfxTest, FreeingTheBatchTextureDoesNotDrawWithIt)
{
    GR_Texture* texture = CreateTexture(4, 4, 0, 0, 6);
    Quad(texture);
    FreeTexture(texture);
    EXPECT_EQ(g_VertexBatch.texture, nullptr);
    FlushVerts();
}

TEST_F(GfxTest, LargeBatchMovesToANewRingNode)
{
    // More bytes than one ring node holds in a frame: the batch goes to a second node.
    for (int i = 0; i < 3; ++i) {
        std::memset(AllocVerts(PRIM_TRIANGLELIST, nullptr, 36, 16383), 0, 36 * 16383);
        FlushVerts();
    }
    ClearTargets(Rgba(4, 5, 6), 1.0f, 0, 7);
    EXPECT_EQ(Pixel(1, 1), Rgba(4, 5, 6));
}

// A batch of many blended primitives reaches GL in several pieces; the frame must be the one the
// same primitives give drawn one batch each, pixel for pixel, for triangles, lines and points.
TEST_F(GfxTest, LargeBatchDrawsWhatItsPrimitivesDrawOneByOne)
{
    struct Shape
    {
        const char* name;
        int type;
        int vertices; // per primitive
    };
    const Shape shapes[] = {{"triangles", PRIM_TRIANGLELIST, 3}, {"lines", PRIM_LINELIST, 2}, {"points", PRIM_POINTLIST, 1}};
    // 401 primitives: more than one piece of every kind, and a last piece that is not full.
    constexpr int kPrimitives = 401;
    for (const Shape& shape : shapes) {
        std::vector<uint32_t> frames[2];
        for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
            ClearTargets(Rgba(0, 0, 40), 1.0f, 0, 7);
            for (int p = 0; p < kPrimitives; ++p) {
                float* v = static_cast<float*>(AllocVerts(shape.type, nullptr, 16, shape.vertices));
                const uint32_t colour = Rgba(uint8_t(p * 37), uint8_t(p * 11), uint8_t(p * 5), uint8_t(60 + p % 120));
                for (int i = 0; i < shape.vertices; ++i) {
                    // Each primitive overlaps many earlier ones, so a piece drawn out of order shows.
                    v[4 * i] = float((p * 7 + i * 23) % kSize) + 0.5f;
                    v[4 * i + 1] = float((p * 13 + i * 41) % kSize) + 0.5f;
                    v[4 * i + 2] = 0.0f;
                    std::memcpy(&v[4 * i + 3], &colour, 4);
                }
                if (oneByOne)
                    FlushVerts();
            }
            FlushVerts();
            frames[oneByOne] = ReadFrame();
        }
        EXPECT_EQ(frames[0], frames[1]) << shape.name;
        EXPECT_NE(frames[0], std::vector<uint32_t>(kSize * kSize, Rgba(0, 0, 40))) << shape.name << ": nothing drawn";
    }
}
