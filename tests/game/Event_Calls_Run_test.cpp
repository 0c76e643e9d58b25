// The real runner plays a game whose events call each other through event_perform, event_user,
// event_inherited and event_perform_object, and whose alarm counts down through the frames. Every
// event appends a line to a global that the last event prints; the expected text is written from
// what those calls are defined to run.
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Appends a line of text to global.log.
std::string Log(const std::string& line)
{
    return "    push.v global.log\n    push.s \"" + line + "\\n\"\n    conv.s.v\n    add.v.v\n    pop.v.v global.log\n";
}

// Pushes the numbers as arguments (the first ends on top) and calls the built-in; its result stays.
std::string Call(const std::string& name, const std::vector<int>& args)
{
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        code += "    push.i " + std::to_string(*it) + "\n    conv.i.v\n";
    return code + "    call.i " + name + ", " + std::to_string(args.size()) + "\n";
}

// Calls the built-in for its effect.
std::string Do(const std::string& name, const std::vector<int>& args)
{
    return Call(name, args) + "    popz.v\n";
}

// Appends a text followed by string() of the value that `value` leaves on the stack.
std::string LogValue(const std::string& label, const std::string& value)
{
    return "    push.v global.log\n    push.s \"" + label + "\"\n    conv.s.v\n    add.v.v\n" + value +
           "    call.i string, 1\n    add.v.v\n    pop.v.v global.log\n";
}

std::string EndLine()
{
    return "    push.v global.log\n    push.s \"\\n\"\n    conv.s.v\n    add.v.v\n    pop.v.v global.log\n";
}

const std::string kObjectIndex = "    push.v self.object_index\n";

// grand <- base <- child; stranger stands alone. One child is placed in the room.
std::string GameCode()
{
    std::string code;
    code += ".code init\n    push.s \"\"\n    conv.s.v\n    pop.v.v global.log\n"
            "    pushi.e 0\n    pop.v.i global.steps\n.globalinit init\n";

    code += ".code grand_create\n" + Log("grand.create") + Do("event_inherited", {}); // no parent: nothing
    code += ".code grand_user0\n" + LogValue("grand.user0 by ", kObjectIndex) + EndLine();
    code += ".code grand_user1\n" + Log("grand.user1");
    code += ".code base_create\n" + Log("base.create") + Do("event_inherited", {}) + Log("base.create end");
    code += ".code stranger_user0\n" + LogValue("stranger.user0 by ", kObjectIndex) + EndLine() +
            Do("event_inherited", {});

    code += ".code child_create\n" + Log("child.create") + Do("event_inherited", {}) + Do("event_user", {3}) +
            Do("event_user", {0}) + Do("event_perform", {7, 11}) + Do("event_perform_object", {3, 7, 10}) +
            Do("event_user", {5}) + Do("event_user", {2147483647}) + Do("alarm_set", {0, 3}) +
            Do("alarm_set", {12, 9}) + Do("alarm_set", {-1, 9}) + LogValue("alarm0=", Call("alarm_get", {0})) +
            LogValue(" alarm1=", Call("alarm_get", {1})) + LogValue(" alarm12=", Call("alarm_get", {12})) +
            LogValue(" alarm-1=", Call("alarm_get", {-1})) + EndLine() + Log("child.create end");
    code += ".code child_user3\n" + Log("child.user3");
    code += ".code child_user1\n" + Log("child.user1") + Do("event_inherited", {});
    code += ".code child_step\n    push.v global.steps\n    pushi.e 1\n    add.i.v\n    pop.v.v global.steps\n";
    code += ".code child_alarm0\n" + LogValue("alarm0 fired after ", "    push.v global.steps\n") + EndLine() +
            LogValue("alarm0 now ", Call("alarm_get", {0})) + EndLine() + Do("event_perform", {2, 1}) +
            "    push.v global.log\n    call.i show_debug_message, 1\n    popz.v\n" + Do("game_end", {0});
    code += ".code child_alarm1\n" + Log("alarm1 by event_perform");
    return code;
}

const char* kCallsGame = R"({
    "header": {"room_order": [0], "game_speed": 1000},
    "code_files": ["events.asm"],
    "objects": [
        {"name": "grand", "events": [{"type": 0, "subtype": 0, "code": "grand_create"},
                                     {"type": 7, "subtype": 10, "code": "grand_user0"},
                                     {"type": 7, "subtype": 11, "code": "grand_user1"}]},
        {"name": "base", "parent": 0, "events": [{"type": 0, "subtype": 0, "code": "base_create"}]},
        {"name": "child", "parent": 1, "events": [{"type": 0, "subtype": 0, "code": "child_create"},
                                                  {"type": 7, "subtype": 13, "code": "child_user3"},
                                                  {"type": 7, "subtype": 11, "code": "child_user1"},
                                                  {"type": 3, "subtype": 0, "code": "child_step"},
                                                  {"type": 2, "subtype": 0, "code": "child_alarm0"},
                                                  {"type": 2, "subtype": 1, "code": "child_alarm1"}]},
        {"name": "stranger", "events": [{"type": 7, "subtype": 10, "code": "stranger_user0"}]}
    ],
    "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 2, "id": 100001}]}]
})";

// child's Create runs its own code around its parent's, whose code runs grand's; user event 3 is
// Other 13; user event 0 comes from grand through base; child's user event 1 goes on to grand's,
// skipping base, which has none; event_perform_object runs stranger's event with child as self.
// User events 5 and 2147483647 exist nowhere, and alarms 12 and -1 are outside 0 to 11. Alarm 0,
// set to 3, reaches 0 in the third frame, after two Step events, and then reads 0.
const char* kExpected = "child.create\n"
                        "base.create\n"
                        "grand.create\n"
                        "base.create end\n"
                        "child.user3\n"
                        "grand.user0 by 2\n"
                        "child.user1\n"
                        "grand.user1\n"
                        "stranger.user0 by 2\n"
                        "alarm0=3 alarm1=-1 alarm12=-1 alarm-1=-1\n"
                        "child.create end\n"
                        "alarm0 fired after 2\n"
                        "alarm0 now 0\n"
                        "alarm1 by event_perform\n"
                        "\n";

} // namespace

TEST(EventCallsRun, EventCallsRunTheEventsTheyNameAndTheAlarmFiresThroughTheFrames)
{
    TempDir dir;
    dir.WriteFile("events.asm", GameCode());
    const std::vector<uint8_t> bytes = tools::BuildGameDataFromJson(kCallsGame, dir.Path());
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();
    const ProcessResult result = RunRunner({"-game", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find(std::string("\n") + kExpected), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
}
