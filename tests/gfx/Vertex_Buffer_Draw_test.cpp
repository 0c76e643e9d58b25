// Vertex buffers drawn by the device: a long buffer goes straight from its block to the device in
// pieces, and must give the frame the batch gives; a buffer of a vertex format is drawn with the
// alpha test and fog in force.
#include "Gfx_Fixture.h"

#include "gfx/State_Manager.h"
#include "gfx/Vertex_Buffer.h"
#include "gfx/Vertex_Format.h"

namespace {

// Position 2D, colour, texture coordinate: 20 bytes, so that the largest batch's bytes do not hold
// a whole number of triangles.
struct Vertex20
{
    float x, y;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex20) == 20);

class VertexBufferDraw : public GfxTest
{
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        VertexFormat_Begin();
        VertexFormat_Add(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION);
        VertexFormat_Add(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
        VertexFormat_Add(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD);
        m_format = VertexFormat_End();
        ASSERT_EQ(VertexFormat_Get(m_format)->stride, 20);
    }
    void TearDown() override
    {
        for (int32_t handle : m_buffers)
            VertexBuffer_Delete(handle);
        VertexFormat_Shutdown();
        GfxTest::TearDown();
    }

    // A finished buffer of the format holding the vertices.
    VertexBuffer* Buffer(const std::vector<Vertex20>& vertices)
    {
        const int32_t handle = VertexBuffer_Create(0);
        m_buffers.push_back(handle);
        VertexBuffer* buffer = VertexBuffer_Get(handle);
        VertexBuffer_Begin(buffer, VertexFormat_Get(m_format));
        const uint32_t bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex20));
        EXPECT_TRUE(VertexBuffer_Reserve(buffer, bytes));
        std::memcpy(buffer->data, vertices.data(), bytes);
        buffer->used = static_cast<int32_t>(bytes);
        buffer->vertexCount = static_cast<int32_t>(vertices.size());
        buffer->contentsFormatId = m_format;
        VertexBuffer_EndBuilding(buffer);
        return buffer;
    }

    int32_t m_format = -1;
    std::vector<int32_t> m_buffers;
};

// Primitive p's corners: each overlaps many earlier ones, so a piece drawn out of order, or a
// primitive cut at a piece's end, shows.
std::vector<Vertex20> Primitives(int count, int corners)
{
    std::vector<Vertex20> vertices;
    for (int p = 0; p < count; ++p) {
        const uint32_t colour = Rgba(uint8_t(p * 37), uint8_t(p * 11), uint8_t(p * 5), uint8_t(60 + p % 120));
        for (int i = 0; i < corners; ++i)
            vertices.push_back({float((p * 7 + i * 23) % kSize) + 0.5f, float((p * 13 + i * 41) % kSize) + 0.5f, colour,
                                0.0f, 0.0f});
    }
    return vertices;
}

} // namespace

TEST_F(VertexBufferDraw, LongBufferDrawsWhatTheBatchDraws)
{
    struct Shape
    {
        const char* name;
        int type;
        int corners;
    };
    const Shape shapes[] = {{"triangles", PRIM_TRIANGLELIST, 3}, {"lines", PRIM_LINELIST, 2}, {"points", PRIM_POINTLIST, 1}};
    // 36,000 vertices of 20 bytes: more than the largest batch's bytes, so two pieces, the first
    // of 29,490 vertices for triangles and lines (29,491 would cut a primitive).
    constexpr int kVertices = 36000;
    ClearTargets(Rgba(0, 0, 40), 1.0f, 0, 7);
    Rect(0, 0, kSize, kSize / 2, Rgba(200, 200, 0));
    FlushVerts();
    const std::vector<uint32_t> rectOnly = ReadFrame();
    for (const Shape& shape : shapes) {
        const std::vector<Vertex20> vertices = Primitives(kVertices / shape.corners, shape.corners);
        VertexBuffer* buffer = Buffer(vertices);
        std::vector<uint32_t> frames[2];
        for (int throughBatch = 0; throughBatch < 2; ++throughBatch) {
            ClearTargets(Rgba(0, 0, 40), 1.0f, 0, 7);
            // Left open in the batch: it must reach the frame before the buffer's primitives.
            Rect(0, 0, kSize, kSize / 2, Rgba(200, 200, 0));
            if (throughBatch) {
                for (int done = 0; done < kVertices;) {
                    const int n = std::min(kVertices - done, 16380);
                    std::memcpy(AllocVerts(shape.type, nullptr, m_format, n), &vertices[done], n * sizeof(Vertex20));
                    done += n;
                }
            } else {
                const int32_t before = g_AllocVertsCount;
                VertexBuffer_Submit(buffer, shape.type, nullptr);
                EXPECT_EQ(g_AllocVertsCount, before) << shape.name << ": the buffer went through the batch";
            }
            FlushVerts();
            frames[throughBatch] = ReadFrame();
        }
        EXPECT_EQ(frames[0], frames[1]) << shape.name;
        EXPECT_NE(frames[0], rectOnly) << shape.name << ": nothing drawn";
    }
}

TEST_F(VertexBufferDraw, AlphaTestAndFogActOnVertexFormats)
{
    struct Case
    {
        const char* name;
        void (*state)();
        uint32_t expected;
    };
    const Case cases[] = {
        {"plain", [] {}, Rgba(0, 200, 0, 128)},
        {"alpha test discards at the reference",
         [] {
             StateBlockSetRenderState(RS_ALPHATESTENABLE, 1);
             StateBlockSetRenderState(RS_ALPHAREF, 128);
         },
         Rgba(0, 0, 40)},
        {"fog moves the colour halfway to the fog colour",
         [] {
             StateBlockSetRenderState(RS_FOGENABLE, 1);
             StateBlockSetRenderState(RS_FOGCOLOR, 0x0000FF);
             StateBlockSetRenderState(RS_FOGSTART, FloatBits(0.0f));
             StateBlockSetRenderState(RS_FOGEND, FloatBits(32000.0f)); // the eye is 16000 away
         },
         Rgba(128, 100, 0, 128)},
    };
    const uint32_t green = Rgba(0, 200, 0, 128);
    VertexBuffer* buffer = Buffer({{0, 0, green, 0, 0}, {kSize, 0, green, 0, 0}, {0, kSize, green, 0, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateBlockSetDefaults();
        ResetRenderState();
        StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
        SetViewport(0, 0, kSize, kSize);
        ClearTargets(Rgba(0, 0, 40), 1.0f, 0, 7);
        c.state();
        VertexBuffer_Submit(buffer, PRIM_TRIANGLELIST, nullptr);
        FlushVerts();
        const uint32_t got = Pixel(5, 5);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(int((got >> (8 * channel)) & 0xFF), int((c.expected >> (8 * channel)) & 0xFF), 1)
                << "channel " << channel << " of 0x" << std::hex << got;
    }
}
