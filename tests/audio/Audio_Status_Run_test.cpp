// The real runner tells a game in its first frame that audio is available.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

// Runs a one-room game in a child process and reads what it printed. The create event zeroes
// global.frames, and the status event prints a marker, two entries of its async map and then
// global.frames.
TEST(AudioStatusRun, TheFirstFrameHearsThatAudioIsAvailable)
{
    // The step code calls game_end at frame 5, so a run in which the status event never comes
    // still finishes, and only the line check at the end fails.
    const std::string code = ".code create\n    pushi.e 0\n    conv.i.v\n    pop.v.v global.frames\n" +
                             StepAtFrames({{5, CallDrop("game_end", {})}}) + ".code status\n" +
                             CallShow("string", {"s:status event"}) + ShowAsyncEntry("event_type") +
                             ShowAsyncEntry("status") + CallShow("string", {"g:frames"});
    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                             {"type": 3, "subtype": 0, "code": "step"},
                                             {"type": 7, "subtype": 75, "code": "status"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The last expected line is global.frames as the event saw it: 1 places the event in the first
    // frame.
    ExpectLinesInOrder(result.err, {"status event", "audio_system_status", "available", "1"});
}
