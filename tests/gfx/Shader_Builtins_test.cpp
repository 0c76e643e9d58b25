// The shader table read from SHDR and the shader built-ins, called as scripts call them, on a
// started renderer.
#include "Gfx_Fixture.h"
#include "support/Game_Data_Load.h"
#include "support/Recording_Console.h"

#include "gfx/Function_Shaders.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Shader_Device.h"
#include "gfx/Texture_Table.h"
#include "vm/Code_Main.h"
#include "vm/Function_Table.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include "Dxbc.h"
#include "GameDataBuilder.h"
#include "ShadersChunk.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

// Builds SHDR chunks in memory, loads them through the game-data loader and calls the shader
// built-ins by name, comparing results, error texts and the raw bytes kept for the current
// shader's constant buffer. Compiled supplies the valid shaders, while WrittenChunk lets a test
// lay out an entry word by word. Load must come before Call because it also registers the
// built-ins that Call looks up; a test with no chunk registers them itself. The shader table,
// current shader and vertex batch are globals, so TearDown deselects and frees what a test leaves.
const char* const kBuiltinVertexText = R"(vs_4_0
isgn POSITION 0 v0 xyz
isgn COLOR 0 v1 xyzw
osgn SV_Position 0 o0 xyzw position
osgn COLOR 0 o1 xyzw
dcl_constantbuffer cb0[1]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_output_siv o0.xyzw position
dcl_output o1.xyzw
mov o0.xyz, v0.xyz
mov o0.w, l(1.0)
mul o1.xyzw, v1.xyzw, cb0[0].xyzw
ret
)";

// Position is listed as v0 though the code never reads it, so that colour lands in v1, the
// register matching the vertex text's o1.
const char* const kBuiltinPixelText = R"(ps_4_0
isgn SV_Position 0 v0 xyzw position
isgn COLOR 0 v1 xyzw
osgn SV_Target 0 o0 xyzw target
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
mov o0.xyzw, v1.xyzw
ret
)";

// One vertex uniform of four floats followed by a 4x4 matrix.
tools::ShaderDef Compiled(const std::string& name)
{
    tools::ShaderBlobDef vs;
    vs.buffers = {{"Globals", 0, 16 + 64 + 16}};
    // The order fixes the handles the tests pass: "colour" is 0 and "m" is 1. Byte ranges are
    // 0-15, 16-79 and 80-95, which fill the 96-byte buffer, so a write that runs past "m" shows up
    // in "after".
    vs.variables = {{"colour", 0, 0, 16, 1, 4, 1, 0}, {"m", 0, 16, 64, 5, 4, 4, 0}, {"after", 0, 80, 16, 1, 4, 1, 0}};
    vs.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    vs.bytecode = tools::AssembleDxbc(kBuiltinVertexText);
    tools::ShaderBlobDef ps;
    ps.bytecode = tools::AssembleDxbc(kBuiltinPixelText);
    tools::ShaderDef def;
    def.name = name;
    // Slot 6 is the vertex program and slot 7 the pixel program. The hand-written entries further
    // down have eight program words in the same order.
    def.programs[6] = tools::WriteShaderBlob(vs);
    def.programs[7] = tools::WriteShaderBlob(ps);
    return def;
}

// A chunk whose writer knows absolute offsets.
class WrittenChunk : public tools::ChunkWriter
{
public:
    explicit WrittenChunk(std::function<void(tools::GameDataWriter&)> write) : m_write(std::move(write)) {}
    std::string Tag() const override { return "SHDR"; }
    // The callback runs while the image is being built, so out.Offset() inside it is the position
    // in the file that an entry pointer has to hold.
    void Write(tools::GameDataWriter& out) const override { m_write(out); }

private:
    std::function<void(tools::GameDataWriter&)> m_write;
};

RValue RealArg(double value)
{
    RValue v;
    RValue_SetReal(&v, value);
    return v;
}

RValue TextArg(const char* text)
{
    // The value is meant to be handed to Call, which frees its arguments when the routine is done.
    RValue v;
    RValue_SetString(&v, text);
    return v;
}

// Makes an array value holding 1 to count, so element i is i + 1 and a test can tell from a stored
// number which element it came from. A count of 0 gives an empty array, which the array writers
// must refuse.
RValue Numbers(int count)
{
    RValue v;
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    for (int i = 0; i < count; ++i) {
        RValue element = RealArg(i + 1);
        ArraySetElement(array, &element, nullptr, i);
    }
    v.pArray = array;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    return v;
}

class ShaderBuiltinsTest : public GfxTest
{
public:
    void TearDown() override
    {
        // Deselecting comes first: with null pending and made current, no shader from the table is
        // still selected when Shader_FreeAll releases them. The base fixture is torn down last.
        Shader_SetPending(nullptr);
        ShaderMakeCurrent();
        Shader_FreeAll();
        GfxTest::TearDown();
    }

    LoadOutcome Load(std::unique_ptr<tools::ChunkWriter> chunk)
    {
        tools::GameDataBuilder builder;
        builder.AddChunk(std::move(chunk));
        // The image is a member so that its bytes outlive this call; the next Load replaces them.
        m_image = builder.Build();
        LoadOutcome outcome = LoadImage(m_image);
        // Registered whatever the outcome, so a failed load still returns normally with its error
        // for the caller to inspect.
        Function_Shaders_Init();
        return outcome;
    }

    // Calls a built-in as a script would; a raised error comes back as its text.
    static std::string Call(const char* name, std::vector<RValue> args, RValue* out = nullptr)
    {
        TRoutine routine = Function_Implemented(name);
        // A missing name comes back as text too, so a test expecting an empty error fails with the
        // name instead of calling through null.
        if (routine == nullptr)
            return std::string("no routine for ") + name;
        RValue result;
        // A seed that no test expects, so a routine that leaves its result unset cannot pass for
        // one that answered 0, 1 or -1.
        RValue_SetReal(&result, -12345);
        std::string error;
        try {
            routine(result, nullptr, nullptr, int(args.size()), args.data());
        } catch (const ZqTQLException& e) {
            error = e.what();
        }
        // With out given, the caller takes over the result and any freeing of it; otherwise it is
        // released here.
        if (out != nullptr)
            *out = result;
        else
            RValue_Free(&result);
        // Reached after a raised error as well, since the catch above falls through. An exception
        // of another type would skip this and fail the test.
        for (RValue& arg : args)
            RValue_Free(&arg);
        return error;
    }

    static double Real(const char* name, std::vector<RValue> args)
    {
        RValue result;
        // If the routine raises before setting its result, the seed value is returned, so the
        // caller's own comparison fails along with this one.
        EXPECT_EQ(Call(name, std::move(args), &result), "") << name;
        return result.val;
    }

    static std::vector<float> Colour()
    {
        // Needs a selected shader. The 32 bytes are the four floats of "colour" and the first four
        // of "m", so a write that spills out of the uniform is visible in the last four.
        GR_Shader* s = ShaderDevice(g_pCurrentShader);
        std::vector<float> out(8);
        std::memcpy(out.data(), s->buffers[0].copy.data(), 32);
        return out;
    }

private:
    std::vector<uint8_t> m_image;
};

} // namespace

TEST_F(ShaderBuiltinsTest, AZeroEntryTakesNoSlotAndTheTableAnswersByIndexAndName)
{
    tools::ShaderDef skipped;
    skipped.present = false;
    tools::ShaderDef onlyPixel;
    onlyPixel.name = "sh_pixel_error";
    const std::string message = "error X3501: 'main': entrypoint not found";
    onlyPixel.programs[7] = std::vector<uint8_t>(message.begin(), message.end());
    // The zero ends the text as a C string; the comparison with errorText below is against the
    // message without it.
    onlyPixel.programs[7]->push_back(0);
    const LoadOutcome outcome = Load(std::make_unique<tools::ShadersChunk>(
        std::vector<tools::ShaderDef>{Compiled("sh_a"), skipped, Compiled("sh_b"), onlyPixel}));
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    // Four entries give three slots: sh_a is 0, sh_b moves up to 1 in place of the skipped entry,
    // and the pixel-only shader is 2.
    ASSERT_EQ(g_ShaderCount, 3);
    EXPECT_STREQ(Shader_GetName(1), "sh_b");
    EXPECT_EQ(Shader_Find("sh_b"), 1);
    EXPECT_EQ(Shader_Find("sh_none"), -1);
    EXPECT_STREQ(Shader_GetName(3), "<undefined>");
    EXPECT_EQ(Real("shader_is_compiled", {RealArg(1)}), 1);
    EXPECT_EQ(Real("shader_is_compiled", {RealArg(2)}), 0);
    EXPECT_EQ(std::string(g_ShaderTable[2]->errorText), message);
    EXPECT_EQ(g_ShaderTable[2]->errorStage, 1);
    // A shader that did not compile still has a valid index, so asking it for a uniform answers -1
    // rather than raising an error.
    EXPECT_EQ(Real("shader_get_uniform", {RealArg(2), TextArg("colour")}), -1);
    EXPECT_EQ(Real("shader_get_uniform", {RealArg(1), TextArg("colour")}), 0);

    // Indices one past the table.
    EXPECT_EQ(Call("shader_set", {RealArg(3)}), "Illegal shader handle");
    EXPECT_EQ(Call("shader_get_name", {RealArg(3)}), "Illegal shader index 3");
    EXPECT_EQ(Call("shader_is_compiled", {RealArg(3)}), "Illegal shader handle");
    EXPECT_EQ(Call("shader_get_uniform", {RealArg(-1), TextArg("colour")}), "Illegal shader handle");
}

TEST_F(ShaderBuiltinsTest, SelectionSubmitsOnceAndResetsLikeMinusOne)
{
    ASSERT_TRUE(Load(std::make_unique<tools::ShadersChunk>(std::vector<tools::ShaderDef>{Compiled("sh_a"), Compiled("sh_b"), Compiled("sh_c")})).loaded);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Call("shader_set", {RealArg(2)}), "");
    // The queued rectangle has to be drawn with the old shader, so changing shader empties the
    // batch first.
    EXPECT_EQ(g_VertexBatch.used, 0);
    EXPECT_EQ(Real("shader_current", {}), 2);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Call("shader_set", {RealArg(2)}), "");
    EXPECT_EQ(g_VertexBatch.used, 6) << "the same shader again submits nothing";
    EXPECT_EQ(Call("shader_set", {RealArg(-1)}), "");
    EXPECT_EQ(g_pCurrentShader, nullptr);
    EXPECT_EQ(Real("shader_current", {}), -1);
    EXPECT_EQ(Call("shader_set", {RealArg(0)}), "");
    // The argument has no effect: 0 names the shader just selected, and the selection is still
    // cleared.
    EXPECT_EQ(Call("shader_reset", {RealArg(0)}), "");
    EXPECT_EQ(g_pCurrentShader, nullptr);
    EXPECT_EQ(g_BaseTextureStage, 0);
}

TEST_F(ShaderBuiltinsTest, UniformWritersTakeWhatTheyAreGivenAndRefuseBadArrays)
{
    ASSERT_TRUE(Load(std::make_unique<tools::ShadersChunk>(std::vector<tools::ShaderDef>{Compiled("sh_a")})).loaded);
    ASSERT_EQ(Call("shader_set", {RealArg(0)}), "");
    EXPECT_EQ(Call("shader_set_uniform_f", {RealArg(0), RealArg(1), RealArg(2)}), "");
    // Two values for a four-float uniform write just two floats; the others keep the zeros they
    // had.
    EXPECT_EQ(Colour(), (std::vector<float>{1, 2, 0, 0, 0, 0, 0, 0}));
    // Only four values are read; the matrix after the uniform is left alone.
    EXPECT_EQ(Call("shader_set_uniform_f", {RealArg(0), RealArg(5), RealArg(6), RealArg(7), RealArg(8), RealArg(9)}),
              "");
    EXPECT_EQ(Colour(), (std::vector<float>{5, 6, 7, 8, 0, 0, 0, 0}));
    EXPECT_EQ(Call("shader_set_uniform_i", {RealArg(0), RealArg(-2.7)}), "");
    int32_t truncated;
    std::memcpy(&truncated, ShaderDevice(g_pCurrentShader)->buffers[0].copy.data(), 4);
    // The fraction is cut towards zero: -2.7 gives -2, where rounding down would give -3. The
    // value is stored as integer bits, hence the copy into an int32_t.
    EXPECT_EQ(truncated, -2);
    // Handle -1 is what a failed uniform lookup returns, so writing to it is silently accepted.
    EXPECT_EQ(Call("shader_set_uniform_f", {RealArg(-1), RealArg(1)}), "");

    EXPECT_EQ(Call("shader_set_uniform_f_array", {RealArg(0), Numbers(0)}), "Illegal array count");
    EXPECT_EQ(Call("shader_set_uniform_f_array", {RealArg(0), RealArg(3)}), "Illegal argument type");
    EXPECT_EQ(Call("shader_set_uniform_i_array", {RealArg(0), Numbers(0)}), "Illegal array count");
    EXPECT_EQ(Call("shader_set_uniform_matrix_array", {RealArg(1), Numbers(15)}), "Illegal array count");
    // A matrix takes 16 values. 15 are refused, while 20 are accepted and the last four dropped,
    // which the zeros at byte 80 confirm.
    EXPECT_EQ(Call("shader_set_uniform_matrix_array", {RealArg(1), Numbers(20)}), "");
    std::vector<float> after(4);
    std::memcpy(after.data(), ShaderDevice(g_pCurrentShader)->buffers[0].copy.data() + 80, 16);
    EXPECT_EQ(after, (std::vector<float>{0, 0, 0, 0}));
    float m01;
    // Byte 16 starts the matrix and 4 more reach its second float. The source counts from 1, so
    // row 1, column 0 is element 4 and holds 5; an untransposed copy would give 2.
    std::memcpy(&m01, ShaderDevice(g_pCurrentShader)->buffers[0].copy.data() + 16 + 4, 4);
    EXPECT_EQ(m01, 5.0f) << "type 1: row 0, column 1 holds the source's row 1, column 0";
}

TEST_F(ShaderBuiltinsTest, TexelSizesOfTexturesAndOfNothing)
{
    // No game is loaded here, so the built-ins are registered by hand into an emptied table.
    Function_Clear();
    Function_Shaders_Init();
    const int wide = TextureCreate(2048, 16, false, 0, 0);
    ASSERT_GE(wide, 0);
    EXPECT_EQ(Real("texture_get_texel_width", {RealArg(-1)}), 1);
    EXPECT_DOUBLE_EQ(Real("texture_get_texel_width", {RealArg(wide)}), 1.0 / 2048);
    EXPECT_DOUBLE_EQ(Real("texture_get_texel_height", {RealArg(wide)}), 1.0 / 16);
    // An id that names no texture gives 1, the same as -1, and raises nothing.
    EXPECT_EQ(Real("texture_get_texel_width", {RealArg(123456)}), 1);
    EXPECT_EQ(Real("shaders_are_supported", {}), 1);
    TextureFree(wide);
}

TEST_F(ShaderBuiltinsTest, DamagedEntriesFailTheLoadAndUnalignedOnesRead)
{
    struct Case
    {
        const char* what;
        std::function<void(tools::GameDataWriter&)> write;
        bool loads;
    };
    const Case cases[] = {
        {"a count beyond the chunk", [](tools::GameDataWriter& out) { out.U32(1000); out.U32(0); }, false},
        {"an entry outside the chunk", [](tools::GameDataWriter& out) { out.U32(1); out.U32(0x7FFFFFF0); }, false},
        {"a program outside the file",
         [](tools::GameDataWriter& out) {
             out.U32(1);
             // Offset() is where this pointer word itself goes, so adding 4 points at the byte
             // right after it, where the entry starts.
             out.U32(out.Offset() + 4);
             out.TextRef("sh_far");
             out.U32(1);
             for (int i = 0; i < 8; ++i)
                 out.U32(i == 6 ? 0x7FFFFFF0 : 0);
             out.U32(0);
         },
         false},
        {"an attribute count beyond the chunk",
         [](tools::GameDataWriter& out) {
             out.U32(1);
             out.U32(out.Offset() + 4);
             out.TextRef("sh_attr");
             out.U32(1);
             for (int i = 0; i < 8; ++i)
                 out.U32(0);
             out.U32(5000);
         },
         false},
        {"an entry at an odd offset with its extension block",
         [](tools::GameDataWriter& out) {
             out.U32(1);
             // One more than the usual 4, making room for the padding byte below and putting the
             // entry's words off alignment.
             out.U32(out.Offset() + 5);
             out.U8(0);
             out.TextRef("sh_odd");
             // The top bit announces the extension block and is not part of the type, which is
             // read back as 1 after the loop.
             out.U32(0x80000001u);
             for (int i = 0; i < 8; ++i)
                 out.U32(0);
             out.U32(1);
             out.TextRef("in_Position");
             out.U32(2);
             for (int i = 0; i < 8 + 3; ++i)
                 out.U32(0);
         },
         true},
    };
    // The case that loads must stay last, because the checks after the loop read the table it
    // leaves behind.
    for (const Case& c : cases) {
        RecordingConsole console;
        const LoadOutcome outcome = Load(std::make_unique<WrittenChunk>(c.write));
        EXPECT_EQ(outcome.loaded && outcome.error.empty(), c.loads) << c.what << ": " << outcome.error;
    }
    // The last one read: no programs make an invalid shader that stays in the table.
    ASSERT_EQ(g_ShaderCount, 1);
    EXPECT_STREQ(g_ShaderTable[0]->name, "sh_odd");
    EXPECT_EQ(g_ShaderTable[0]->type, 1);
    EXPECT_STREQ(g_ShaderTable[0]->attributeNames[0], "in_Position");
    EXPECT_STREQ(g_ShaderTable[0]->errorText, "Invalid shader");
}
