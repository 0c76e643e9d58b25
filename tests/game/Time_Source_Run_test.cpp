// The real runner plays a game that starts a frame-based time source in a Create event: its
// callback, a script, runs on every third frame until its repetitions are used up.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

// Builds a game from assembly and JSON, plays it in a separate runner process, and judges it by
// its exit code and the lines it prints. The Create code makes and starts the source, tick counts
// its firings in global.hits, and the Step code counts frames and reports on the tenth. With
// period 3 and two repetitions the firings are over by then; a third would have been due at about
// the ninth frame, so a count of 2 shows that the source stopped.
TEST(TimeSourceRun, AFrameSourceFiresOnEveryThirdFrameUntilItStops)
{
    // Arguments are pushed last first, so the create block reads upwards: parent 1, period 3,
    // units 1 (frames), callback 100000, an empty argument array, 2 repetitions.
    const std::string code = R"(
.code init
    pushi.e 0
    pop.v.i global.hits
    pushi.e 0
    pop.v.i global.frames
.globalinit init

.code tick
    push.v global.hits
    pushi.e 1
    add.i.v
    pop.v.v global.hits
.script tick tick

.code create
    pushi.e 2
    conv.i.v
    pushi.e 0
    conv.i.v
    call.i array_create, 1
    push.i 100000
    conv.i.v
    pushi.e 1
    conv.i.v
    pushi.e 3
    conv.i.v
    pushi.e 1
    conv.i.v
    call.i time_source_create, 6
    pop.v.v global.ts
    push.v global.ts
    call.i time_source_start, 1
    popz.v

.code step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    push.v global.frames
    pushi.e 10
    set.i.v ==
    bf out
    push.v global.hits
    call.i show_debug_message, 1
    popz.v
    push.v global.ts
    call.i time_source_get_state, 1
    call.i show_debug_message, 1
    popz.v
    push.v global.hits
    call.i game_end, 1
    popz.v
out:
)";
    // The source counts frames and not time, so the high speed shortens the run without moving the
    // firings.
    const std::string json = R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "objects": [{"name": "clock", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                                 {"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    // The game passes global.hits to game_end, so the exit code is the number of firings.
    EXPECT_EQ(result.exitCode, 2) << result.err;
    // The lines are the hits, the state (3 is stopped) and the exit code.
    ExpectLinesInOrder(result.err, {"2", "3", "###game_end###2"});
}
