// The real runner plays games that read the 3D family's start values and, with older game data,
// find the GPU-state built-ins missing while the matrix builders and flushes stay.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Makes the JSON for a one-object, one-room game whose data version is the caller's text, a
// four-number array such as [2, 0, 0, 0]. Each case below joins it to Create code made of CallShow
// snippets, which print a built-in's result, and plays the game in the real runner. The version
// decides whether the GPU-state built-ins are registered, so the same call can succeed under one
// version and fail the run under another.
std::string D3dGame(const std::string& version)
{
    return R"({
        "header": {"room_order": [0], "version": )" + version + R"(},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
}

// The closing code of each game: exit code 0 comes from this game_end, so it shows that the calls
// before it got through.
const std::string kEnd = "    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n";

} // namespace

TEST(D3DBuiltinsRun, VersionTwoDataStartsWithWhiteAmbientAndAnEmptyStack)
{
    const std::string code = ".code create\n" + CallShow("draw_light_get_ambient", {}) +
                             CallShow("matrix_stack_is_empty", {}) + CallShow("draw_get_lighting", {}) +
                             CallShow("draw_get_colour", {}) + CallShow("gpu_get_blendmode", {}) +
                             CallShow("draw_flush", {}) + kEnd;
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, D3dGame("[2, 0, 0, 0]"), dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out + result.err;
    // In call order: ambient light 0xFFFFFFFF, an empty stack, lighting off, draw colour 0xFFFFFF,
    // blend mode 0, and 0 from the flush.
    ExpectLinesInOrder(result.err, {"4294967295", "1", "0", "16777215", "0", "0"});
}

TEST(D3DBuiltinsRun, OlderDataHasTheMatrixBuildersButNoGpuState)
{
    TempDir dir;
    const std::string plain =
        ".code create\n" + CallShow("draw_texture_flush", {}) + CallShow("matrix_build_identity", {}) + kEnd;
    const ProcessResult ran = RunBuiltGame(plain, D3dGame("[1, 0, 0, 0]"), dir.Path().string());
    EXPECT_EQ(ran.exitCode, 0) << ran.out + ran.err;
    // The identity matrix prints as a flat array of 16 numbers.
    ExpectLinesInOrder(ran.err, {"0", "[ 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 ]"});

    // This needs a game of its own, because a function that can't be found fails the whole run.
    const std::string gated = ".code create\n" + CallShow("gpu_get_blendmode", {}) + kEnd;
    const ProcessResult refused = RunBuiltGame(gated, D3dGame("[1, 0, 0, 0]"), dir.Path().string());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("Unable to find function gpu_get_blendmode"), std::string::npos) << refused.err;
}
