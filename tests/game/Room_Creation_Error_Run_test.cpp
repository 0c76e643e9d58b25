// A runtime error in a room's creation code: the report names the room, and the game ends.
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RoomCreationErrorRun, TheReportNamesTheRoomAndTheGameEnds)
{
    // Reading self.missing, which nothing sets, raises the error. The step code prints a line only
    // so that its absence proves no step ran afterwards.
    const std::string code = ".code rcc\n    push.v self.missing\n    popz.v\n"
                             ".code step\n    push.s \"step ran\"\n    conv.s.v\n"
                             "    call.i show_debug_message, 1\n    popz.v\n";
    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "great_hall", "creation_code": "rcc", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    // Both streams are joined, so the checks hold whichever one carries the report.
    const std::string all = result.out + result.err;
    EXPECT_EQ(result.exitCode, 1) << all;
    EXPECT_NE(all.find("FATAL ERROR in Room Creation Code for room great_hall\n\n\n"), std::string::npos) << all;
    // A report that failed to find the room's name could print this placeholder instead.
    EXPECT_EQ(all.find("<undefined>"), std::string::npos) << all;
    EXPECT_EQ(all.find("step ran"), std::string::npos) << all;
}
