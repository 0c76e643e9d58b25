// The real runner plays a game whose options chunk sets its constants and window colour, and
// whose code reads and writes the room and view variables and restarts the game once.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The argument must leave exactly one variant on the stack: the call takes it as its single
// argument, and popz.v then drops the call's return value so that the stack is level again. That
// is why the string push carries its own conv.s.v.
std::string ShowOption(const std::string& push)
{
    return push + "\n    call.i show_debug_message, 1\n    popz.v\n";
}

} // namespace

TEST(GameOptionsRun, OptionsAndRoomVariablesReachTheRunningGameAcrossARestart)
{
    // The global flag steers the two passes. The first step finds 0, sets it to 1 and restarts;
    // the second finds 1 and ends the game with 4. The flag has to survive the restart, or the
    // game would restart without end.
    const std::string code = ".code init\n    pushi.e 0\n    pop.v.i global.restarted\n.globalinit init\n"
                             ".code game_start\n" +
                             ShowOption("    push.s \"game start\"\n    conv.s.v") +
                             ".code step\n" +
                             ShowOption("    push.v builtin.room_caption") +
                             ShowOption("    call.i display_get_sleep_margin, 0") +
                             ShowOption("    call.i window_get_colour, 0") +
                             "    push.d 321.5\n    pushi.e 2\n    pop.v.d builtin.view_wport[]\n"
                             "    pushi.e 2\n" +
                             ShowOption("    push.v builtin.view_wport[]") +
                             "    pushi.e 5\n    pop.v.i builtin.transition_kind\n" +
                             ShowOption("    push.v builtin.transition_kind") +
                             "    push.v global.restarted\n    pushi.e 1\n    set.i.v ==\n    bt finish\n"
                             "    pushi.e 1\n    pop.v.i global.restarted\n"
                             "    call.i game_restart, 0\n    popz.v\n    b out\n"
                             "finish:\n    pushi.e 4\n    conv.i.v\n    call.i game_end, 1\n    popz.v\nout:\n";
    std::string json = R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "options": {"window_colour": 255, "constants": [["@@SleepMargin", "3"], ["VersionMajor", "2"]]},
        "objects": [{"name": "c", "events": [{"type": 7, "subtype": 2, "code": "game_start"},
                                             {"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "caption": "Hall", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    EXPECT_EQ(result.exitCode, 4) << result.err;
    const std::string all = result.out + result.err;
    // One step's output, in the order of the ShowOption calls. The 321.5 written to view_wport[2]
    // reads back as the whole number 322, and transition_kind reads back 0 although 5 was just
    // written to it.
    const std::vector<std::string> frame = {"Hall", "3", "255", "322", "0"};
    std::vector<std::string> expected = {"game start"};
    expected.insert(expected.end(), frame.begin(), frame.end());
    // The restart fires the game start event again, so the second pass repeats the whole sequence
    // before the end marker.
    expected.push_back("game start");
    expected.insert(expected.end(), frame.begin(), frame.end());
    expected.push_back("###game_end###4");
    ExpectLinesInOrder(result.err, expected);
    // The message is looked for in both streams joined, so it may come out on either one.
    EXPECT_NE(all.find("BUG: Room transitions don't function well"), std::string::npos) << all;
}
