// The real runner plays a game that changes its own assets from script: a cleared Step event
// lets the parent's run, a room emptied of its starting instances starts empty, and scripts are
// called with arguments taken from an array.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The persistent boss drives the game: its Create event edits the child object and the second
// room, and its Step event counts frames, changes room at 2 and ends the game at 4. Being
// persistent, it is still there to count after the change of room.
TEST(ResourceBuiltinsRun, EventsClearedAndRoomsEmptiedBeforeTheyRun)
{
    // The count script returns how many arguments it got, so script_execute_ext with an array of
    // three from offset 1 prints 2, and script_execute with three values prints 3. The
    // room_instance_clear comes after both adds, so it has to remove them along with the instance
    // placed in the data.
    const std::string code =
        ".code init\n    pushi.e 0\n    pop.v.i global.frames\n.globalinit init\n"
        ".code count\n    push.v builtin.argument_count\n    ret.v\n.script count count\n"
        ".code stepBase\n" + CallDrop("show_debug_message", {"s:base step"}) +
        ".code stepChild\n" + CallDrop("show_debug_message", {"s:child step"}) +
        ".code create\n" +
        CallDrop("object_event_clear", {"2", "3", "0"}) +
        CallShow("room_instance_add", {"1", "0", "0", "2"}) +
        CallShow("room_instance_add", {"1", "5", "5", "2"}) +
        CallDrop("room_instance_clear", {"1"}) +
        CallKeep("array_create", {"3", "7"}, "three") +
        CallShow("script_execute_ext", {"100000", "g:three", "1"}) +
        CallShow("script_execute", {"100000", "1", "2", "3"}) +
        CallShow("asset_get_type", {"s:shared"}) +
        CallShow("asset_get_index", {"s:shared"}) +
        ".code step\n"
        "    push.v global.frames\n    pushi.e 1\n    add.i.v\n    pop.v.v global.frames\n"
        "    push.v global.frames\n    pushi.e 2\n    set.i.v ==\n    bf later\n" +
        CallDrop("room_goto", {"1"}) +
        "later:\n"
        "    push.v global.frames\n    pushi.e 4\n    set.i.v ==\n    bf out\n" +
        CallShow("instance_number", {"2"}) + CallShow("room_get_name", {"1"}) + CallDrop("game_end", {"0"}) +
        "out:\n";
    // The highest id placed here is 100003, so the two instances added by script get 100004 and
    // 100005.
    const std::string json = R"({
        "header": {"room_order": [0, 1], "game_speed": 1000},
        "objects": [{"name": "shared"},
                    {"name": "base", "events": [{"type": 3, "subtype": 0, "code": "stepBase"}]},
                    {"name": "child", "parent": 1, "events": [{"type": 3, "subtype": 0, "code": "stepChild"}]},
                    {"name": "boss", "persistent": true, "events": [{"type": 0, "subtype": 0, "code": "create"},
                                                                    {"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "shared", "speed": 1000,
                   "instances": [{"x": 0, "y": 0, "object": 3, "id": 100001},
                                 {"x": 0, "y": 0, "object": 2, "id": 100002}]},
                  {"name": "level", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": 2, "id": 100003}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string printed = result.out + result.err;
    // The two zeros before "base step" are the type and index of "shared"; the zero after it is
    // the number of child instances at frame 4, in the emptied room.
    ExpectLinesInOrder(printed, {"100004", "100005", "2", "3", "0", "0", "base step", "0", "level"});
    // The ordered lines alone would not show that the child's own Step stayed silent, so its text
    // must be absent altogether.
    EXPECT_EQ(printed.find("child step"), std::string::npos) << printed;
}

} // namespace
