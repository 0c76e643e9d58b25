// The real runner plays games whose SHDR chunk carries shaders: one draws into a surface, tinted
// by a script uniform; one holds only its authoring tool's error and ends the game when selected.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// tq_Matrices in the vertex stage's buffer, the tint in the pixel stage's.
const char* const kShaders = R"json("shaders": [
    {"name": "sh_tint", "type": 1,
     "vertex": {"asm": ["vs_4_0",
                        "isgn POSITION 0 v0 xyz", "isgn COLOR 0 v1 xyzw",
                        "osgn SV_Position 0 o0 xyzw position", "osgn COLOR 0 o1 xyzw",
                        "dcl_constantbuffer cb0[20]", "dcl_input v0.xyz", "dcl_input v1.xyzw",
                        "dcl_output_siv o0.xyzw position", "dcl_output o1.xyzw", "dcl_temps 1",
                        "mov r0.xyz, v0.xyz", "mov r0.w, l(1.0)",
                        "dp4 o0.x, r0.xyzw, cb0[16].xyzw", "dp4 o0.y, r0.xyzw, cb0[17].xyzw",
                        "dp4 o0.z, r0.xyzw, cb0[18].xyzw", "dp4 o0.w, r0.xyzw, cb0[19].xyzw",
                        "mov o1.xyzw, v1.xyzw", "ret"],
                "buffers": [["Matrices", 0, 320]],
                "variables": [["tq_Matrices", 0, 0, 320, 5, 4, 4, 5]]},
     "pixel": {"asm": ["ps_4_0",
                       "isgn SV_Position 0 v0 xyzw position", "isgn COLOR 0 v1 xyzw",
                       "osgn SV_Target 0 o0 xyzw target",
                       "dcl_constantbuffer cb0[1]", "dcl_input_ps linear v1.xyzw", "dcl_output o0.xyzw",
                       "mad o0.xyzw, v1.xyzw, cb0[0].xyzw, l(0.25, 0.0, 0.5, 0.0)", "ret"],
               "buffers": [["Tint", 0, 16]],
               "variables": [["tint", 0, 0, 16, 1, 4, 1, 0]]}},
    null,
    {"name": "sh_broken", "vertex": "error X3004: undeclared identifier 'colour'"},
    {"name": "sh_bytes", "type": 1,
     "vertex": {"asm": ["vs_4_0",
                        "isgn POSITION 0 v0 xyz", "isgn TEXCOORD 0 v1 xyzw uint",
                        "osgn SV_Position 0 o0 xyzw position", "osgn COLOR 0 o1 xyzw",
                        "dcl_constantbuffer cb0[20]", "dcl_input v0.xyz", "dcl_input v1.xyzw",
                        "dcl_output_siv o0.xyzw position", "dcl_output o1.xyzw", "dcl_temps 2",
                        "mov r0.xyz, v0.xyz", "mov r0.w, l(1.0)",
                        "dp4 o0.x, r0.xyzw, cb0[16].xyzw", "dp4 o0.y, r0.xyzw, cb0[17].xyzw",
                        "dp4 o0.z, r0.xyzw, cb0[18].xyzw", "dp4 o0.w, r0.xyzw, cb0[19].xyzw",
                        "utof r1.xyzw, v1.xyzw",
                        "mul o1.xyzw, r1.xyzw, l(0.00392157, 0.00392157, 0.00392157, 0.00392157)", "ret"],
                "buffers": [["Matrices", 0, 320]],
                "variables": [["tq_Matrices", 0, 0, 320, 5, 4, 4, 5]]},
     "pixel": {"asm": ["ps_4_0",
                       "isgn SV_Position 0 v0 xyzw position", "isgn COLOR 0 v1 xyzw",
                       "osgn SV_Target 0 o0 xyzw target",
                       "dcl_input_ps linear v1.xyzw", "dcl_output o0.xyzw", "mov o0.xyzw, v1.xyzw", "ret"]}}
])json";

// Wraps the shader list in a game of one room with one instance, whose create event runs the code
// entry "create". The null entry in the list takes no script index: the tests reach sh_tint as 0,
// sh_broken as 1 and sh_bytes as 2, so adding or moving entries changes the numbers they pass.
std::string ShaderGame()
{
    // The text joins into one JSON object: the raw string ends after the comma behind "rooms",
    // kShaders supplies the "shaders" member, and the last brace closes the whole.
    return std::string(R"({
        "header": {"room_order": [0], "version": [2, 0, 0, 0]},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
        )") + kShaders + "}";
}

// Calls game_end with 0 and drops its result. It comes last in each script, so the process ends
// with exit code 0 once the checks have been printed.
const std::string kShaderGameEnd = "    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n";

// A triangle list in the draw colour's place: three vertices of one colour.
std::string ShaderTriangle(const std::vector<std::string>& xy, const std::string& colour)
{
    std::string code = CallDrop("draw_primitive_begin", {"4"});
    // Coordinates come as a flat list of x, y pairs, so six strings give three vertices at i = 0,
    // 2 and 4. Testing i + 1 keeps an empty list from reading anything and leaves out an odd last
    // value.
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        code += CallDrop("draw_vertex_colour", {xy[i], xy[i + 1], colour, "1"});
    return code + CallDrop("draw_primitive_end", {});
}

// The same triangle built into a new vertex buffer (kept in global `name`) of format g:fmt.
std::string BufferTriangle(const std::string& name, const std::vector<std::string>& xy, const std::string& colour)
{
    // The buffer is stored in its global first because the following calls name it as g:name. The
    // global fmt must already hold a finished format when this code runs.
    std::string code = CallKeep("vertex_create_buffer", {}, name) + CallDrop("vertex_begin", {"g:" + name, "g:fmt"});
    // Position comes before colour for each vertex, the same order in which the format adds them.
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        code += CallDrop("vertex_position", {"g:" + name, xy[i], xy[i + 1]}) +
                CallDrop("vertex_colour", {"g:" + name, colour, "1"});
    return code + CallDrop("vertex_end", {"g:" + name});
}

} // namespace

// The script prints its findings with CallShow and the test compares them in order. The 64 x 32
// surface is split into strips: 0..16 is drawn without a shader, 16..32 from draw_vertex calls
// with it, 32..48 from the buffer vb, and 48..64 from the frozen buffer fz. Each shaded strip
// holds one triangle above a diagonal, which leaves black below it to show that the shape is right
// too.
TEST(GameShaderRun, ATintedTriangleDrawsThroughTheShaderAndAQuadBeforeItWithout)
{
    const std::string grey = "8421504"; // 0x808080
    // Two more triangles right of the first, from vertex buffers of a position-and-colour format:
    // one submitted as built, one after freezing.
    const std::string buffers =
        CallDrop("vertex_format_begin", {}) + CallDrop("vertex_format_add_position", {}) +
        CallDrop("vertex_format_add_colour", {}) + CallKeep("vertex_format_end", {}, "fmt") +
        BufferTriangle("vb", {"32", "0", "48", "0", "48", "32"}, grey) +
        BufferTriangle("fz", {"48", "0", "64", "0", "64", "32"}, grey) + CallDrop("vertex_freeze", {"g:fz"});
    // The order matters: the tint is set through an index alone, so it must come after shader_set,
    // and the draws must come after the tint. The pixels are read after surface_reset_target.
    // 65280 is 0x00FF00, green. The sample points follow the diagonal y = 2 * (x - left): in the
    // strip from 16, the edge at x = 28 is at y = 24, so (28, 4) is inside, while at x = 18 it is
    // at y = 4, so (18, 28) is outside.
    const std::string code =
        ".code create\n" + buffers + CallKeep("surface_create", {"64", "32"}, "s") +
        CallDrop("surface_set_target", {"g:s"}) +
        CallDrop("draw_clear", {"0"}) +
        ShaderTriangle({"0", "0", "16", "0", "0", "32"}, "65280") +
        ShaderTriangle({"16", "0", "16", "32", "0", "32"}, "65280") +
        CallDrop("shader_set", {"0"}) + CallShow("shader_current", {}) +
        CallKeep("shader_get_uniform", {"0", "s:tint"}, "u") + CallShow("shader_get_uniform", {"0", "s:absent"}) +
        CallDrop("shader_set_uniform_f", {"g:u", "1", "0.5", "0", "1"}) +
        ShaderTriangle({"16", "0", "32", "0", "32", "32"}, grey) + CallDrop("vertex_submit", {"g:vb", "4", "-1"}) +
        CallDrop("vertex_submit", {"g:fz", "4", "-1"}) + CallDrop("shader_reset", {}) +
        CallShow("shader_current", {}) + CallDrop("surface_reset_target", {}) +
        CallShow("surface_getpixel_ext", {"g:s", "4", "4"}) + CallShow("surface_getpixel_ext", {"g:s", "28", "4"}) +
        CallShow("surface_getpixel_ext", {"g:s", "18", "28"}) + CallShow("surface_getpixel_ext", {"g:s", "46", "4"}) +
        CallShow("surface_getpixel_ext", {"g:s", "62", "4"}) + CallShow("surface_getpixel_ext", {"g:s", "34", "28"}) +
        CallShow("shader_is_compiled", {"0"}) +
        CallShow("shader_is_compiled", {"1"}) + CallShow("shader_get_name", {"1"}) + kShaderGameEnd;
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, ShaderGame(), dir.Path().string());
    // The output of both streams is added to the failure message, since an early end of the game
    // would otherwise show just a number.
    EXPECT_EQ(result.exitCode, 0) << result.out + result.err;
    // Green without shader (alpha 255 on top); 0.5 x (1, 0.5, 0, 1) + (0.25, 0, 0.5, 0) inside
    // the triangle: (192, 64, 128, 255); black below its edge. The same for the buffers' triangles.
    const std::string tinted = std::to_string(0xFF8040C0u), black = std::to_string(0xFF000000u);
    // The first three lines are the selected shader 0, the index -1 of a uniform that does not
    // exist, and -1 for no shader after the reset. Then come the six pixels, with red in the low
    // byte: 0xFF8040C0 is (192, 64, 128). The last three show that the broken shader still has its
    // name although it counts as not compiled.
    ExpectLinesInOrder(result.err, {"0", "-1", "-1", std::to_string(0xFF00FF00u), tinted, black, tinted, tinted,
                                    black, "1", "0", "sh_broken"});
}

// Loading sh_broken does no harm, as the test above reads its name and state and ends normally.
// Selecting it must stop the game before the script's own game_end is reached, which is why the
// exit code has to differ from 0.
TEST(GameShaderRun, SelectingAShaderThatHoldsItsCompileErrorEndsTheGame)
{
    const std::string code = ".code create\n" + CallDrop("shader_set", {"1"}) + kShaderGameEnd;
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, ShaderGame(), dir.Path().string(), {"-noerrors"});
    EXPECT_NE(result.exitCode, 0);
    // The heading and the tool's own message are looked for separately, so the text between them
    // is not fixed by this test.
    EXPECT_NE(result.err.find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_broken"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("error X3004: undeclared identifier 'colour'"), std::string::npos) << result.err;
}

// The format holds a position and one custom field, which is filled by vertex_ubyte4 and read by
// sh_bytes as its uint input. The shader converts the integers itself and scales by 0.00392157,
// about 1/255, so the resulting colour shows whether the bytes arrived as they were written.
TEST(GameShaderRun, FourBytesOfAVertexFormatReachAnIntegerShaderInputUnconverted)
{
    // The shader turns the bytes 255, 128, 0, 255 into the colour (1, 128/255, 0, 1); read as
    // floats first they would come out as the float bits of 255.0 and 128.0.
    std::string code = ".code create\n" + CallDrop("vertex_format_begin", {}) +
                       CallDrop("vertex_format_add_position", {}) + CallDrop("vertex_format_add_custom", {"6", "4"}) +
                       CallKeep("vertex_format_end", {}, "fmt") + CallKeep("vertex_create_buffer", {}, "vb") +
                       CallDrop("vertex_begin", {"g:vb", "g:fmt"});
    // Naming std::pair in the first element gives the list its type. The corners (0, 0), (32, 0)
    // and (0, 32) cover the upper left half of the surface, so the sampled pixel (4, 4) lies well
    // inside. All three vertices carry the same bytes, so interpolation changes nothing.
    for (const auto& [x, y] : {std::pair{"0", "0"}, {"32", "0"}, {"0", "32"}})
        code += CallDrop("vertex_position", {"g:vb", x, y}) + CallDrop("vertex_ubyte4", {"g:vb", "255", "128", "0", "255"});
    // The buffer must be closed by vertex_end before it is submitted. Shader 2 is sh_bytes, as the
    // null entry is not counted.
    code += CallDrop("vertex_end", {"g:vb"}) + CallKeep("surface_create", {"32", "32"}, "s") +
            CallDrop("surface_set_target", {"g:s"}) + CallDrop("draw_clear", {"0"}) + CallDrop("shader_set", {"2"}) +
            CallDrop("vertex_submit", {"g:vb", "4", "-1"}) + CallDrop("shader_reset", {}) +
            CallDrop("surface_reset_target", {}) + CallShow("surface_getpixel_ext", {"g:s", "4", "4"}) + kShaderGameEnd;
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, ShaderGame(), dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out + result.err;
    // With red in the low byte, 0xFF0080FF is red 255, green 128, blue 0 and alpha 255, the four
    // bytes in the order they were written.
    ExpectLinesInOrder(result.err, {std::to_string(0xFF0080FFu)});
}
