// The real runner plays games to their end: the demo, and a game that ends with a code of its own.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Names in the JSON are resolved against baseDir, while the built image is written into dir. The
// bytes reach the string through iterators, not as a C string, so the zeros inside the image do
// not cut it short.
std::string BuildInto(const TempDir& dir, const std::string& json, const std::filesystem::path& baseDir)
{
    const std::vector<uint8_t> bytes = tools::BuildGameDataFromJson(json, baseDir);
    return dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();
}

} // namespace

TEST(DemoRun, TheDemoGameRunsToItsEndAndExitsWithItsCode)
{
    TempDir dir;
    // The demo's own folder is also the base directory, so files its JSON names are found there
    // and not in the temporary one.
    const std::filesystem::path demo = TestsSourceDir() / ".." / "demo";
    const std::string path = BuildInto(dir, ReadWholeFile(demo / "demo.json"), demo);
    const ProcessResult result = RunRunner({"-game", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectLinesInOrder(result.err, {"Demo: the controller is created", "Demo: the game starts", "Demo: the room starts",
                                    "Demo: its caption is Demo room", "Entering main loop.",
                                    "Demo: the sparks are deactivated", "Demo: ten frames ran, ending the game",
                                    "###game_end###0", "Demo: the game ends"});
}

TEST(DemoRun, GameEndCodeBecomesTheExitCodeAfterTheFramesRan)
{
    TempDir dir;
    // The init code sets global.n to 0, and each step adds 1 and prints it. While n is not 3 the
    // bf jumps to done; in the third step the comparison holds and game_end gets 7. The base
    // directory is empty because this JSON names no other files.
    const std::string path = BuildInto(dir, R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "code": [".code step",
                 "    push.v global.n", "    pushi.e 1", "    add.i.v", "    pop.v.v global.n",
                 "    push.v global.n", "    call.i show_debug_message, 1", "    popz.v",
                 "    push.v global.n", "    pushi.e 3", "    set.i.v ==", "    bf done",
                 "    pushi.e 7", "    conv.i.v", "    call.i game_end, 1", "    popz.v", "done:",
                 ".code init", "    pushi.e 0", "    pop.v.i global.n", ".globalinit init"],
        "objects": [{"name": "counter", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })", {});
    const ProcessResult result = RunRunner({"-game", path});
    EXPECT_EQ(result.exitCode, 7) << result.err;
    ExpectLinesInOrder(result.err, {"Entering main loop.", "1", "2", "3", "###game_end###7"});
    // A fourth step would have printed 4 on a line of its own. The newlines on both sides keep a 4
    // inside some other number from matching.
    EXPECT_EQ(result.err.find("\n4\n"), std::string::npos) << result.err;
}
