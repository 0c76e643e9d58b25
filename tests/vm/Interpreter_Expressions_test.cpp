/*
 * Feeds short assembly snippets to the interpreter and checks the value or error text that comes
 * out. Table rows become one parameterised test, which appends a store to global.r and has
 * ExpectSameOnEveryPath compare the outcome with the expected text. The stand-alone tests load a
 * whole program with Load, run its .globalinit entry with Prepare and then read globals back, so a
 * global is read after Prepare. The last one also replaces the loaded image in place and repeats
 * the setup by hand.
 */
#include "Path_Runs.h"

namespace {

struct ExpressionCase {
    const char* name;
    // The value must end up as a variable because the test appends pop.v.v, hence the closing conv
    // to v in most rows.
    const char* code;     // leaves one value of any type; "conv" lines make it a variable
    const char* expected; // the text of global.r, or "error: <message>"
};

const ExpressionCase kExpressionCases[] = {
    {"int32 overflow wraps", "push.i 2147483647\n push.i 1\n add.i.i\n conv.i.v", "-2147483648"},
    {"count times text repeats it", "pushi.e 3\n push.s \"ab\"\n mul.s.i\n conv.s.v", "ababab"},
    {"text times count fails", "push.s \"ab\"\n pushi.e 3\n mul.i.s\n conv.s.v", "error: DoMul :: Execution Error"},
    {"number plus text truncates the text", "push.d 1.5\n push.s \"2.7\"\n add.s.d\n conv.d.v", "3.50"},
    {"texts join", "push.s \"a\"\n push.s \"b\"\n add.s.s\n conv.s.v", "ab"},
    {"text plus number fails", "push.s \"a\"\n push.d 1\n add.d.s\n conv.s.v", "error: DoAdd :: Execution Error"},
    {"0.1 + 0.2 == 0.3 within epsilon", "push.d 0.1\n push.d 0.2\n add.d.d\n push.d 0.3\n set.d.d ==\n conv.b.d\n conv.d.v",
     "1"},
    {"1 < 1.000001 is false within epsilon", "push.d 1\n push.d 1.000001\n set.d.d <\n conv.b.d\n conv.d.v", "0"},
    {"logical shift right of a negative double",
     "push.d -8\n push.d 1\n shr.d.d unsigned\n push.d 9223372036854775808\n set.d.d ==\n conv.b.d\n conv.d.v", "1"},
    {"arithmetic shift right of int32", "push.i -8\n push.i 1\n shr.i.i\n conv.i.v", "-4"},
    {"double to text", "push.d 3.14159265\n conv.d.s\n conv.s.v", "3.14159"},
    {"big double to text", "push.d 1e21\n conv.d.s\n conv.s.v", "1e+21"},
    {"int32 division truncates", "push.i 7\n push.i 2\n div.i.i\n conv.i.v", "3"},
    {"int32 division by zero", "push.i 7\n push.i 0\n div.i.i\n conv.i.v", "error: DoDiv :: Divide by zero"},
    {"double division by zero is infinite", "push.d 1\n push.d 0\n div.d.d\n push.d 1e308\n set.d.d >\n conv.b.d\n conv.d.v",
     "1"},
    {"rem truncates toward zero", "push.d 7.9\n push.d 2\n rem.d.d\n conv.d.v", "3"},
    {"rem by a fraction below one", "push.d 5\n push.d 0.5\n rem.d.d\n conv.d.v", "error: DoRem :: Divide by zero"},
    {"mod keeps the dividend's sign", "push.d -7\n push.d 3\n mod.d.d\n conv.d.v", "-1"},
    {"mod by a tiny double", "push.d 1\n push.d 1e-11\n mod.d.d\n conv.d.v", "error: DoMod :: Divide by zero"},
    {"mod inside int32", "push.d -2147483647\n push.d 10\n mod.d.d\n conv.d.v", "-7"},
    {"mod of reals past int32", "push.d 3000000000\n push.d 7\n mod.d.d\n conv.d.v", "4"},
    {"mod of a real beyond int64", "push.d 1e30\n push.d 7\n mod.d.d\n conv.d.v", "5"},
    {"text minus number parses the text", "push.s \"5\"\n push.i 2\n sub.i.s\n conv.d.v", "3"},
    {"and of int32", "push.i 12\n push.i 10\n and.i.i\n conv.i.v", "8"},
    {"or of doubles truncates", "push.d 12.7\n push.d 1.2\n or.d.d\n conv.d.v", "13"},
    {"shl counts modulo 32", "push.i 1\n push.i 33\n shl.i.i\n conv.i.v", "2"},
    {"not of int32", "push.i 0\n not.i\n conv.i.v", "-1"},
    {"neg of a double", "push.d 2.5\n neg.d\n conv.d.v", "-2.50"},
    {"texts compare by bytes", "push.s \"B\"\n push.s \"a\"\n set.s.s <\n conv.b.d\n conv.d.v", "1"},
    {"number equals numeric text", "pushi.e 5\n push.s \"5\"\n set.s.i ==\n conv.b.d\n conv.d.v", "1"},
    {"0.6 to bool", "push.d 0.6\n conv.d.b\n conv.b.d\n conv.d.v", "1"},
    {"0.5 to bool", "push.d 0.5\n conv.d.b\n conv.b.d\n conv.d.v", "0"},
    {"int32 to variable is a number", "pushi.e 7\n conv.i.v", "7"},
    {"in finds a member",
     "push.s \"x\"\n conv.s.v\n pushi.e 1\n conv.i.v\n push.s \"x\"\n conv.s.v\n call.i @@NewObject@@, 2\n"
     " set.v.v in\n conv.b.d\n conv.d.v",
     "1"},
    {"in needs an object", "push.s \"x\"\n conv.s.v\n pushi.e 5\n conv.i.v\n set.v.v in\n conv.b.d\n conv.d.v",
     "error: right-hand side of in operator must be an object"},
    {"loose equality converts", "push.s \"1\"\n conv.s.v\n pushi.e 1\n conv.i.v\n set.v.v s==\n conv.b.d\n conv.d.v", "1"},
    {"identity does not convert", "push.s \"1\"\n conv.s.v\n pushi.e 1\n conv.i.v\n set.v.v ===\n conv.b.d\n conv.d.v",
     "0"},
    {"strict add joins texts", "push.s \"1\"\n conv.s.v\n pushi.e 2\n conv.i.v\n add.v.v mode=1", "12"},
    {"strict mod by zero", "pushi.e 5\n conv.i.v\n pushi.e 0\n conv.i.v\n mod.v.v mode=1\n call.i @@typeof@@, 1", "number"},
};

class ExpressionTest : public PathTest, public ::testing::WithParamInterface<ExpressionCase> {};

} // namespace

TEST_P(ExpressionTest, GivesItsValue)
{
    const ExpressionCase& c = GetParam();
    // The newline ends the snippet's last instruction, as rows don't close with one.
    ExpectSameOnEveryPath(std::string(c.code) + "\n pop.v.v global.r", c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpressionTest, ::testing::ValuesIn(kExpressionCases),
                         [](const ::testing::TestParamInfo<ExpressionCase>& info) {
                             // gtest accepts only letters, digits and underscores in a case name
                             // and wants each one unique, so rows need names that still differ
                             // once converted.
                             return GameTest_CaseName(info.param.name);
                         });

TEST_F(GameTest, TwoDimensionalArrayWrite)
{
    // The value 5 lies deepest. Index 1 picks the row, which [grow] makes available for writing,
    // and popaf stores at index 2 of it. The read takes the same two indices, so r is grid[1][2].
    Load(R"(
.code main
    pushi.e 5
    conv.i.v
    pushi.e 1
    push.v global.grid[grow]
    pushi.e 2
    break.e popaf
    pushi.e 1
    push.v global.grid[]
    pushi.e 2
    break.e pushaf
    pop.v.v global.r
.globalinit main
)");
    Prepare();
    RValue v = Global("r");
    EXPECT_EQ(VM_ValueText(&v), "5");
}

TEST_F(GameTest, DivisionByZeroIsCaughtByScriptTryCatch)
{
    // 0x50 is the byte offset of catch within main: six 8-byte instructions (push.i, call, pop)
    // and eight 4-byte ones come before it, 48 + 32 = 80. Adding or removing an instruction above
    // the label means changing this number too.
    Load(R"(
.code main
    push.i 0x50 ; the catch block
    conv.i.v
    pushi.e -1
    conv.i.v
    call.i @@try_hook@@, 2
    popz.v
    push.i 7
    push.i 0
    div.i.i
    conv.i.v
    pop.v.v global.r
    call.i @@try_unhook@@, 0
    popz.v
    b done
catch:
    pop.v.v global.caught
    call.i @@finish_catch@@, 0
    popz.v
done:
    pushi.e 1
    conv.i.v
    pop.v.v global.after
.globalinit main
)");
    Prepare();
    RValue caught = Global("caught");
    // Stops the test here on any other kind, since the next line follows pObj.
    ASSERT_EQ(RValue_Kind(&caught), VALUE_OBJECT);
    const RValue* message = caught.pObj->FindVarByName("message");
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(RValue_GetString(message), "DoDiv :: Divide by zero");
    EXPECT_EQ(Number("after"), 1.0);
    RValue r = Global("r");
    // The division raised before its result could be stored, so r was not set.
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNSET);
}

// A constant text is the text of the game data loaded now, also when a later image holds other
// text at the same index and lies at the same address as the one before.
TEST_F(GameTest, AConstantTextFollowsTheGameDataLoadedInTheSameBlock)
{
    // Both texts passed in have two characters, which keeps the two images the same size.
    const auto source = [](const char* text) {
        return std::string(".code main\n push.s \"") + text + "\"\n conv.s.v\n pop.v.v global.r\n.globalinit main\n";
    };
    Load(source("ab"));
    Prepare();
    EXPECT_EQ(Text("r"), "ab");

    tools::GameDataBuilder next;
    next.AddAssembly(source("xy"));
    const std::vector<uint8_t> image = next.Build();
    ASSERT_EQ(image.size(), m_image.size());
    // Copying into the existing buffer keeps its address; assigning a new vector could move it and
    // the test would lose its point.
    std::copy(image.begin(), image.end(), m_image.begin());
    // What the first game registered is cleared and the built-ins are set up again before the new
    // chunks are read.
    Script_Free();
    Function_Clear();
    InitBuiltinVariables();
    GlobalVarFlags_Init();
    ASSERT_TRUE(LoadChunkHeaders(m_image.data(), m_image.size()));
    ASSERT_TRUE(ProcessChunks(m_image.data(), m_image.size()));
    Prepare();
    EXPECT_EQ(Text("r"), "xy");
}
