// The load-time check of bytecode: code the interpreter could not run safely keeps the game from
// loading, with a message naming the code entry and the offset.
#include "support/Game_Data_Load.h"
#include "support/Run_Built_Game.h"
#include "support/Sample_Programs.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "core/Game_Data.h"

#include <gtest/gtest.h>

namespace {

struct BadCode
{
    const char* what;
    const char* assembly;
    const char* expected;
    // The assembler refuses some damage; those cases write a placeholder word and patch it.
    uint32_t placeholder = 0;
    uint32_t patch = 0;
};

const BadCode kBadCode[] = {
    {"branch past the block", ".code bad\n    pushi.e 1\n    .word 0xB6000010\n    exit.i\n",
     "code entry 0 (bad) at offset 4: branch to offset 68 lies outside the block of 12 bytes"},
    {"branch before the block", ".code bad\n    .word 0xB67FFFFE\n    exit.i\n", "at offset 0: branch to offset -8 lies outside"},
    {"branch into an operand", ".code bad\n    push.i 5\n    .word 0xB67FFFFF\n    exit.i\n",
     "at offset 8: branch to offset 4 lands inside an instruction"},
    {"operand past the end", ".code bad\n    exit.i\n    .word 0x12345678\n", "at offset 4: the operand of opcode 0xC0 runs past", 0x12345678,
     0xC0020000},
    {"string beyond the table", ".code bad\n    push.s #999\n    popz.s\n", "string 999 is beyond the string table"},
    {"call of no function", ".code bad\n    call.i #77777, 0\n    popz.v\n", "call of function id 77777, which names no function"},
    {"call of a missing script", ".code bad\n    call.i #100005, 0\n    popz.v\n", "call of function id 100005"},
    {"built-in variable beyond the registry", ".code bad\n    pushb.v builtin.#4000\n    popz.v\n",
     "built-in variable id 4000 names no built-in variable"},
    // What an instruction takes off the stack against what the code left there.
    {"string operator on a variable", ".code bad\n    push.s \"a\"\n    push.v self.x\n    add.s.v\n    popz.v\n    exit.i\n",
     "at offset 16: opcode 0x0C takes a string from the stack where the code leaves a variable"},
    {"number dropped as a variable", ".code bad\n    pushi.e 1\n    popz.v\n    exit.i\n",
     "at offset 4: opcode 0x9E takes a variable from the stack where the code leaves a 32-bit number"},
    {"numbers from both arms taken as a variable",
     ".code bad\n    pushi.e 1\n    bf other\n    pushi.e 2\n    b join\nother:\n    push.d 3.5\njoin:\n    pop.v.v self.x\n    exit.i\n",
     "takes a variable from the stack where the code leaves"},
    {"with record taken as a variable", ".code bad\n    pushi.e -1\n    pushenv end\n    popz.v\nend:\n    popenv end\n    exit.i\n",
     "at offset 8: opcode 0x9E takes a variable from the stack where the code leaves a with-block record"},
    {"variable stored as a string", ".code bad\n    push.v self.x\n    pop.v.s self.y\n    exit.i\n",
     "opcode 0x45 takes a string from the stack where the code leaves a variable"},
};

class CodeCheck : public testing::TestWithParam<BadCode>
{
};

TEST_P(CodeCheck, RefusesTheFile)
{
    tools::GameDataBuilder game;
    game.AddAssembly(GetParam().assembly);
    std::vector<uint8_t> image = game.Build();
    if (GetParam().placeholder != 0) {
        bool patched = false;
        for (size_t at = 0; at + 4 <= image.size() && !patched; at += 4)
            if (ReadU32LE(&image[at]) == GetParam().placeholder) {
                WriteU32LE(&image[at], GetParam().patch);
                patched = true;
            }
        ASSERT_TRUE(patched);
    }
    LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find(GetParam().expected), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("The game data is damaged: chunk CODE at offset "), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("\nWhile reading game file (not named): chunk CODE, record at file offset "), std::string::npos)
        << outcome.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeCheck, testing::ValuesIn(kBadCode), [](const auto& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// The runner refuses such a file as it refuses any damaged game file: exit code 1 and a report
// that names the file it was given, the chunk and the entry's record.
TEST(CodeCheckRun, ARefusedFileIsNamedInTheReport)
{
    TempDir dir;
    const ProcessResult result = RunBuiltGame(kBadCode[0].assembly, R"({"header": {"room_order": [0]}, "rooms": [{"name": "r"}]})",
                                              dir.Path().string());
    const std::string all = result.out + result.err;
    EXPECT_EQ(result.exitCode, 1) << all;
    EXPECT_NE(all.find(kBadCode[0].expected), std::string::npos) << all;
    EXPECT_NE(all.find("While reading game file " + (dir / "game.win").string() + ": chunk CODE, record at file offset "),
              std::string::npos)
        << all;
}

TEST(CodeCheckAccepts, BranchesToInstructionsAndToTheEndAndEarlyExitPopEnv)
{
    tools::GameDataBuilder game;
    game.AddAssembly(kLoopsProgram);
    std::vector<uint8_t> image = game.Build();
    LoadOutcome outcome = LoadImage(image);
    EXPECT_TRUE(outcome.loaded) << outcome.error;
}

// A with-block whose pushenv branches to itself: its walk comes back to the pushenv with a model
// the merge can no longer change, and once went on walking it for ever. The entry is never run;
// the game loads and ends.
TEST(CodeCheckSettles, AWithBlockWhosePushEnvBranchesToItself)
{
    const std::string code = ".code stray\n    pushi.e -4\nself:\n    pushenv self\n    popenv self\n    exit.i\n"
                             ".code create\n" + CallDrop("show_debug_message", {"s:loaded"}) + CallDrop("game_end", {});
    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("loaded\n"), std::string::npos) << result.out << result.err;
}

} // namespace
