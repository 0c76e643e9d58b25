// The real runner plays a game whose instance runs a timeline of the game data: the moments run in
// order with the moment as the current event; the last one makes a timeline of scripts from the
// script side and switches to it, and an error in one of its scripts names the timeline.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Prints its parts joined: a part starting with '@' is assembly that leaves a value, which is
// turned into a string; any other part is literal text.
std::string Print(const std::vector<std::string>& parts)
{
    std::string code;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part[0] == '@')
            code += part.substr(1) + "\n    call.i string, 1\n";
        else
            code += "    push.s \"" + part + "\"\n    conv.s.v\n";
        if (i > 0)
            code += "    add.v.v\n";
    }
    return code + "    call.i show_debug_message, 1\n    popz.v\n";
}

// timeline_moment_add_script(self.t, time, script)
std::string AddScript(int time, int script)
{
    return "    pushi.e " + std::to_string(script) + "\n    conv.i.v\n    pushi.e " + std::to_string(time) +
           "\n    conv.i.v\n    push.v self.t\n    call.i timeline_moment_add_script, 3\n    popz.v\n";
}

std::string OneArg(const std::string& builtin, const std::string& argument)
{
    return "@" + argument + "\n    call.i " + builtin + ", 1";
}

std::string GameCode()
{
    return ".code clock_create\n    pushi.e 0\n    pop.v.i self.timeline_index\n"
           "    pushi.e 1\n    pop.v.i self.timeline_running\n"
           ".code moment\n" +
           Print({"moment ", "@    push.v builtin.event_number", " of ", "@    push.v builtin.event_object"}) +
           ".code last\n" + Print({"moment ", "@    push.v builtin.event_number", " of ", "@    push.v builtin.event_object"}) +
           Print({"slot 1 ", OneArg("timeline_exists", "    pushi.e 1\n    conv.i.v"), " ",
                  OneArg("timeline_get_name", "    pushi.e 1\n    conv.i.v"), " walk ",
                  OneArg("asset_get_index", "    push.s \"walk\"\n    conv.s.v")}) +
           "    call.i timeline_add, 0\n    pop.v.v self.t\n" + AddScript(20, 0) + AddScript(10, 0) +
           AddScript(30, 0) + AddScript(30, 1) +
           Print({"size ", OneArg("timeline_size", "    push.v self.t"), " max ",
                  OneArg("timeline_max_moment", "    push.v self.t"), " name ",
                  OneArg("timeline_get_name", "    push.v self.t")}) +
           "    push.v self.t\n    pop.v.v self.timeline_index\n"
           "    pushi.e 10\n    pop.v.i self.timeline_position\n"
           "    pushi.e 10\n    pop.v.i self.timeline_speed\n"
           ".code on_time\n" +
           Print({"script ", "@    push.v builtin.event_number"}) + ".script on_time on_time\n"
           ".code fail\n    push.v self.missing\n    popz.v\n.script fail fail\n";
}

const char* kGame = R"({
    "header": {"room_order": [0]},
    "timelines": [{"name": "walk", "moments": [[0, "moment"], [2, "moment"], [5, "last"]]}, null],
    "objects": [{"name": "clock", "events": [{"type": 0, "subtype": 0, "code": "clock_create"}]}],
    "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

} // namespace

TEST(TimelineRun, MomentsRunInOrderAndScriptsMadeAtRunTimeRunAsMoments)
{
    TempDir dir;
    const ProcessResult result = RunBuiltGame(GameCode(), kGame, dir.Path().string());
    const std::string all = result.out + result.err;
    EXPECT_NE(result.exitCode, 0) << all;
    ExpectLinesInOrder(all, {"moment 0 of 0", "moment 2 of 0", "moment 5 of 0", "slot 1 0 <undefined> walk 0",
                             "size 3 max 30 name __newtimeline2", "script 10", "script 20"});
    EXPECT_NE(all.find("\nat time step30\nof time line __newtimeline2:\n"), std::string::npos)
        << all;
    EXPECT_EQ(all.find("script 30"), std::string::npos) << all;
}
