// The real runner writes values nested past the writers' depth limit: json_stringify and string()
// of arrays, and json_encode of ds maps, raise an error the game catches instead of ending the
// process, and the value one level shallower is written whole.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "Assembler.h"
#include "GameDataJson.h"
#include "vm/Value_Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The code of one block, with try/catch written as the compiler writes it: the catch block's
// offset in the block is pushed for @@try_hook@@; the catch block takes the caught value from the
// stack and unhooks the try record.
class BlockCode
{
public:
    explicit BlockCode(std::string name) : m_text(".code " + name + "\n") {}

    void Add(const std::string& code) { m_text += code; }

    // The body in a try block whose catch block shows the caught error's message.
    void TryShowingError(const std::string& body)
    {
        const std::string done = "done" + std::to_string(m_tries++);
        auto head = [&](size_t catchAt) {
            return "    push.i " + std::to_string(catchAt) +
                   "\n    conv.i.v\n    pushi.e -1\n    conv.i.v\n    call.i @@try_hook@@, 2\n    popz.v\n" + body +
                   "    call.i @@try_unhook@@, 0\n    popz.v\n    b " + done + "\n";
        };
        // The push has one operand word whatever the offset, so a stand-in gives the size.
        const size_t catchAt = tools::Assemble(m_text + head(0) + done + ":\n").blocks.at(0).bytes.size();
        m_text += head(catchAt) + "    pop.v.v global.caught\n    call.i @@try_unhook@@, 0\n    popz.v\n" +
                  CallShow("variable_struct_get", {"g:caught", "s:message"}) +
                  "    call.i @@finish_catch@@, 0\n    popz.v\n" + done + ":\n";
    }

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    int m_tries = 0;
};

// Runs the body count times, counting in global.i.
std::string Repeat(int count, const std::string& label, const std::string& body)
{
    return "    pushi.e 0\n    conv.i.v\n    pop.v.v global.i\n" + label + ":\n    push.v global.i\n    push.i " +
           std::to_string(count) + "\n    set.i.v <\n    bf " + label + "_end\n" + body +
           "    push.v global.i\n    pushi.e 1\n    add.i.v\n    pop.v.v global.i\n    b " + label + "\n" + label +
           "_end:\n";
}

// Shows the length of a built-in's text of the global.
std::string ShowLength(const std::string& name, const std::string& global)
{
    return CallWith(name, {"g:" + global}) + "    call.i string_length, 1\n    call.i show_debug_message, 1\n    popz.v\n";
}

} // namespace

TEST(JsonDeepWriteRun, WritersRaiseACatchableErrorPastTheDepthLimitAndWriteTheLevelBelow)
{
    const int limit = kTextNestingLimit;
    BlockCode code("game_start");
    // global.below: an array nested limit deep, 0 innermost; global.a: one level more.
    code.Add("    pushi.e 0\n    conv.i.v\n    pop.v.v global.a\n" +
             Repeat(limit, "wrap", "    push.v global.a\n    call.i @@NewTQLArray@@, 1\n    pop.v.v global.a\n") +
             "    push.v global.a\n    pop.v.v global.below\n"
             "    push.v global.a\n    call.i @@NewTQLArray@@, 1\n    pop.v.v global.a\n");
    code.TryShowingError(CallShow("json_stringify", {"g:a"}));
    code.Add(ShowLength("json_stringify", "below"));
    code.TryShowingError(CallShow("string", {"g:a"}));
    code.Add(ShowLength("string", "below"));
    // The same with ds maps, each the "m" member of the next: limit maps in global.below.
    code.Add(CallKeep("ds_map_create", {}, "m") +
             Repeat(limit - 1, "nest",
                    CallKeep("ds_map_create", {}, "n") + CallDrop("ds_map_add_map", {"g:n", "s:m", "g:m"}) +
                        "    push.v global.n\n    pop.v.v global.m\n") +
             "    push.v global.m\n    pop.v.v global.below\n" + CallKeep("ds_map_create", {}, "n") +
             CallDrop("ds_map_add_map", {"g:n", "s:m", "g:m"}));
    code.TryShowingError(CallShow("json_encode", {"g:n"}));
    code.Add(ShowLength("json_encode", "below") + CallShow("string", {"s:end"}) + CallDrop("game_end", {}));

    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "c", "events": [{"type": 7, "subtype": 2, "code": "game_start"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    tools::GameDataBuilder builder;
    builder.AddAssembly(code.Text());
    tools::LoadGameDescription(builder, json, {});
    const std::vector<uint8_t> bytes = builder.Build();
    TempDir dir;
    const std::string game = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();
    const ProcessResult run = RunRunner({"-game", game}, dir.Path().string());

    const std::string error = "Value nested deeper than " + std::to_string(limit) + " levels cannot be written as text";
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Each array level writes "[ " and " ]" around the one below; each map level "{ \"m\": " and " }".
    ExpectLinesInOrder(run.err, {error, std::to_string(4 * limit + 3), error, std::to_string(4 * limit + 1), error,
                                 std::to_string(9 * (limit - 1) + 3), "end"});
}
