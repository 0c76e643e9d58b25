// Game shaders on a started renderer: uniforms written into their constant buffers, lookups by
// name, input layouts joined to vertex strides, drawing, and a device loss in between.
#include "Gfx_Fixture.h"
#include "support/Recording_Console.h"
#include "support/Test_Shaders.h"

#include "gfx/Game_Shaders.h"
#include "gfx/Shader_Device.h"
#include "platform/gpu/GL_Api.h"

#include "Dxbc.h"
#include "ShadersChunk.h"

#include <cstring>
#include <string>

namespace {

// Colour times the tint plus a bias that must stay outside the product.
const char* const kPixelText = R"(ps_4_0
isgn SV_Position 0 v0 xyzw position
isgn COLOR 0 v1 xyzw
osgn SV_Target 0 o0 xyzw target
dcl_constantbuffer cb0[1]
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
mad o0.xyzw, v1.xyzw, cb0[0].xyzw, l(0.25, 0.0, 0.5, 0.0)
ret
)";

// The vertex stage's buffer: the five matrices, then test uniforms behind them.
tools::ShaderBlobDef VertexBlob()
{
    tools::ShaderBlobDef blob;
    // The sizes add up to 512 bytes: the matrices fill 0..320, pairs and after_pairs share the
    // next 48, two fills 368..496 and after_two the last 16. The small uniforms sit directly
    // behind the arrays, so a write that runs over an array's end shows up in them.
    blob.buffers = {{"Globals", 0, 320 + 48 + 128 + 16}};
    // Each float2 element starts on a new 16-byte register, so three take 16 + 16 + 8 = 40 bytes.
    // That puts after_pairs at 360, just where a seventh float would land.
    blob.variables = {
        {"tq_Matrices", 0, 0, 320, 5, 4, 4, 5},
        {"pairs", 0, 320, 40, 1, 2, 1, 3},     // float2[3]: registers 20, 21 and half of 22
        {"after_pairs", 0, 360, 8, 1, 2, 1, 0},
        {"two", 0, 368, 128, 5, 4, 4, 2},      // float4x4[2]
        {"after_two", 0, 496, 16, 1, 4, 1, 0},
    };
    blob.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    blob.bytecode = tools::AssembleDxbc(kTransformColourVertexText);
    return blob;
}

tools::ShaderBlobDef PixelBlob()
{
    tools::ShaderBlobDef blob;
    blob.buffers = {{"Tint", 0, 16}};
    // The names carry prefixes here, "_tint" and "sampler__tq_BaseTexture", while the tests look
    // them up as "tint" and "tq_BaseTexture".
    blob.variables = {{"_tint", 0, 0, 16, 1, 4, 1, 0}};
    blob.samplers = {{"sampler__tq_BaseTexture", 2}};
    blob.bytecode = tools::AssembleDxbc(kPixelText);
    return blob;
}

// A shader record as the SHDR reader makes it, with its two programs.
struct TestShader
{
    // These vectors own the bytes that shader.programs points to, so they must live as long as the
    // shader is used. A copied TestShader would still point into the first one's vectors.
    std::vector<uint8_t> vertex, pixel;
    CShader shader{};

    explicit TestShader(int32_t type = 1, tools::ShaderBlobDef vs = VertexBlob(), tools::ShaderBlobDef ps = PixelBlob())
        : vertex(tools::WriteShaderBlob(vs)), pixel(tools::WriteShaderBlob(ps))
    {
        shader.name = "sh_test";
        shader.type = type;
        // Slot 6 holds the vertex program and slot 7 the pixel program; the other slots stay null
        // from the value initialisation.
        shader.programs[6] = vertex.data();
        shader.programSizes[6] = vertex.size();
        shader.programs[7] = pixel.data();
        shader.programSizes[7] = pixel.size();
        // -1 means that no device shader has been made yet; a failed setup leaves it so.
        shader.deviceIndex = -1;
    }
};

class GameShaderTest : public GfxTest
{
public:
    void TearDown() override
    {
        // The selection is dropped before the shaders are freed, and the base class shuts the
        // renderer down last. The test's local TestShader is already gone at this point, so it
        // must not stay selected.
        Shader_SetPending(nullptr);
        ShaderMakeCurrent();
        Shader_FreeAll();
        GfxTest::TearDown();
    }

    // Selecting takes two steps: the shader is set as pending, then ShaderMakeCurrent takes it
    // over. Null selects none.
    static void MakeCurrent(CShader* shader)
    {
        Shader_SetPending(shader);
        ShaderMakeCurrent();
    }

    // Points into the stored copy of the uniform's constant buffer, so a test sees the bytes a
    // setter wrote without drawing. Gives null when the shader has no device object or the name is
    // unknown.
    static const uint8_t* Uniform(CShader& shader, const char* name)
    {
        GR_Shader* s = ShaderDevice(&shader);
        const int u = GetShaderUniformIndex(&shader, name);
        if (s == nullptr || u < 0)
            return nullptr;
        const GR_ShaderUniform& uniform = s->uniforms[static_cast<size_t>(u)];
        return s->buffers[static_cast<size_t>(uniform.buffer)].copy.data() + uniform.offset;
    }

    // Copies count floats with no bounds check, so p must not be null and the range must stay
    // inside the buffer.
    static std::vector<float> Floats(const uint8_t* p, int count)
    {
        std::vector<float> out(static_cast<size_t>(count));
        std::memcpy(out.data(), p, out.size() * 4);
        return out;
    }
};

bool Near(uint32_t pixel, uint8_t r, uint8_t g, uint8_t b)
{
    // Subtracting the smaller from the larger value keeps the unsigned difference from wrapping.
    // Each colour channel may be off by 3; alpha is not compared.
    auto close = [](uint32_t a, uint8_t e) { return (a > e ? a - e : e - a) <= 3; };
    return close(pixel & 0xFF, r) && close((pixel >> 8) & 0xFF, g) && close((pixel >> 16) & 0xFF, b);
}

} // namespace

TEST_F(GameShaderTest, BuildsAndFindsItsBuiltinsAndNamesWithTheirPrefixes)
{
    TestShader t;
    RecordingConsole console;
    ASSERT_TRUE(SetupShaderFromAsset(&t.shader)) << console.text;
    EXPECT_EQ(t.shader.errorText, nullptr);
    EXPECT_EQ(t.shader.baseTextureStage, 2);
    // tq_Matrices is the first variable in the vertex blob and so gets index 0; a built-in that
    // the blob lacks gets -1.
    EXPECT_EQ(t.shader.builtinUniforms[SHADER_UNIFORM_MATRICES], 0);
    EXPECT_EQ(t.shader.builtinUniforms[SHADER_UNIFORM_LIGHTING_ENABLED], -1);
    EXPECT_EQ(GetShaderSamplerIndex(&t.shader, "tq_BaseTexture"), 2);
    // Both stages share one numbering: the five vertex uniforms take 0 to 4, and the pixel stage's
    // tint follows as 5.
    EXPECT_EQ(GetShaderUniformIndex(&t.shader, "tint"), 5);
    EXPECT_EQ(GetShaderUniformIndex(&t.shader, "absent"), -1);
    EXPECT_EQ(GetShaderUniformIndex(&t.shader, nullptr), -1);
    CShader none{};
    none.deviceIndex = -1;
    EXPECT_EQ(GetShaderUniformIndex(&none, "tint"), -1);
}

TEST_F(GameShaderTest, MissingOrUnusableProgramsGiveTheirErrorTexts)
{
    const std::string authoring = "error X3004: undeclared identifier";
    std::vector<uint8_t> text(authoring.begin(), authoring.end());
    // The text stands where the program would be and needs its closing zero, because errorText is
    // read as a C string.
    text.push_back(0);
    TestShader onlyVertex;
    onlyVertex.shader.programs[6] = text.data();
    onlyVertex.shader.programSizes[6] = text.size();
    onlyVertex.shader.programs[7] = nullptr;
    EXPECT_FALSE(SetupShaderFromAsset(&onlyVertex.shader));
    EXPECT_EQ(std::string(onlyVertex.shader.errorText), authoring);
    // Stage 0 is the vertex stage. Its error is the one reported although the pixel program is
    // missing as well.
    EXPECT_EQ(onlyVertex.shader.errorStage, 0);

    tools::ShaderBlobDef broken = PixelBlob();
    broken.bytecode[40] ^= 0xFF; // the container's checksum no longer holds
    TestShader badPixel(1, VertexBlob(), broken);
    // The vertex program is good here, so setup gets as far as the pixel stage and reports it as
    // stage 1.
    EXPECT_FALSE(SetupShaderFromAsset(&badPixel.shader));
    EXPECT_STREQ(badPixel.shader.errorText, "Pixel shader not compatible with this device");
    EXPECT_EQ(badPixel.shader.errorStage, 1);

    // A table that leaves the container: the stage is not compatible, nothing is read outside.
    TestShader shortVertex;
    shortVertex.shader.programSizes[6] = 60;
    EXPECT_FALSE(SetupShaderFromAsset(&shortVertex.shader));
    EXPECT_STREQ(shortVertex.shader.errorText, "Vertex shader not compatible with this device");
    EXPECT_EQ(shortVertex.shader.deviceIndex, -1);
}

TEST_F(GameShaderTest, ArrayAndMatrixWritesStayInsideTheirUniform)
{
    TestShader t;
    ASSERT_TRUE(SetupShaderFromAsset(&t.shader));
    MakeCurrent(&t.shader);
    RecordingConsole errors(g_pErrorConsole);
    const int pairs = GetShaderUniformIndex(&t.shader, "pairs");
    // The array holds seven values in spite of its name; the calls pass 6, 7 or 1 as the count.
    const float six[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(SetShaderUniformF(pairs, six, 6));
    const std::vector<float> registers = Floats(Uniform(t.shader, "pairs"), 10);
    // Each pair is followed by two untouched floats up to the next register: 1, 2, 0, 0, then 3,
    // 4, 0, 0, then 5, 6. These ten floats are the uniform's 40 bytes.
    EXPECT_EQ(registers, (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6}));

    // Seven values: the seventh would follow the last element, past the uniform's end.
    ASSERT_TRUE(SetShaderUniformF(pairs, six, 7));
    EXPECT_EQ(Floats(Uniform(t.shader, "after_pairs"), 2), (std::vector<float>{0, 0}));

    // One value is less than a single pair. The call still returns true, but it logs a message and
    // leaves the stored values alone.
    ASSERT_TRUE(SetShaderUniformF(pairs, six, 1));
    EXPECT_NE(errors.text.find("Trying to set too little data for shader uniform pairs...\n"), std::string::npos);
    const float eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Eight values would make a fourth pair in an array of three. None of the nines is stored, as
    // the comparison with the earlier registers shows.
    ASSERT_TRUE(SetShaderUniformF(pairs, eight, 8));
    EXPECT_NE(errors.text.find("Trying to set too much data for shader uniform pairs...\n"), std::string::npos);
    EXPECT_EQ(Floats(Uniform(t.shader, "pairs"), 10), registers);

    // Three matrices into a two-matrix uniform: the third stops at its end.
    float three[48];
    for (int i = 0; i < 48; ++i)
        three[i] = static_cast<float>(i + 1);
    // The third matrix would begin 128 bytes into "two", at offset 496, which is where after_two
    // starts.
    ASSERT_TRUE(SetShaderUniformMatrix(GetShaderUniformIndex(&t.shader, "two"), three, 3));
    EXPECT_EQ(Floats(Uniform(t.shader, "after_two"), 4), (std::vector<float>{0, 0, 0, 0}));
    // The second matrix starts 64 bytes on and comes from the source values 17 to 32. Transposed,
    // its element 1 is source element 4, which is 21, and its element 4 is source element 1, which
    // is 18.
    const std::vector<float> second = Floats(Uniform(t.shader, "two") + 64, 16);
    EXPECT_EQ(second[1], 21.0f); // row 0, column 1 holds row 1, column 0 of the source
    EXPECT_EQ(second[4], 18.0f);

    // An index below or above the uniforms makes the setter return false, unlike a wrong count.
    EXPECT_FALSE(SetShaderUniformF(-1, six, 1));
    EXPECT_FALSE(SetShaderUniformF(99, six, 1));
}

TEST_F(GameShaderTest, OnlyTypeOneShadersReceiveTransposedMatrices)
{
    for (int32_t type : {1, 2}) {
        TestShader t(type);
        ASSERT_TRUE(SetupShaderFromAsset(&t.shader));
        MakeCurrent(&t.shader);
        float m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = static_cast<float>(i);
        SetShaderUniformMatrix(GetShaderUniformIndex(&t.shader, "two"), m, 1);
        const std::vector<float> stored = Floats(Uniform(t.shader, "two"), 16);
        // Each source element equals its own index, so the stored value tells where it came from:
        // stored[1] is 4 when rows and columns are swapped and 1 when they are not.
        EXPECT_EQ(stored[1], type == 1 ? 4.0f : 1.0f) << "type " << type;
        EXPECT_EQ(stored[12], type == 1 ? 3.0f : 12.0f) << "type " << type;
        // The shader is deselected here because t is destroyed at the end of each round.
        MakeCurrent(nullptr);
    }
}

TEST_F(GameShaderTest, DrawsTintedThroughTheFifthMatrixAndKeepsUniformsOverADeviceLoss)
{
    TestShader t;
    ASSERT_TRUE(SetupShaderFromAsset(&t.shader));
    // The black background lets the undrawn right half be told from the drawn left half.
    DrawClear(0xFF000000);
    MakeCurrent(&t.shader);
    const float tint[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    ASSERT_TRUE(SetShaderUniformF4(GetShaderUniformIndex(&t.shader, "tint"), tint, 4));
    Rect(0, 0, 32, 64, Rgba(128, 128, 128));
    FlushVerts();
    // 0.5 x (1, 0.5, 0, 1) + (0.25, 0, 0.5, 0)
    EXPECT_TRUE(Near(Pixel(8, 8), 192, 64, 128)) << std::hex << Pixel(8, 8);
    EXPECT_TRUE(Near(Pixel(48, 8), 0, 0, 0)) << std::hex << Pixel(48, 8);

    // Releasing deletes the GL program and leaves its handle at 0; restoring builds a new one. The
    // tint is not set again, so the second rectangle gets the same colour only if the uniform
    // values outlived the loss.
    ReleaseShaderObjects();
    EXPECT_EQ(ShaderDevice(&t.shader)->program, 0u);
    RestoreShaderObjects();
    ASSERT_NE(ShaderDevice(&t.shader)->program, 0u);
    Rect(32, 0, 64, 64, Rgba(128, 128, 128));
    FlushVerts();
    EXPECT_TRUE(Near(Pixel(48, 8), 192, 64, 128)) << std::hex << Pixel(48, 8);
}

TEST_F(GameShaderTest, LayoutsAreMadeOncePerKeyAndRefusedWhenAnInputIsUnfed)
{
    tools::ShaderBlobDef vs = VertexBlob();
    vs.inputs.push_back({"NORMAL", 0});
    TestShader t(1, vs);
    ASSERT_TRUE(SetupShaderFromAsset(&t.shader));
    GR_Shader* s = ShaderDevice(&t.shader);
    const GR_ShaderLayout* wide = GetShaderInputLayout(s, 36);
    // The stride is the key: asking for 36 or 24 again gives the same answer, and the list ends up
    // with one entry for each of the two.
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->count, 3);
    EXPECT_EQ(GetShaderInputLayout(s, 36), wide);
    EXPECT_EQ(GetShaderInputLayout(s, 24), GetShaderInputLayout(s, 24));
    EXPECT_EQ(s->layouts.size(), 2u);

    MakeCurrent(&t.shader);
    RecordingConsole console;
    // The vertices of Rect hold just position and colour in 16 bytes, so nothing feeds the NORMAL
    // input and the layout is refused.
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    FlushVerts();
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    FlushVerts();
    const std::string refused = "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n";
    // Equal first and last positions mean that the message does not occur twice, although two
    // draws were refused. Both would also be equal if it were absent, so the next line checks that
    // it is there.
    EXPECT_EQ(console.text.find(refused), console.text.rfind(refused)) << console.text;
    EXPECT_NE(console.text.find(refused), std::string::npos) << console.text;
    EXPECT_NE(console.text.find("Draw failed due to invalid input layout\n"), std::string::npos) << console.text;
}

// An OpenGL texture unit pairs one texture with one sampler, so reading t0 through both s0 and s1
// needs two units. The first pair keeps unit 0, the second gets unit 8, and extraUnits records
// which texture and sampler belong there.
TEST_F(GameShaderTest, ATextureSampledWithTwoSamplersGetsASecondUnitForTheSecondPair)
{
    tools::ShaderBlobDef ps = PixelBlob();
    ps.bytecode = tools::AssembleDxbc(R"(ps_4_0
isgn SV_Position 0 v0 xyzw position
isgn COLOR 0 v1 xyzw
osgn SV_Target 0 o0 xyzw target
dcl_sampler s0
dcl_sampler s1
dcl_resource_texture2d t0
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
dcl_temps 2
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
sample r1.xyzw, v1.zwzz, t0.xyzw, s1
add o0.xyzw, r0.xyzw, r1.xyzw
ret
)");
    TestShader t(1, VertexBlob(), ps);
    ASSERT_TRUE(SetupShaderFromAsset(&t.shader));
    const GR_Shader* s = ShaderDevice(&t.shader);
    ASSERT_EQ(s->samplerUnits.size(), 2u);
    EXPECT_EQ(s->samplerUnits[0], (std::pair<std::string, int>{"ps_t0_s0", 0}));
    EXPECT_EQ(s->samplerUnits[1], (std::pair<std::string, int>{"ps_t0_s1", 8}));
    ASSERT_EQ(s->extraUnits.size(), 1u);
    EXPECT_EQ(s->extraUnits[0].texture, 0);
    EXPECT_EQ(s->extraUnits[0].sampler, 1);
    MakeCurrent(&t.shader);
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    FlushVerts();
    // The colour is not checked; the draw through both units must merely raise no GL error.
    EXPECT_EQ(g_GL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}
