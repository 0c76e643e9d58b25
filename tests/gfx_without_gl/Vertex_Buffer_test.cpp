// The vertex-buffer built-ins as scripts call them, without a device: the validating and
// release-mode writers, vertex_end, vertex_submit into the open batch (read back from it), freezing
// and the from-buffer constructors.
#include "vm/Builtin_Call.h"
#include "vm/Console_Capture.h"

#include "data/Buffer_Table.h"
#include "gfx/Function_Vertex.h"
#include "gfx/Function_Vertex_Format.h"
#include "gfx/Vertex_Buffer.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Vertex_Format.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test drives the built-ins by name and then looks into the buffer or the open batch. The two
// consoles are replaced by capturing ones, so warnings and diagnostics can be compared as text.
class VertexBuffers : public BuiltinTest
{
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        VertexFormat_Register();
        VertexBuilder_Register();
        m_savedError = g_pErrorConsole;
        m_savedDebug = g_pDebugConsole;
        g_pErrorConsole = &m_errors;
        g_pDebugConsole = &m_diagnostics;
        // Starts with an empty batch, since several tests read the vertex count straight from it.
        FlushVerts();
    }
    // Puts back the global state in an order that matters: the batch is flushed while the formats
    // it is keyed by still exist, and the consoles are restored before the capturing ones are
    // destroyed with the fixture.
    void TearDown() override
    {
        for (double handle : m_buffers)
            if (VertexBuffer_Get(static_cast<int32_t>(handle)) != nullptr)
                VertexBuffer_Delete(static_cast<int32_t>(handle));
        Buffer_DeleteAll();
        FlushVerts();
        VertexFormat_Shutdown();
        g_pErrorConsole = m_savedError;
        g_pDebugConsole = m_savedDebug;
        BuiltinTest::TearDown();
        g_CurrentBuiltinName = nullptr;
    }

    // Adds the elements in the order given, which fixes their offsets. An empty list is allowed
    // and makes a format without elements.
    static double Format(const std::vector<const char*>& adds)
    {
        Act("vertex_format_begin", {});
        for (const char* add : adds)
            Act(add, {});
        return Num("vertex_format_end", {});
    }
    // Position 2D, colour, texture coordinate: 20 bytes.
    static double PosColourTex()
    {
        return Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    }
    // A negative size selects the built-in without a size argument. The handle is noted for
    // TearDown in both cases.
    double NewBuffer(double size = -1)
    {
        const double handle = size < 0 ? Num("vertex_create_buffer", {}) : Num("vertex_create_buffer_ext", {Number(size)});
        m_buffers.push_back(handle);
        return handle;
    }
    // Notes a handle made by some other built-in, so that TearDown deletes that buffer too.
    double Adopt(double handle)
    {
        m_buffers.push_back(handle);
        return handle;
    }
    // Writes one whole vertex for a PosColourTex format, in the order the format declares: x and y
    // at bytes 0 and 4, colour at 8, u and v at 12 and 16.
    static void Vertex(double vb, float x, float y, uint32_t colour, float u, float v)
    {
        Act("vertex_position", {Number(vb), Number(x), Number(y)});
        Act("vertex_colour", {Number(vb), Number(colour), Number(1)});
        Act("vertex_texcoord", {Number(vb), Number(u), Number(v)});
    }
    static const VertexBuffer* Buffer(double handle) { return VertexBuffer_Get(static_cast<int32_t>(handle)); }
    // Copies the bytes out, so the offset need not be aligned for a word.
    static uint32_t WordAt(const VertexBuffer* b, int offset)
    {
        uint32_t w;
        std::memcpy(&w, b->data + offset, 4);
        return w;
    }
    static float FloatAt(const uint8_t* bytes, int offset)
    {
        float f;
        std::memcpy(&f, bytes + offset, 4);
        return f;
    }
    // A byte buffer holding count bytes of the pattern 0, 1, 2 ...
    static int32_t ByteBuffer(int32_t count, int32_t type = 1)
    {
        // The bytes go straight into the data and not through the buffer's write functions, so the
        // used size has to be set by hand. Values wrap after 255.
        const int32_t handle = Buffer_Create(count, type, 1);
        IBuffer* buffer = Buffer_Get(handle);
        for (int32_t i = 0; i < count; ++i)
            buffer->m_pData[i] = static_cast<uint8_t>(i);
        buffer->m_UsedSize = count;
        return handle;
    }

    CaptureConsole m_errors, m_diagnostics;
    tagIConsole* m_savedError = nullptr;
    tagIConsole* m_savedDebug = nullptr;
    // Handles to delete in TearDown; entries may repeat or be stale.
    std::vector<double> m_buffers;
};

} // namespace

TEST_F(VertexBuffers, WholeVerticesAreLaidOutByTheFormat)
{
    const double format = PosColourTex();
    const double vb = NewBuffer();
    Act("vertex_begin", {Number(vb), Number(format)});
    Vertex(vb, 1, 2, 0x0000FF, 0.25f, 0.5f);
    Vertex(vb, 3, 4, 0x00FF00, 0, 0);
    Vertex(vb, 5, 6, 0xFF0000, 1, 1);
    Act("vertex_end", {Number(vb)});
    EXPECT_EQ(Num("vertex_get_number", {Number(vb)}), 3);
    // This is the size of the block made when no size is given, not the 60 bytes written.
    EXPECT_EQ(Num("vertex_get_buffer_size", {Number(vb)}), 32768);
    const VertexBuffer* b = Buffer(vb);
    EXPECT_EQ(b->used, 60);
    // Byte 20 is the start of the second vertex, its x; byte 16 below is the v of the first.
    EXPECT_EQ(FloatAt(b->data, 20), 3.0f);
    EXPECT_EQ(WordAt(b, 8), 0xFF0000FFu); // red in the lowest byte, alpha on top
    EXPECT_EQ(FloatAt(b->data, 16), 0.5f);
    EXPECT_EQ(m_errors.text, "");
}

TEST_F(VertexBuffers, ElementsMayComeOutOfOrderWithAWarningPerMissingEarlierElement)
{
    const double vb = NewBuffer();
    Act("vertex_begin", {Number(vb), Number(PosColourTex())});
    Act("vertex_color", {Number(vb), Number(0x123456), Number(1)});
    // One earlier element, the position, is missing at this point, so there is one warning. It
    // names vertex_colour although the call used the other spelling.
    EXPECT_EQ(m_errors.writes,
              (std::vector<std::string>{"warning - vertex_colour - vertex buffer is being filled out of order, should "
                                        "be filled in same order as format declaration\n"}));
    Act("vertex_position", {Number(vb), Number(7), Number(8)});
    Act("vertex_texcoord", {Number(vb), Number(0), Number(0)});
    // The position has nothing before it and the texture coordinate finds both earlier elements
    // written, so neither adds a warning.
    EXPECT_EQ(m_errors.writes.size(), 1u);
    const VertexBuffer* b = Buffer(vb);
    EXPECT_EQ(b->vertexCount, 1);
    // The element went to its own offset, 8, and not to the next free byte.
    EXPECT_EQ(WordAt(b, 8), 0xFF123456u);
    EXPECT_EQ(FloatAt(b->data, 4), 8.0f);

    // The typed writers fill the first unwritten element of their type, whatever its usage.
    const double f = Format({"vertex_format_add_position", "vertex_format_add_texcoord"});
    // Beginning again without a vertex_end starts over at byte 0 with a count of zero, as the
    // count of 1 below shows.
    Act("vertex_begin", {Number(vb), Number(f)});
    Act("vertex_float2", {Number(vb), Number(1), Number(2)});
    Act("vertex_float2", {Number(vb), Number(3), Number(4)});
    // Both elements have the same type, so the first call fills the position at byte 0 and the
    // second the texture coordinate at byte 8.
    EXPECT_EQ(FloatAt(b->data, 0), 1.0f);
    EXPECT_EQ(FloatAt(b->data, 8), 3.0f);
    EXPECT_EQ(b->vertexCount, 1);
}

TEST_F(VertexBuffers, WritersEncodeTheirArguments)
{
    const double vb = NewBuffer();
    const double f = Format({"vertex_format_add_colour"});
    struct Case
    {
        const char* writer;
        std::vector<double> args;
        uint32_t word;
    };
    // Alpha is clamped to 0 to 1, scaled by 255 and cut off: 0.5 gives 127.5 and so 0x7F. It
    // replaces the top byte of the colour, so the 0xAB is lost, while vertex_argb stores its word
    // whole.
    const Case cases[] = {
        {"vertex_colour", {0x0000FF, 1.5}, 0xFF0000FFu}, {"vertex_colour", {0x0000FF, -0.2}, 0x000000FFu},
        {"vertex_colour", {0x0000FF, 0.5}, 0x7F0000FFu}, {"vertex_colour", {0xAB123456, 1}, 0xFF123456u},
        {"vertex_argb", {double(0x80FF0010u)}, 0x80FF0010u},
    };
    for (const Case& c : cases) {
        // Beginning again rewinds the buffer, so every case writes its word at byte 0.
        Act("vertex_begin", {Number(vb), Number(f)});
        Call call;
        call.args.push_back(Number(vb));
        for (double a : c.args)
            call.args.push_back(Number(a));
        Run(call, c.writer);
        EXPECT_EQ(call.error, "") << c.writer;
        EXPECT_EQ(WordAt(Buffer(vb), 0), c.word) << c.writer << " " << c.args[0];
    }
}

TEST_F(VertexBuffers, Ubyte4KeepsTheLowByteOfEachValue)
{
    Act("vertex_format_begin", {});
    Act("vertex_format_add_custom", {Number(VERTEX_TYPE_UBYTE4), Number(VERTEX_USAGE_COLOUR)});
    const double f = Num("vertex_format_end", {});
    const double vb = NewBuffer();
    Act("vertex_begin", {Number(vb), Number(f)});
    Act("vertex_ubyte4", {Number(vb), Number(1), Number(258), Number(255), Number(0x1FF)});
    // The low bytes are 1, 258 - 256 = 2, 255 and 0x1FF - 0x100 = 255, stored in argument order,
    // with the first value in the lowest byte.
    EXPECT_EQ(WordAt(Buffer(vb), 0), 0xFFFF0201u);
}

TEST_F(VertexBuffers, BuilderRefusalsRaiseTheirMessages)
{
    const double f = PosColourTex();
    const double vb = NewBuffer();
    EXPECT_EQ(Error("vertex_position", {Number(vb), Number(0), Number(0)}),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    // The buffer is still not begun here, so the message shows that the argument count is checked
    // before the state.
    EXPECT_EQ(Error("vertex_position", {Number(vb), Number(0)}), "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(Error("vertex_float1", {Number(99), Number(0)}), "VERTEX BUILDER: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_begin", {Number(99), Number(f)}), "Illegal vertex buffer specified");
    EXPECT_EQ(Error("vertex_begin", {Number(vb), Number(16)}), "Illegal vertex format specified");

    Act("vertex_begin", {Number(vb), Number(f)});
    // The last element is written first, leaving the vertex open for the refusals that follow.
    Act("vertex_texcoord", {Number(vb), Number(0), Number(0)});
    EXPECT_EQ(Error("vertex_texcoord", {Number(vb), Number(0), Number(0)}),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    // The format has no normal, and for vertex_float3 below it has no element of that type.
    EXPECT_EQ(Error("vertex_normal", {Number(vb), Number(0), Number(0), Number(0)}),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    EXPECT_EQ(Error("vertex_float3", {Number(vb), Number(0), Number(0), Number(0)}),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    Act("vertex_position", {Number(vb), Number(0), Number(0)});
    // The refused writes changed nothing: the colour is the one element still missing, and once it
    // is written the end succeeds.
    EXPECT_EQ(Error("vertex_end", {Number(vb)}), "Must finish writing vertex before end.");
    Act("vertex_colour", {Number(vb), Number(0), Number(1)});
    Act("vertex_end", {Number(vb)});
    EXPECT_EQ(Num("vertex_submit", {Number(vb), Number(4), Number(-1)}), -1);
    // A second vertex_end without a vertex_begin leaves nothing to submit.
    Act("vertex_end", {Number(vb)});
    EXPECT_EQ(Error("vertex_submit", {Number(vb), Number(4), Number(-1)}),
              "vertex_submit: Must finish with vertex_end() before submitting.");
}

// The validating writers remember the buffer a number handle named last, but every write still
// meets every check: after an element written twice, an out-of-order element, the buffer ended,
// its format deleted, the buffer frozen, or deleted and its slot given to a buffer not begun.
TEST_F(VertexBuffers, RefusalsStandAfterWritesThroughTheSameHandle)
{
    const double f = PosColourTex();
    const double vb = NewBuffer();
    Act("vertex_begin", {Number(vb), Number(f)});
    Vertex(vb, 1, 2, 0xFF, 0, 0);
    Act("vertex_position", {Number(vb), Number(3), Number(4)});
    // The second vertex has only its position, so a repeat is refused and the first value, 3,
    // stays in place.
    EXPECT_EQ(Error("vertex_position", {Number(vb), Number(5), Number(6)}),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    Act("vertex_texcoord", {Number(vb), Number(0.5), Number(0.25)});
    EXPECT_EQ(m_errors.writes.size(), 1u) << "the colour left out before the texture coordinate";
    Act("vertex_colour", {Number(vb), Number(0x00FF00), Number(1)});
    EXPECT_EQ(Buffer(vb)->vertexCount, 2);
    // The second vertex starts at byte 20, and its texture coordinate lies at 20 + 12 = 32.
    EXPECT_EQ(FloatAt(Buffer(vb)->data, 20), 3.0f);
    EXPECT_EQ(FloatAt(Buffer(vb)->data, 32), 0.5f);
    Act("vertex_end", {Number(vb)});
    EXPECT_EQ(Error("vertex_position", {Number(vb), Number(0), Number(0)}),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");

    const double g = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    Act("vertex_begin", {Number(vb), Number(g)});
    Act("vertex_position", {Number(vb), Number(0), Number(0)});
    // The format goes away between two elements of one vertex, so the next write has to look it up
    // again and not rely on what it found before.
    Act("vertex_format_delete", {Number(g)});
    EXPECT_EQ(Error("vertex_colour", {Number(vb), Number(0), Number(1)}), "VERTEX BUILDER: vertex format invalid\n\n");

    // A new vertex_begin drops the half-written vertex and its deleted format.
    Act("vertex_begin", {Number(vb), Number(f)});
    Vertex(vb, 1, 2, 0xFF, 0, 0);
    Act("vertex_end", {Number(vb)});
    Act("vertex_freeze", {Number(vb)});
    EXPECT_EQ(Error("vertex_position", {Number(vb), Number(0), Number(0)}), "VERTEX BUILDER: Illegal vertex buffer specified.");

    const double other = NewBuffer();
    Act("vertex_begin", {Number(other), Number(f)});
    Vertex(other, 1, 2, 0xFF, 0, 0);
    // Deletes the buffer directly while it is still being built. The new buffer gets the same
    // number, but must not inherit the begun state.
    VertexBuffer_Delete(static_cast<int32_t>(other));
    const double again = NewBuffer();
    ASSERT_EQ(again, other);
    EXPECT_EQ(Error("vertex_position", {Number(again), Number(0), Number(0)}),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}

TEST_F(VertexBuffers, TableAndQueryRefusals)
{
    const double a = NewBuffer(), b = NewBuffer(10);
    // A request for 10 bytes is raised to the smallest block, 256.
    EXPECT_EQ(Num("vertex_get_buffer_size", {Number(b)}), 256);
    Act("vertex_delete_buffer", {Number(a)});
    EXPECT_EQ(Adopt(Num("vertex_create_buffer", {})), a); // the lowest empty slot
    EXPECT_EQ(Error("vertex_delete_buffer", {Number(-1)}), "vertex_delete_buffer: Invalid vertex buffer specified");
    EXPECT_EQ(Error("vertex_get_number", {Number(77)}), "vertex_get_number: specified vertex buffer doesn't exists");
    EXPECT_EQ(Error("vertex_get_buffer_size", {Number(77)}), "Vertex Buffer index is out of range");
    EXPECT_EQ(Error("vertex_create_buffer", {Number(1)}), "vertex_create_buffer: Illegal argument count");
    EXPECT_EQ(Error("vertex_submit", {Number(77), Number(4), Number(-1)}),
              "vertex_submit: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_freeze", {Number(77)}), "vertex_freeze: Illegal vertex buffer specified.");
}

TEST_F(VertexBuffers, SubmitCopiesTheVerticesIntoTheOpenBatch)
{
    const double f = PosColourTex();
    const double vb = NewBuffer();
    Act("vertex_begin", {Number(vb), Number(f)});
    Vertex(vb, 1, 2, 0xFFFFFF, 0, 0);
    Vertex(vb, 3, 4, 0xFFFFFF, 0, 0);
    Vertex(vb, 5, 6, 0xFFFFFF, 0, 0);
    Act("vertex_end", {Number(vb)});
    // A texture value that names nothing draws untextured.
    EXPECT_EQ(Num("vertex_submit", {Number(vb), Number(PRIM_TRIANGLELIST), Number(99999)}), -1);
    const GR_VertexBatch& batch = g_VertexBatch;
    EXPECT_EQ(batch.type, PRIM_TRIANGLELIST);
    EXPECT_EQ(batch.key, static_cast<int32_t>(f));
    EXPECT_EQ(batch.stride, 20);
    EXPECT_EQ(batch.texture, nullptr);
    ASSERT_EQ(batch.used, 3);
    // Three vertices of 20 bytes arrive unchanged.
    EXPECT_EQ(std::memcmp(batch.buffer, Buffer(vb)->data, 60), 0);

    // These two values lie on either side of the primitive types used here, and both are refused.
    for (double type : {0.0, 7.0})
        EXPECT_EQ(Error("vertex_submit", {Number(vb), Number(type), Number(-1)}), "vertex_submit: Primitive type error.");

    const double positionOnly = Format({"vertex_format_add_position"});
    Act("vertex_begin", {Number(vb), Number(positionOnly)});
    Act("vertex_position", {Number(vb), Number(0), Number(0)});
    Act("vertex_end", {Number(vb)});
    EXPECT_EQ(Error("vertex_submit", {Number(vb), Number(4), Number(-1)}),
              "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
              "and colour)");
    // Once the format is deleted, its lookup fails before its elements can be judged, so the
    // message changes.
    Act("vertex_format_delete", {Number(positionOnly)});
    EXPECT_EQ(Error("vertex_submit", {Number(vb), Number(4), Number(-1)}), "vertex_submit: vertex format invalid");
}

TEST_F(VertexBuffers, LongBuffersLeaveTheBatchAlone)
{
    // 12 bytes of position, 12 of normal, 4 of colour and 8 of texture coordinate make 36 a
    // vertex, so the buffer holds 720000 bytes.
    const double f = Format({"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_colour",
                             "vertex_format_add_texcoord"});
    const int32_t bytes = ByteBuffer(20000 * 36);
    const double vb = Adopt(Num("vertex_create_buffer_from_buffer", {Number(bytes), Number(f)}));
    EXPECT_EQ(Num("vertex_get_number", {Number(vb)}), 20000);
    // More bytes than the largest batch: the lists go to the device in whole primitives without
    // the batch (tests/gfx draws them); a strip cannot be cut.
    const std::pair<int, const char*> cases[] = {{PRIM_TRIANGLELIST, ""},
                                                 {PRIM_LINELIST, ""},
                                                 {PRIM_POINTLIST, ""},
                                                 {PRIM_TRIANGLESTRIP, "vertex_submit()::size exceeds maximum allowable size\n"}};
    for (const auto& [type, message] : cases) {
        m_diagnostics.text.clear();
        FlushVerts();
        // An unchanged count and an empty batch show that no room was taken in the batch, whether
        // the vertices were sent or refused.
        const int32_t before = g_AllocVertsCount;
        Act("vertex_submit", {Number(vb), Number(type), Number(-1)});
        EXPECT_EQ(g_AllocVertsCount, before) << type;
        EXPECT_EQ(g_VertexBatch.used, 0) << type;
        EXPECT_EQ(m_diagnostics.text, message) << type;
    }
}

TEST_F(VertexBuffers, FrozenBuffersDrawFromTheDeviceBufferAndRefuseChanges)
{
    const double f = PosColourTex();
    const double vb = NewBuffer();
    Act("vertex_begin", {Number(vb), Number(f)});
    Vertex(vb, 0, 0, 0, 0, 0);
    // A buffer still being built cannot be frozen, and the refusal leaves it able to end normally.
    EXPECT_EQ(Error("vertex_freeze", {Number(vb)}), "vertex_freeze: must end the vertex builder first");
    Act("vertex_end", {Number(vb)});
    EXPECT_EQ(Num("vertex_freeze", {Number(vb)}), 0);
    const VertexBuffer* b = Buffer(vb);
    EXPECT_TRUE(b->frozen);
    // The vertices now live in the device buffer only, which is sized to the 20 bytes used. The
    // size query still reports the block's former 32768.
    EXPECT_EQ(b->data, nullptr);
    ASSERT_NE(b->deviceBuffer, nullptr);
    EXPECT_EQ(b->deviceBuffer->size, 20);
    EXPECT_EQ(Num("vertex_get_number", {Number(vb)}), 1);
    EXPECT_EQ(Num("vertex_get_buffer_size", {Number(vb)}), 32768);

    // A frozen buffer is treated like a missing one by freezing, beginning, ending and writing, so
    // these messages speak of an illegal buffer.
    EXPECT_EQ(Error("vertex_freeze", {Number(vb)}), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_begin", {Number(vb), Number(f)}), "Illegal vertex buffer specified");
    EXPECT_EQ(Error("vertex_end", {Number(vb)}), "Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_position", {Number(vb), Number(0), Number(0)}),
              "VERTEX BUILDER: Illegal vertex buffer specified.");
    // A fan cannot be drawn from a frozen buffer, although the primitive type itself is known.
    EXPECT_EQ(Error("vertex_submit", {Number(vb), Number(PRIM_TRIANGLEFAN), Number(-1)}),
              "vertex_submit: Primitive type error.");
    Act("vertex_submit", {Number(vb), Number(PRIM_TRIANGLELIST), Number(-1)});

    // After the graphics shutdown let go of the device buffer the bytes are gone: nothing is drawn.
    VertexBuffer_ReleaseDeviceBuffers();
    EXPECT_EQ(b->deviceBuffer, nullptr);
    Act("vertex_submit", {Number(vb), Number(PRIM_TRIANGLELIST), Number(-1)});
    EXPECT_TRUE(b->frozen);
}

TEST_F(VertexBuffers, FromBufferTakesTheUsedBytesAsWholeVertices)
{
    const double f = PosColourTex();
    const double vb = Adopt(Num("vertex_create_buffer_from_buffer", {Number(ByteBuffer(65)), Number(f)}));
    const VertexBuffer* b = Buffer(vb);
    // 65 / 20 gives 3 whole vertices. The 5 bytes left over are still copied and counted as used,
    // but not as a vertex.
    EXPECT_EQ(b->vertexCount, 3);
    EXPECT_EQ(b->used, 65);
    // The block is not cut to the 65 bytes; it has the smallest size, 256.
    EXPECT_EQ(b->capacity, 256u);
    EXPECT_EQ(b->data[64], 64);
    EXPECT_EQ(b->contentsFormatId, static_cast<int32_t>(f));
    // The buffer built-ins see it through the hook.
    const VertexBufferData* view = VertexBuffer_GetData(static_cast<int32_t>(vb));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->vertexCount, 3);
    EXPECT_EQ(view->data, b->data);

    // A format without elements holds no vertices rather than dividing by zero.
    const double empty = Format({});
    const double none = Adopt(Num("vertex_create_buffer_from_buffer", {Number(ByteBuffer(40)), Number(empty)}));
    EXPECT_EQ(Buffer(none)->vertexCount, 0);

    EXPECT_EQ(Error("vertex_create_buffer_from_buffer", {Number(77), Number(f)}),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    // The source buffer is valid here, so this refusal comes from the format alone.
    EXPECT_EQ(Error("vertex_create_buffer_from_buffer", {Number(ByteBuffer(4)), Number(5)}),
              "vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
}

TEST_F(VertexBuffers, FromBufferExtSizesByCountAndRefusesWhatCannotBeHeld)
{
    const double f = PosColourTex(); // 20 bytes
    const int32_t plain = ByteBuffer(50);
    struct Case
    {
        int32_t source;
        double offset, count;
        std::vector<uint8_t> firstBytes; // of the new block
        uint8_t lastByte;
    };
    const int32_t wrap = ByteBuffer(50, 2);
    // The first case needs 2 × 20 = 40 bytes, just what remains after offset 10, ending with 49.
    // In the second the offset 60 becomes 49, so one byte is copied. The third reads 40 to 49,
    // then 0 to 29, and ends with 29.
    const Case cases[] = {
        {plain, 10, 2, {10, 11, 12}, 49},   // clamped to what remains; the rest stays zero
        {plain, 60, 1, {49, 0, 0}, 0},      // the offset clamped into the data
        {wrap, 40, 2, {40, 41, 42}, 39 - 10}, // read round the end
    };
    for (const Case& c : cases) {
        const double vb =
            Adopt(Num("vertex_create_buffer_from_buffer_ext", {Number(c.source), Number(f), Number(c.offset), Number(c.count)}));
        const VertexBuffer* b = Buffer(vb);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->vertexCount, c.count);
        EXPECT_EQ(b->used, 20 * c.count);
        // The block is sized by the count exactly and not raised to 256, as the first constructor
        // does.
        EXPECT_EQ(b->capacity, 20u * static_cast<uint32_t>(c.count));
        EXPECT_EQ(std::vector<uint8_t>(b->data, b->data + 3), c.firstBytes) << c.offset;
        // Looks at the last byte of the block: index 39 for two vertices, 19 for one.
        EXPECT_EQ(b->data[39 - (c.count == 1 ? 20 : 0)], c.lastByte) << c.offset;
    }

    // A negative count, or a size past 32 bits, makes no buffer.
    for (double count : {-1.0, double(0x8000000)}) {
        Call call;
        // Goes through Invoke because the returned -1 is checked as well as the error text.
        Invoke(call, "vertex_create_buffer_from_buffer_ext", {Number(plain), Number(f), Number(0), Number(count)});
        EXPECT_EQ(call.error, "vertex_create_buffer_from_buffer_ext: could not create vertex buffer") << count;
        EXPECT_EQ(call.result.val, -1);
    }
}

TEST_F(VertexBuffers, ReleaseModeWritersStayInsideTheBlock)
{
    // Position as one float and a colour: 8 bytes a vertex, two elements.
    Act("vertex_format_begin", {});
    Act("vertex_format_add_custom", {Number(VERTEX_TYPE_FLOAT1), Number(VERTEX_USAGE_POSITION)});
    Act("vertex_format_add_colour", {});
    const double narrow = Num("vertex_format_end", {});
    const double wide = PosColourTex();

    // The choice holds for all later calls, so each test that turns these writers on has to turn
    // them off again.
    VertexBuilder_SelectWriters(true);
    // Elements larger than the format's: each write makes room for itself.
    const double vb = NewBuffer(256);
    Act("vertex_begin", {Number(vb), Number(narrow)});
    for (int i = 0; i < 100; ++i)
        Act("vertex_float4", {Number(vb), Number(i), Number(i), Number(i), Number(i)});
    Act("vertex_end", {Number(vb)});
    const VertexBuffer* b = Buffer(vb);
    // 100 writes of 16 bytes make 1600, far past the 256 the block began with. Vertices are
    // counted by elements, two to a vertex, hence 50.
    EXPECT_EQ(b->used, 1600);
    EXPECT_EQ(b->vertexCount, 50);
    EXPECT_GE(b->capacity, 1600u);
    Act("vertex_submit", {Number(vb), Number(PRIM_POINTLIST), Number(-1)});
    // 1600 bytes would make 200 vertices of 8 bytes, but no more than the 50 counted are sent.
    EXPECT_EQ(g_VertexBatch.used, 50);

    // Elements smaller than the format's: the vertices counted outnumber the bytes written, and
    // the submit sends only whole vertices of the used bytes.
    const double short_ = NewBuffer(256);
    Act("vertex_begin", {Number(short_), Number(wide)});
    for (int i = 0; i < 300; ++i)
        Act("vertex_float1", {Number(short_), Number(i)});
    Act("vertex_end", {Number(short_)});
    // 300 elements at three to a vertex count as 100, though only 300 × 4 = 1200 bytes were
    // written.
    EXPECT_EQ(Buffer(short_)->vertexCount, 100);
    // Empties the batch of the 50 points sent before, so the count below belongs to this submit
    // alone.
    FlushVerts();
    Act("vertex_submit", {Number(short_), Number(PRIM_POINTLIST), Number(-1)});
    EXPECT_EQ(g_VertexBatch.used, 1200 / 20);

    // Nothing at all for a missing, unbegun or frozen buffer, a fan from a frozen buffer or an
    // unknown primitive type.
    const double idle = NewBuffer(256);
    // The validating writers raise an error for each of these calls; here they return without one.
    Act("vertex_float4", {Number(99), Number(0), Number(0), Number(0), Number(0)});
    Act("vertex_float4", {Number(idle), Number(0), Number(0), Number(0), Number(0)});
    EXPECT_EQ(Buffer(idle)->used, 0);
    Act("vertex_submit", {Number(99), Number(4), Number(-1)});
    Act("vertex_submit", {Number(vb), Number(9), Number(-1)});
    Act("vertex_freeze", {Number(99)});
    Act("vertex_freeze", {Number(vb)});
    // Freezing a second time must leave the buffer as the first freeze did.
    Act("vertex_freeze", {Number(vb)});
    EXPECT_TRUE(Buffer(vb)->frozen);
    Act("vertex_submit", {Number(vb), Number(PRIM_TRIANGLEFAN), Number(-1)});
    Act("vertex_position", {Number(vb), Number(0), Number(0)});
    VertexBuilder_SelectWriters(false);
}

TEST_F(VertexBuffers, ValidatingWritesAfterReleaseModeWritesStillHaveRoom)
{
    // Colour first, position second: the position is written 4 bytes into its vertex.
    const double f = Format({"vertex_format_add_colour", "vertex_format_add_position"});
    const double vb = NewBuffer(256);
    Act("vertex_begin", {Number(vb), Number(f)});
    // This leaves the used size at 0, because the validating writer advances it only when a vertex
    // is complete.
    Act("vertex_colour", {Number(vb), Number(0), Number(1)});
    VertexBuilder_SelectWriters(true);
    // 62 × 4 = 248 bytes, so the used size now stands 8 short of the block's end.
    for (int i = 0; i < 62; ++i)
        Act("vertex_float1", {Number(vb), Number(i)});
    VertexBuilder_SelectWriters(false);
    ASSERT_EQ(Buffer(vb)->used, 248);
    // The vertex starts at 248, so the 8 bytes of position go to 252 and end at 260, past the
    // block of 256. Room has to be made for the element's offset as well as its size.
    Act("vertex_position", {Number(vb), Number(1), Number(2)});
    EXPECT_GE(Buffer(vb)->capacity, 260u);
    EXPECT_EQ(FloatAt(Buffer(vb)->data, 252), 1.0f);
}

TEST_F(VertexBuffers, ADeletedFormatLeavesTheBuffersThatHoldItId)
{
    const double f = PosColourTex();
    const double vb = NewBuffer();
    Act("vertex_begin", {Number(vb), Number(f)});
    Act("vertex_format_delete", {Number(f)});
    EXPECT_EQ(Error("vertex_position", {Number(vb), Number(0), Number(0)}), "VERTEX BUILDER: vertex format invalid\n\n");
    // The release-mode writers use the stride copied at vertex_begin.
    VertexBuilder_SelectWriters(true);
    // The three elements complete one vertex even though the format can no longer be looked up.
    Act("vertex_position", {Number(vb), Number(0), Number(0)});
    Act("vertex_colour", {Number(vb), Number(0), Number(1)});
    Act("vertex_texcoord", {Number(vb), Number(0), Number(0)});
    VertexBuilder_SelectWriters(false);
    EXPECT_EQ(Buffer(vb)->vertexCount, 1);
    Act("vertex_end", {Number(vb)});
    // Ending the buffer succeeded without the format, but submitting needs it again to read the
    // layout.
    EXPECT_EQ(Error("vertex_submit", {Number(vb), Number(4), Number(-1)}), "vertex_submit: vertex format invalid");
}

TEST_F(VertexBuffers, ReleaseModeWritersFollowTheHandleTheyAreGiven)
{
    const double f = Format({"vertex_format_add_position"});
    VertexBuilder_SelectWriters(true);
    // Two buffers filled in turn: each write lands in the buffer it names.
    const double a = NewBuffer(256), b = NewBuffer(256);
    Act("vertex_begin", {Number(a), Number(f)});
    Act("vertex_begin", {Number(b), Number(f)});
    // Alternating the handles makes each write follow one to the other buffer, so a remembered
    // buffer used without comparing handles would mix the values.
    for (int i = 0; i < 3; ++i) {
        Act("vertex_position", {Number(a), Number(i), Number(0)});
        Act("vertex_position", {Number(b), Number(10 + i), Number(0)});
    }
    EXPECT_EQ(Buffer(a)->vertexCount, 3);
    EXPECT_EQ(Buffer(b)->vertexCount, 3);
    // Byte 16 is the x of the third vertex at 8 bytes each: 2 in the first buffer, 12 in the
    // second.
    EXPECT_EQ(FloatAt(Buffer(a)->data, 16), 2.0f);
    EXPECT_EQ(FloatAt(Buffer(b)->data, 16), 12.0f);

    // Frozen while being built: later writes do nothing.
    Act("vertex_freeze", {Number(b)});
    Act("vertex_position", {Number(b), Number(0), Number(0)});
    EXPECT_EQ(Buffer(b)->vertexCount, 3);

    // Deleted right after a write, and its slot given to a new buffer: the next write with the
    // same number goes to the new one (the sanitizer build sees any write into the old one).
    Act("vertex_position", {Number(a), Number(3), Number(0)});
    EXPECT_EQ(Buffer(a)->vertexCount, 4);
    VertexBuffer_Delete(static_cast<int32_t>(a));
    const double c = NewBuffer(256);
    ASSERT_EQ(c, a);
    Act("vertex_position", {Number(c), Number(1), Number(2)});
    // The new buffer was not begun, so the write is dropped and does not land in the new block
    // either.
    EXPECT_EQ(Buffer(c)->used, 0);
    Act("vertex_begin", {Number(c), Number(f)});
    Act("vertex_position", {Number(c), Number(1), Number(2)});
    // After vertex_begin the same number works again and one vertex of 8 bytes is stored.
    EXPECT_EQ(Buffer(c)->used, 8);
    EXPECT_EQ(FloatAt(Buffer(c)->data, 4), 2.0f);
    VertexBuilder_SelectWriters(false);
}

namespace {

// What one writer leaves behind for one case: the start of the block, both counters and the error
// text, copied so that the two modes can be compared afterwards.
struct WriteOutcome
{
    std::vector<uint8_t> bytes;
    int32_t used;
    int32_t vertexCount;
    std::string error;
};

// A number of another kind than real, which the release-mode writers leave to the getters.
RValue Bool(bool b)
{
    RValue v;
    RValue_SetBool(&v, b);
    return v;
}

} // namespace

// The release-mode writers against the validating ones, argument for argument: the same bytes
// and counts whichever way a value leaves the release-mode writers' quick path, and words as the
// argument getter makes them.
TEST_F(VertexBuffers, ReleaseModeWritersStoreWhatTheValidatingOnesStore)
{
    const double colour = Format({"vertex_format_add_colour"});
    const double position = Format({"vertex_format_add_position"});
    Act("vertex_format_begin", {});
    Act("vertex_format_add_custom", {Number(VERTEX_TYPE_UBYTE4), Number(VERTEX_USAGE_COLOUR)});
    const double bytes4 = Num("vertex_format_end", {});
    const double nan = std::nan("");
    // Marks the position cases, which store two floats. They are compared between the modes but
    // not with an expected word.
    constexpr uint32_t kNoWord = 0xDEADBEEF; // not a word case
    struct Case
    {
        const char* writer;
        double format;
        std::vector<RValue> args;
        uint32_t word;
    };
    // Fractions are cut toward zero and values below -2147483648 stop there. Large positive values
    // keep their low 32 bits: 5e9 is 0x12A05F200 and stores 0x2A05F200. NaN and 1e300 give 0. As
    // an alpha, 0.999 gives 254.7 and so 0xFE, and NaN gives 0.
    const Case cases[] = {
        {"vertex_argb", colour, {Number(-1)}, 0xFFFFFFFFu},
        {"vertex_argb", colour, {Number(-0.5)}, 0u},
        {"vertex_argb", colour, {Number(-2147483648.99)}, 0x80000000u},
        {"vertex_argb", colour, {Number(-2147483649.0)}, 0x80000000u},
        {"vertex_argb", colour, {Number(-3e9)}, 0x80000000u},
        {"vertex_argb", colour, {Number(4294967295.7)}, 0xFFFFFFFFu},
        {"vertex_argb", colour, {Number(4294967296.0)}, 0u},
        {"vertex_argb", colour, {Number(5e9)}, 0x2A05F200u},
        {"vertex_argb", colour, {Number(nan)}, 0u},
        {"vertex_argb", colour, {Number(1e300)}, 0u},
        {"vertex_argb", colour, {Bool(true)}, 1u},
        {"vertex_colour", colour, {Number(-1), Number(0.5)}, 0x7FFFFFFFu},
        {"vertex_colour", colour, {Number(0x123456), Number(nan)}, 0x00123456u},
        {"vertex_colour", colour, {Number(6e9), Number(2)}, 0xFFA0BC00u},
        {"vertex_colour", colour, {Number(0x123456), Bool(true)}, 0xFF123456u},
        {"vertex_colour", colour, {Number(0x123456), Number(0.999)}, 0xFE123456u},
        {"vertex_colour", colour, {Number(0x123456), Number(-0.5)}, 0x00123456u},
        {"vertex_colour", colour, {Number(0x123456), Number(1e40)}, 0xFF123456u},
        {"vertex_colour", colour, {Number(0x123456), Number(-1e40)}, 0x00123456u},
        {"vertex_ubyte4", bytes4, {Number(-1), Number(256.5), Number(5e9), Number(nan)}, 0x000000FFu},
        {"vertex_ubyte4", bytes4, {Number(1), Number(2), Number(3), Bool(true)}, 0x01030201u},
        {"vertex_position", position, {Number(1.5), Bool(true)}, kNoWord},
        {"vertex_position", position, {Number(nan), Number(1e40)}, kNoWord},
    };
    for (const Case& c : cases) {
        WriteOutcome outcomes[2];
        // Index 0 holds the validating result and index 1 the release-mode one. Each run gets a
        // new buffer, since neither may see what the other wrote.
        for (int release = 0; release < 2; ++release) {
            VertexBuilder_SelectWriters(release != 0);
            const double vb = NewBuffer(256);
            Act("vertex_begin", {Number(vb), Number(c.format)});
            Call call;
            call.args.push_back(Number(vb));
            call.args.insert(call.args.end(), c.args.begin(), c.args.end());
            Run(call, c.writer);
            // Switched back at once, so a failing check later cannot leave the release-mode
            // writers selected.
            VertexBuilder_SelectWriters(false);
            const VertexBuffer* b = Buffer(vb);
            // A vertex here has 4 or 8 bytes, so 16 also cover what lies behind it and show a
            // write that goes too far. The block of 256 bytes is long enough for the copy.
            outcomes[release] = {std::vector<uint8_t>(b->data, b->data + 16), b->used, b->vertexCount, call.error};
        }
        const std::string label = std::string(c.writer) + " " + std::to_string(c.args[0].val);
        // No error is allowed in release mode, and with the next check none in validating mode
        // either.
        EXPECT_EQ(outcomes[1].error, "") << label;
        EXPECT_EQ(outcomes[1].error, outcomes[0].error) << label;
        EXPECT_EQ(outcomes[1].bytes, outcomes[0].bytes) << label;
        EXPECT_EQ(outcomes[1].used, outcomes[0].used) << label;
        EXPECT_EQ(outcomes[1].vertexCount, outcomes[0].vertexCount) << label;
        if (c.word != kNoWord) {
            uint32_t word;
            std::memcpy(&word, outcomes[1].bytes.data(), 4);
            EXPECT_EQ(word, c.word) << label;
        }
    }
}

TEST_F(VertexBuffers, ReleaseModeWritersGrowTheBlockAsTheValidatingOnes)
{
    const double f = PosColourTex();
    struct Built
    {
        uint32_t capacity;
        int32_t used;
        int32_t vertexCount;
        std::vector<uint8_t> bytes;
    };
    Built built[2];
    // Both modes start from 256 bytes and write 100000, so the block has to grow several times.
    // Equal capacities show that they grow it by the same steps.
    for (int release = 0; release < 2; ++release) {
        VertexBuilder_SelectWriters(release != 0);
        const double vb = NewBuffer(256);
        Act("vertex_begin", {Number(vb), Number(f)});
        for (int i = 0; i < 5000; ++i)
            Vertex(vb, static_cast<float>(i), static_cast<float>(-i), 0x123456, static_cast<float>(i) / 7.0f, 1.0f);
        Act("vertex_end", {Number(vb)});
        // Ended: a further release-mode write has nowhere to go.
        if (release != 0)
            Act("vertex_position", {Number(vb), Number(1), Number(2)});
        VertexBuilder_SelectWriters(false);
        const VertexBuffer* b = Buffer(vb);
        // Copies exactly the used bytes; what lies beyond them in the block is not compared.
        built[release] = {b->capacity, b->used, b->vertexCount, std::vector<uint8_t>(b->data, b->data + b->used)};
    }
    EXPECT_EQ(built[1].capacity, built[0].capacity);
    EXPECT_EQ(built[1].used, 5000 * 20);
    EXPECT_EQ(built[1].used, built[0].used);
    EXPECT_EQ(built[1].vertexCount, 5000);
    EXPECT_EQ(built[1].bytes, built[0].bytes);
}

TEST_F(VertexBuffers, TheUsedSizeNeverPassesTheSignedByteCount)
{
    // vertex_create_buffer_ext can make a block above 2 GB; no write may reach past 2^31 - 1 bytes
    // in it. Nothing is allocated here: the block is only described.
    VertexBuffer b{};
    // The capacity is already the largest possible, so no request leads to growth and the data
    // pointer may stay null.
    b.capacity = UINT32_MAX;
    b.used = INT32_MAX - 8;
    b.buildingFormatId = -1;
    // INT32_MAX - 8 + 8 just reaches the limit and is granted; 16 would pass it by 8 and is
    // refused, although the capacity would hold it.
    EXPECT_TRUE(VertexBuffer_Reserve(&b, 8));
    EXPECT_FALSE(VertexBuffer_Reserve(&b, 16));
}
