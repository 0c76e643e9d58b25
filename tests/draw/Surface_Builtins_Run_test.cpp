// The real runner plays a game that draws into a surface in its create event, reads a pixel back,
// counts its surfaces, frees the surface and ends.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SurfaceBuiltinsRun, AGameDrawsIntoASurfaceReadsItAndFreesIt)
{
    const std::string code = ".code create\n" + CallKeep("surface_create", {"16", "8"}, "s") +
                             CallDrop("surface_set_target", {"g:s"}) + CallShow("surface_get_target", {}) +
                             CallDrop("draw_clear", {"255"}) + CallDrop("surface_reset_target", {}) +
                             CallShow("surface_getpixel", {"g:s", "3", "5"}) +
                             CallShow("surface_get_height", {"g:s"}) + CallDrop("debug_event", {"s:ResourceCounts"}) +
                             CallDrop("surface_free", {"g:s"}) + CallShow("surface_exists", {"g:s"}) +
                             CallDrop("game_end", {});
    const std::string json = R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
        "rooms": [{"name": "r", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    const std::string all = result.out + result.err;
    EXPECT_EQ(result.exitCode, 0) << all;
    // The first surface has id 0; the pixel is red without its alpha; the surface is gone at the end.
    ExpectLinesInOrder(result.err, {"0", "255", "8", "0"});
    // The create event runs before the first frame draw makes the application surface.
    EXPECT_NE(all.find("Surfaces: 1\n"), std::string::npos) << all;
}

TEST(SurfaceBuiltinsRun, AHeadlessRunDrawsAsAWindowedOne)
{
    // The world matrix is set before anything is drawn: a headless run has no device yet and only
    // records it; the device that comes up for the first draw must take it, and the rectangle
    // lands 4 pixels to the right in both runs.
    const std::string code = ".code create\n" + CallKeep("surface_create", {"16", "8"}, "s") +
                             CallKeep("matrix_build", {"4", "0", "0", "0", "0", "0", "1", "1", "1"}, "m") +
                             CallDrop("matrix_set", {"2", "g:m"}) + CallDrop("surface_set_target", {"g:s"}) +
                             CallDrop("draw_clear", {"255"}) + CallDrop("draw_set_colour", {"16711680"}) +
                             CallDrop("draw_rectangle", {"0", "0", "3", "7", "0"}) +
                             CallDrop("surface_reset_target", {}) + CallShow("surface_getpixel", {"g:s", "1", "2"}) +
                             CallShow("surface_getpixel", {"g:s", "5", "2"}) + CallDrop("game_end", {});
    const std::string json = R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
        "rooms": [{"name": "r", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "-headless" : "windowed");
        TempDir dir;
        const std::vector<std::string> args = headless ? std::vector<std::string>{"-headless"} : std::vector<std::string>{};
        const ProcessResult result = RunBuiltGame(code, json, dir.Path().string(), args);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        ExpectLinesInOrder(result.err, {"255", "16711680"});
    }
}
