// The real runner plays a game whose instance copies itself: the copies hold its variables, motion
// and alarms under ids of their own, run Pre-Create and Create only when asked, print as structs,
// and keep all of it in a persistent room that the game leaves and comes back to.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Prints "<label><id> hp <hp> x <x> alarm <alarm[1]>", then self as a value.
const char* kPrintState = R"(
    push.s "unit "
    conv.s.v
    push.v self.id
    call.i string, 1
    add.v.v
    push.s " hp "
    conv.s.v
    add.v.v
    push.v self.hp
    call.i string, 1
    add.v.v
    push.s " x "
    conv.s.v
    add.v.v
    push.v self.x
    call.i string, 1
    add.v.v
    push.s " alarm "
    conv.s.v
    add.v.v
    pushi.e 1
    push.v self.alarm[]
    call.i string, 1
    add.v.v
    call.i show_debug_message, 1
    popz.v
    call.i @@This@@, 0
    call.i show_debug_message, 1
    popz.v
)";

// Prints "<text><id>".
std::string PrintWithId(const std::string& text)
{
    return "    push.s \"" + text + "\"\n    conv.s.v\n    push.v self.id\n    call.i string, 1\n    add.v.v\n"
           "    call.i show_debug_message, 1\n    popz.v\n";
}

std::string CopyGameCode()
{
    std::string code = R"(
.code init
    pushi.e 0
    pop.v.i global.n
    pushi.e 0
    pop.v.i global.done
.globalinit init

.code ctl_begin_step
    push.v global.n
    pushi.e 1
    add.i.v
    pop.v.v global.n
    push.v global.n
    pushi.e 2
    set.i.v ==
    bf not2
    pushi.e 1
    conv.i.v
    call.i room_goto, 1
    popz.v
not2:
    push.v global.n
    pushi.e 3
    set.i.v ==
    bf not3
    pushi.e 0
    conv.i.v
    call.i room_goto, 1
    popz.v
not3:
    push.v global.n
    pushi.e 5
    set.i.v ==
    bf not5
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
not5:

.code unit_step
    push.v global.done
    pushi.e 0
    set.i.v ==
    bf stepdone
    pushi.e 1
    pop.v.i global.done
    pushi.e 7
    pop.v.i self.hp
    pushi.e 40
    pop.v.i self.x
    pushi.e 5
    pushi.e 1
    pop.v.i self.alarm[]
    pushi.e 1
    conv.i.v
    call.i instance_copy, 1
    call.i string, 1
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i instance_copy, 1
    call.i string, 1
    call.i show_debug_message, 1
    popz.v
    pushi.e 8
    pop.v.i self.hp
stepdone:

.code unit_end_step
)";
    code += kPrintState;
    code += "\n.code unit_create\n" + PrintWithId("create ");
    code += "\n.code unit_precreate\n" + PrintWithId("precreate ");
    return code;
}

const char* kCopyGame = R"({
    "header": {"room_order": [0, 1], "game_speed": 1000, "last_instance_id": 100010},
    "objects": [
        {"name": "ctl", "persistent": true, "events": [
            {"type": 3, "subtype": 1, "code": "ctl_begin_step"}]},
        {"name": "unit", "events": [
            {"type": 14, "subtype": 0, "code": "unit_precreate"}, {"type": 0, "subtype": 0, "code": "unit_create"},
            {"type": 3, "subtype": 0, "code": "unit_step"}, {"type": 3, "subtype": 2, "code": "unit_end_step"}]}],
    "rooms": [
        {"name": "home", "persistent": true, "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 10, "y": 20, "object": 1, "id": 100002}]},
        {"name": "away"}]
})";

size_t Count(const std::string& text, const std::string& line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(InstanceCopyRun, CopiesKeepStateAndVariablesAcrossAPersistentRoomVisit)
{
    TempDir dir;
    tools::GameDataBuilder game;
    game.AddAssembly(CopyGameCode());
    tools::LoadGameDescription(game, kCopyGame);
    const std::filesystem::path path = dir.Path() / "game.win";
    game.WriteFile(path);
    const ProcessResult result = RunRunner({"-game", path.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The copy asked for its events runs Pre-Create then Create under its own id; the other runs
    // neither. Both hold the original's variable, position and alarm as they were when copied (the
    // original changes its variable afterwards), and print as structs.
    ExpectLinesInOrder(result.err, {"precreate ref 100002", "create ref 100002", "Entering main loop.",
                                    "precreate ref 100011", "create ref 100011",
                                    "100011", "100012",
                                    "unit ref 100002 hp 8 x 40 alarm 5", "{ hp : 8 }",
                                    "unit ref 100011 hp 7 x 40 alarm 5", "{ hp : 7 }",
                                    "unit ref 100012 hp 7 x 40 alarm 5", "{ hp : 7 }",
                                    // Back in the persistent room: the same three as they were.
                                    "unit ref 100002 hp 8 x 40 alarm 5", "{ hp : 8 }",
                                    "unit ref 100011 hp 7 x 40 alarm 5", "{ hp : 7 }",
                                    "unit ref 100012 hp 7 x 40 alarm 5", "{ hp : 7 }", "###game_end###0"});
    EXPECT_EQ(Count(result.err, "precreate ref"), 2u) << result.err;
    EXPECT_EQ(Count(result.err, "\ncreate ref"), 2u) << result.err;
    EXPECT_EQ(Count(result.err, "ref 100012\n"), 0u) << result.err;
}
