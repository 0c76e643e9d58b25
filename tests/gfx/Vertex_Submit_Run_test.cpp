// The real runner plays games that build vertex buffers, submit them into a surface (through the
// batch, then frozen) and read pixels back inside and outside the triangles.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kJson = R"({
    "header": {"room_order": [0], "game_speed": 1000},
    "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
    "rooms": [{"name": "r", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

// A format of the adds, kept in the global.
std::string Format(const std::vector<std::string>& adds, const std::string& global)
{
    std::string code = CallDrop("vertex_format_begin", {});
    for (const std::string& add : adds)
        code += CallDrop(add, {});
    return code + CallKeep("vertex_format_end", {}, global);
}

// One triangle in a colour, each vertex's elements written in the format's order.
std::string Triangle(const std::string& buffer, const std::string& format, bool colourFirst,
                     const std::vector<std::string>& corners, const std::string& colour)
{
    std::string code = CallDrop("vertex_begin", {buffer, format});
    for (size_t i = 0; i + 1 < corners.size(); i += 2) {
        const std::string position = CallDrop("vertex_position", {buffer, corners[i], corners[i + 1]});
        const std::string tint = CallDrop("vertex_colour", {buffer, colour, "1"});
        code += colourFirst ? tint + position : position + tint;
    }
    return code + CallDrop("vertex_end", {buffer});
}

// Clears the surface to black, submits the buffer into it, then prints the pixels.
std::string DrawAndRead(const std::vector<std::string>& buffers, const std::vector<std::pair<int, int>>& pixels)
{
    std::string code = CallDrop("surface_set_target", {"g:s"}) + CallDrop("draw_clear", {"0"});
    for (const std::string& buffer : buffers)
        code += CallDrop("vertex_submit", {buffer, "4", "-1"});
    code += CallDrop("surface_reset_target", {});
    for (auto [x, y] : pixels)
        code += CallShow("surface_getpixel_ext", {"g:s", std::to_string(x), std::to_string(y)});
    return code;
}

} // namespace

TEST(VertexSubmitRun, TrianglesFromVertexBuffersLandInASurfaceBeforeAndAfterFreezing)
{
    // Red over the upper-left half, from a (position, colour) format; green over the lower-right
    // half, from a (colour, position) format whose position sits at offset 4.
    const std::string code =
        ".code create\n" + CallKeep("surface_create", {"32", "32"}, "s") +
        Format({"vertex_format_add_position", "vertex_format_add_colour"}, "f") +
        Format({"vertex_format_add_colour", "vertex_format_add_position"}, "g") +
        CallKeep("vertex_create_buffer", {}, "a") + CallKeep("vertex_create_buffer", {}, "b") +
        Triangle("g:a", "g:f", false, {"0", "0", "32", "0", "0", "32"}, "255") +
        Triangle("g:b", "g:g", true, {"32", "32", "0", "32", "32", "0"}, "65280") +
        DrawAndRead({"g:a", "g:b"}, {{4, 4}, {28, 28}, {20, 2}}) + CallShow("vertex_freeze", {"g:a"}) +
        CallShow("vertex_freeze", {"g:b"}) + DrawAndRead({"g:a", "g:b"}, {{4, 4}, {28, 28}}) +
        CallDrop("game_end", {});
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, kJson, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out + result.err;
    const std::string red = "4278190335", green = "4278255360";
    // The freezes give 0.
    ExpectLinesInOrder(result.err, {red, green, red, "0", "0", red, green});
}

TEST(VertexSubmitRun, FormatsWithTextureCoordinatesAndNormalsDrawThroughTheirPrograms)
{
    // Untextured: the textured and 3-D programs sample no texture as white.
    std::string code = ".code create\n" + CallKeep("surface_create", {"32", "32"}, "s") +
                       Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"}, "t") +
                       Format({"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_colour",
                               "vertex_format_add_texcoord"},
                              "n") +
                       CallKeep("vertex_create_buffer", {}, "a") + CallKeep("vertex_create_buffer", {}, "b") +
                       CallDrop("vertex_begin", {"g:a", "g:t"});
    for (const auto& [x, y] : std::vector<std::pair<std::string, std::string>>{{"0", "0"}, {"32", "0"}, {"0", "32"}})
        code += CallDrop("vertex_position", {"g:a", x, y}) + CallDrop("vertex_colour", {"g:a", "16711680", "1"}) +
                CallDrop("vertex_texcoord", {"g:a", "0", "0"});
    code += CallDrop("vertex_end", {"g:a"}) + CallDrop("vertex_begin", {"g:b", "g:n"});
    for (const auto& [x, y] : std::vector<std::pair<std::string, std::string>>{{"32", "32"}, {"0", "32"}, {"32", "0"}})
        code += CallDrop("vertex_position_3d", {"g:b", x, y, "0"}) + CallDrop("vertex_normal", {"g:b", "0", "0", "1"}) +
                CallDrop("vertex_colour", {"g:b", "65535", "1"}) + CallDrop("vertex_texcoord", {"g:b", "0", "0"});
    code += CallDrop("vertex_end", {"g:b"}) + DrawAndRead({"g:a", "g:b"}, {{4, 4}, {28, 28}}) + CallDrop("game_end", {});
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, kJson, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out + result.err;
    ExpectLinesInOrder(result.err, {"4294901760", "4278255615"});
}
