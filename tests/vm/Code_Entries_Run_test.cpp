// The real runner plays games written in the compiler's layout: an event or script with no code is
// a code entry of 0 bytes at the address of the entry after it. The empty entry does nothing, the
// other runs its own code, whichever of the two runs first; an event's locals lie far above its
// entry's count of locals.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kObjectGame = R"({
    "header": {"room_order": [0], "game_speed": 1000},
    "objects": [{"name": "o", "events": [%EVENTS%]}],
    "rooms": [{"name": "r", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

std::string WithEvents(const std::string& events)
{
    std::string json = kObjectGame;
    json.replace(json.find("%EVENTS%"), 8, events);
    return json;
}

// Twenty instance variables named first: the Step event's locals get ids far above its count.
std::string InstanceVariables()
{
    std::string code;
    for (int i = 0; i < 20; ++i)
        code += "    pushi.e " + std::to_string(i) + "\n    pop.v.i self.p" + std::to_string(i) + "\n";
    return code;
}

} // namespace

TEST(CodeEntriesRun, AnEmptyEntryBeforeTheEntryAtItsAddressRunsNothingAndTheOtherRunsItsCode)
{
    // The empty global-initialisation code shares the script's address and runs first; the empty
    // Create event shares the Step event's.
    const std::string code = R"(
.code empty_init
.code body
    push.s "body"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
.script s body
.code empty_create
.code step
)" + InstanceVariables() + R"(
    pushi.e 3
    pop.v.i local.move
    pushl.v local.move
    pushi.e 4
    mul.i.v
    pop.v.v local.move
    pushl.v local.move
    call.i show_debug_message, 1
    popz.v
    call.i s, 0
    popz.v
    call.i game_end, 0
    popz.v
.globalinit empty_init
)";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(
        code, WithEvents(R"({"type": 0, "subtype": 0, "code": "empty_create"}, {"type": 3, "subtype": 0, "code": "step"})"),
        dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
    ExpectLinesInOrder(result.err, {"12", "body"});
}

TEST(CodeEntriesRun, AnEmptyEntryRunAfterTheEntryAtItsAddressRunsNothing)
{
    const std::string code = R"(
.code empty_step
.code create
    push.s "create"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
.code end_step
    push.s "end"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    call.i game_end, 0
    popz.v
)";
    TempDir dir;
    const ProcessResult result =
        RunBuiltGame(code,
                     WithEvents(R"({"type": 0, "subtype": 0, "code": "create"}, {"type": 3, "subtype": 0, "code": "empty_step"},)"
                                R"( {"type": 3, "subtype": 2, "code": "end_step"})"),
                     dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectLinesInOrder(result.err, {"create", "end"});
    EXPECT_EQ(result.err.find("create"), result.err.rfind("create")) << "the empty Step event ran the Create code:\n"
                                                                     << result.err;
}
