// Game shader stages translate from Direct3D bytecode into GLSL that links by name.
#include "gfx/Shader_Translate.h"

#include "Dxbc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Assembles two small shader stages to bytecode, translates them and searches the resulting GLSL
// for the names and qualifiers that let the stages link. The pixel stage is translated first
// because its result is an input to the vertex translation. Other tests feed in damaged bytecode
// and run the multiply-add split directly on a hand-built SPIR-V module.
const char* const kVertex = R"(vs_4_0
isgn POSITION 0 v0 xyz
isgn COLOR 0 v1 xyzw
osgn SV_Position 0 o0 xyzw position
osgn COLOR 0 o1 xyzw
osgn TEXCOORD 0 o2 xy
dcl_constantbuffer cb0[20]
dcl_constantbuffer cb2[1]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_output_siv o0.xyzw position
dcl_output o1.xyzw
dcl_output o2.xy
dcl_temps 1
mov r0.xyz, v0.xyz
mov r0.w, l(1.0)
dp4 o0.x, r0.xyzw, cb0[16].xyzw
dp4 o0.y, r0.xyzw, cb0[17].xyzw
dp4 o0.z, r0.xyzw, cb0[18].xyzw
dp4 o0.w, r0.xyzw, cb0[19].xyzw
mul o1.xyzw, v1.xyzw, cb2[0].xyzw
mov o2.xy, v0.xy
ret
)";

// Texture 3 is paired with sampler 1 so that swapped register numbers would show. One input is
// constant and the other linear, to check that flat is applied per varying.
const char* const kPixel = R"(ps_4_0
isgn SV_Position 0 v0 xyzw position
isgn COLOR 0 v1 xyzw
isgn TEXCOORD 0 v2 xy
osgn SV_Target 0 o0 xyzw target
dcl_constantbuffer cb0[1]
dcl_sampler s1
dcl_resource_texture2d t3
dcl_input_ps constant v1.xyzw
dcl_input_ps linear v2.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v2.xyxx, t3.xyzw, s1
mad o0.xyzw, r0.xyzw, v1.xyzw, cb0[0].xyzw
ret
)";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(ShaderTranslate, StagesShareVaryingNamesAndKeepTheirOwnBlockNames)
{
    const std::vector<uint8_t> vs = tools::AssembleDxbc(kVertex);
    const std::vector<uint8_t> ps = tools::AssembleDxbc(kPixel);
    TranslatedStage pixel, vertex;
    ASSERT_TRUE(TranslateShaderStage(ps.data(), ps.size(), true, nullptr, pixel)) << pixel.log;
    ASSERT_TRUE(TranslateShaderStage(vs.data(), vs.size(), false, &pixel, vertex)) << vertex.log;

    EXPECT_TRUE(Contains(vertex.glsl, "#version 330")) << vertex.glsl;
    EXPECT_TRUE(Contains(vertex.glsl, "uniform vs_cb0")) << vertex.glsl;
    EXPECT_TRUE(Contains(vertex.glsl, "uniform vs_cb2")) << vertex.glsl;
    EXPECT_TRUE(Contains(pixel.glsl, "uniform ps_cb0")) << pixel.glsl;
    // These are register numbers, not a count: the vertex text declares cb0 and cb2 and leaves out
    // 1.
    EXPECT_EQ(vertex.constantBuffers, (std::vector<int>{0, 2}));
    // Inputs keep their registers; varyings are named by register on both sides.
    EXPECT_TRUE(Contains(vertex.glsl, "layout(location = 1) in vec4 v1;")) << vertex.glsl;
    EXPECT_TRUE(Contains(pixel.glsl, "in vec4 vary1;")) << pixel.glsl;
    EXPECT_TRUE(Contains(pixel.glsl, "in vec2 vary2;")) << pixel.glsl;
    // The pixel stage's flat input makes the vertex output flat too.
    EXPECT_TRUE(Contains(vertex.glsl, "flat out vec4 vary1;")) << vertex.glsl;
    EXPECT_TRUE(Contains(vertex.glsl, "out vec2 vary2;")) << vertex.glsl;
    EXPECT_FALSE(Contains(vertex.glsl, "flat out vec2 vary2;")) << vertex.glsl;
    // Texture 3 with sampler 1 becomes one combined sampler.
    ASSERT_EQ(pixel.samplers.size(), 1u);
    EXPECT_EQ(pixel.samplers[0].texture, 3);
    EXPECT_EQ(pixel.samplers[0].sampler, 1);
    EXPECT_EQ(pixel.samplers[0].name, "ps_t3_s1");
    EXPECT_TRUE(Contains(pixel.glsl, "uniform sampler2D ps_t3_s1;")) << pixel.glsl;
}

TEST(ShaderTranslate, MadBecomesAMultiplyAndASeparateAdd)
{
    const std::vector<uint8_t> ps = tools::AssembleDxbc(kPixel);
    TranslatedStage pixel;
    ASSERT_TRUE(TranslateShaderStage(ps.data(), ps.size(), true, nullptr, pixel)) << pixel.log;
    // The pixel text's mad is r0 * v1 + cb0[0]. A fused form rounds once at the end, while a
    // separate multiply and add round twice, so fma could give slightly different colours.
    EXPECT_FALSE(Contains(pixel.glsl, "fma")) << pixel.glsl;
    EXPECT_FALSE(Contains(pixel.glsl, "*=")) << pixel.glsl;
    EXPECT_TRUE(Contains(pixel.glsl, "ps_cb0_data._m0[0u]")) << pixel.glsl;
}

TEST(ShaderTranslate, DamagedContainersFailWithTheTranslatorsMessage)
{
    std::vector<uint8_t> ps = tools::AssembleDxbc(kPixel);
    TranslatedStage out;
    std::vector<uint8_t> badChecksum = ps;
    // Bytes 4 to 19 of a DXBC container hold its checksum, so flipping byte 5 spoils the stored
    // sum and leaves the program itself intact.
    badChecksum[5] ^= 0xFF;
    EXPECT_FALSE(TranslateShaderStage(badChecksum.data(), badChecksum.size(), true, nullptr, out));
    EXPECT_TRUE(Contains(out.log, "checksum")) << out.log;

    // Only the length is cut: the buffer is whole, but the translator is told of its first 40
    // bytes.
    EXPECT_FALSE(TranslateShaderStage(ps.data(), 40, true, nullptr, out));
    EXPECT_FALSE(out.log.empty());
    EXPECT_FALSE(TranslateShaderStage(nullptr, 0, true, nullptr, out));
}

TEST(ShaderTranslate, SplittingFmaLeavesOtherInstructionsAndRaisesTheIdBound)
{
    // Header, the GLSL.std.450 import as id 1, one Fma (id 5 = 2 * 3 + 4) and one Sqrt.
    std::vector<uint32_t> module = {0x07230203, 0x00010000, 0, 6, 0};
    // Twelve characters padded with zeros to 16 bytes make the four words of the import's name.
    const char name[16] = "GLSL.std.450";
    uint32_t words[4];
    std::memcpy(words, name, 16);
    module.insert(module.end(), {(6u << 16) | 11, 1, words[0], words[1], words[2], words[3]});
    // A SPIR-V instruction starts with its word count in the high half and its opcode in the low
    // half. Here that is 8 words of OpExtInst: type 9, result 5, set 1, instruction 50 (Fma), then
    // the operands 2, 3 and 4.
    module.insert(module.end(), {(8u << 16) | 12, 9, 5, 1, 50, 2, 3, 4});
    module.insert(module.end(), {(6u << 16) | 12, 9, 7, 1, 31, 5});
    SplitFusedMultiplyAdds(module);
    // The product takes the old bound, 6, as its new id, which raises the bound to 7. The add
    // keeps result id 5, so the Sqrt that reads 5 needs no change.
    const std::vector<uint32_t> expected = {0x07230203, 0x00010000, 0, 7, 0,
                                            (6u << 16) | 11, 1, words[0], words[1], words[2], words[3],
                                            (5u << 16) | 133, 9, 6, 2, 3,
                                            (5u << 16) | 129, 9, 5, 6, 4,
                                            (6u << 16) | 12, 9, 7, 1, 31, 5};
    EXPECT_EQ(module, expected);
}
