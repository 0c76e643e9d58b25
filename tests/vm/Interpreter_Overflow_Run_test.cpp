// The real runner meets a runaway native re-entry: a constructor that constructs itself from a
// create event.
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <string>

TEST(OverflowRun, NativeReentryWithoutEndEndsTheRunWithTheOverflowReport)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = tools::BuildGameDataFromJson(R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "code": [".code Deep",
                 "    push.i 100000", "    conv.i.v", "    call.i @@NewTQLObject@@, 1", "    popz.v", "    exit.i",
                 ".script Deep Deep constructor",
                 ".code create",
                 "    push.i 100000", "    conv.i.v", "    call.i @@NewTQLObject@@, 1", "    popz.v"],
        "objects": [{"name": "deep", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })", {});
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();
    for (bool headless : {true, false}) {
        std::vector<std::string> args = {"-game", path};
        if (headless)
            args.push_back("-headless");
        const ProcessResult result = RunRunner(args);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.out.find("Stack Overflow detected!!! exiting..."), std::string::npos) << result.out;
        // Headless, the overflow is a runtime error that no script catches; otherwise the box
        // (with no display, its text goes to the error console) names the code that ran.
        EXPECT_NE(result.err.find(headless ? "Stack overflow detected - Deep" : "Deep"), std::string::npos)
            << result.err;
        EXPECT_EQ(headless, result.err.find("ERROR!!! :: ") != std::string::npos) << result.err;
    }
}
