// Errors that a script catches give back everything the abandoned code held: the values under
// every call they leave, whatever raised them and wherever the try stands in its function, the
// with-records of the with-blocks they leave, and (once nothing refers to it) the error's value.
#include "Game_Fixture.h"

#include "Assembler.h"
#include "vm/Code_Entry.h"
#include "vm/Instance_Scope_Hooks.h"
#include "vm/With_List.h"

#include <string>
#include <vector>

namespace {

int32_t References(const char* name)
{
    RValue v = GameTest_Global(name);
    return RValue_Kind(&v) == VALUE_STRING && v.pRefString ? v.pRefString->m_refCount : -1;
}

// Puts the byte offset of each label into the push that names it: "push.i {name}" pushes the
// offset of "name:" in the same block, as the compiler writes a try's targets. The offsets are
// measured by assembling the text with an entry in place of each such label.
std::string WithTargets(const std::string& text)
{
    std::vector<std::string> names;
    for (size_t at = text.find("push.i {"); at != std::string::npos; at = text.find("push.i {", at + 1))
        names.push_back(text.substr(at + 8, text.find('}', at) - at - 8));
    std::string measured = text;
    for (const std::string& name : names) {
        measured.replace(measured.find("{" + name + "}"), name.size() + 2, "0");
        measured.replace(measured.find("\n" + name + ":"), name.size() + 2, "\n.entry " + name + "\n");
    }
    const tools::Program program = tools::Assemble(measured);
    std::string result = text;
    for (const std::string& name : names)
        for (const tools::CodeBlock& block : program.blocks)
            for (const tools::CodeEntryDef& entry : block.entries)
                if (entry.name == name)
                    result.replace(result.find("{" + name + "}"), name.size() + 2, std::to_string(entry.start));
    return result;
}

// What each level of the code leaves on its stack while it runs: the shared text global.s, a fresh
// text joined from it, global.s again as a stacked string, a 4-byte and an 8-byte number; and
// their pops.
const std::string kFreshText = " push.v global.s\n push.v global.s\n add.v.v\n";
const std::string kLevel = " push.v global.s\n" + kFreshText + " push.v global.s\n conv.v.s\n pushi.e 7\n push.d 1.5\n";
const std::string kPopLevel = " popz.d\n popz.i\n popz.s\n popz.v\n popz.v\n";

// A try around body, the catch block counting in global.caught; labels named after tag.
std::string Try(const std::string& tag, const std::string& body)
{
    return " push.i {catch_" + tag + "}\n conv.i.v\n pushi.e -1\n conv.i.v\n call.i @@try_hook@@, 2\n popz.v\n" + body +
           " call.i @@try_unhook@@, 0\n popz.v\n b done_" + tag + "\ncatch_" + tag +
           ":\n popz.v\n call.i @@finish_catch@@, 0\n popz.v\n"
           " push.v global.caught\n pushi.e 1\n add.i.v\n pop.v.v global.caught\ndone_" + tag + ":\n";
}

// Runs body count times in main, the count in a local.
std::string Loop(const std::string& body, int count = 1000)
{
    return " pushi.e 0\n pop.v.i local.i\nagain:\n" + body + " push.v local.i\n pushi.e 1\n add.i.v\n pop.v.v local.i\n"
           " push.v local.i\n push.i " + std::to_string(count) + "\n set.i.v <\n bt again\n";
}

struct Raise {
    const char* name;
    const char* code; // leaves one variable when it does not raise
};

const std::string kThrow = kFreshText + " call.i @@throw@@, 1\n";
const std::string kArrayGet = " pushi.e 5\n conv.i.v\n push.v global.arr\n call.i array_get, 2\n";
const std::string kSqrt = " push.d -1\n conv.d.v\n call.i sqrt, 1\n";
const std::string kTextPlusNumber = kFreshText + " push.d 1\n add.d.v\n";
const std::string kCallRaiser = " call.i raiser, 0\n";
// The shared text, which is no number, converted by the instruction itself: a reference the
// instruction kept would show in the text's count (a fresh text would not: a short joined text is
// one record shared by every join that makes it again while it lives).
const std::string kTextToReal = " push.v global.s\n conv.v.d\n conv.d.v\n";
const std::string kTextToInteger = " push.v global.s\n conv.v.i\n conv.i.v\n";
const std::string kTextToBool = " push.v global.s\n conv.v.b\n conv.b.v\n";
// The array sub-operations raising over the shared text, which they take; then a raise after each
// sub-operation that the path to it passed, chkindex's the control.
const std::string kElementOfText = " push.v global.s\n pushi.e 2\n break.e pushaf\n";
const std::string kRowOfText = " push.v global.s\n pushi.e 2\n break.e pushac\n";
const std::string kAfterElement = " push.v global.arr\n pushi.e 1\n break.e pushaf\n popz.v\n" + kTextPlusNumber;
const std::string kAfterStatics = " break.e isstaticok\n bt statics_set\n break.e setstatic\nstatics_set:\n" + kTextPlusNumber;
const std::string kAfterSavedOwner = " break.e savearef\n break.e restorearef\n" + kTextPlusNumber;
const std::string kAfterElementStore =
    " push.d 1.5\n conv.d.v\n pushi.e 0\n push.v global.grid[grow]\n pushi.e 1\n break.e popaf\n" + kTextPlusNumber;
const std::string kAfterIndexCheck = " pushi.e 1\n break.e chkindex\n popz.i\n" + kTextPlusNumber;

const Raise kRaises[] = {
    {"thrown value", kThrow.c_str()},
    {"full built-in", kArrayGet.c_str()},
    {"in-place built-in", kSqrt.c_str()},
    {"instruction", kTextPlusNumber.c_str()},
    {"raising script", kCallRaiser.c_str()},
    {"text to real", kTextToReal.c_str()},
    {"text to integer", kTextToInteger.c_str()},
    {"text to bool", kTextToBool.c_str()},
    {"element of text", kElementOfText.c_str()},
    {"row of text", kRowOfText.c_str()},
    {"after an element read", kAfterElement.c_str()},
    {"after the statics check", kAfterStatics.c_str()},
    {"after the array owner is saved", kAfterSavedOwner.c_str()},
    {"after an element store", kAfterElementStore.c_str()},
    {"after an index check", kAfterIndexCheck.c_str()},
};

// The raising script: a text plus a number, over values of its own.
const std::string kRaiser = ".code raiser\n" + kLevel + kTextPlusNumber + " popz.v\n" + kPopLevel +
                            " exit.i\n.script raiser raiser\n";

const std::string kInit = ".code init\n pushi.e 0\n conv.i.v\n pop.v.v global.caught\n"
                          " push.s \"ab\"\n push.s \"c\"\n add.s.s\n conv.s.v\n pop.v.v global.s\n"
                          " pushi.e 2\n conv.i.v\n call.i array_create, 1\n pop.v.v global.arr\n.globalinit init\n";

// The whole game for a shape and a raise: main runs last.
struct Shape {
    const char* name;
    std::string (*game)(const std::string& raise);
};

const Shape kShapes[] = {
    // The try and its catch block inside a loop.
    {"try in a loop",
     [](const std::string& raise) {
         return ".code main\n" + Loop(kLevel + Try("m", kLevel + raise + " popz.v\n" + kPopLevel) + kPopLevel);
     }},
    // The raise is a statement after a try/catch of its function; its caller's try catches it.
    {"statement after a try",
     [](const std::string& raise) {
         return ".code after\n" + Try("a", "") + kLevel + raise + " popz.v\n" + kPopLevel + " exit.i\n.script after after\n" +
                ".code main\n" + Loop(kLevel + Try("m", kLevel + " call.i after, 0\n popz.v\n" + kPopLevel) + kPopLevel);
     }},
    // A function that is only a try, called from a loop.
    {"straight line",
     [](const std::string& raise) {
         return ".code straight\n" + kLevel + Try("s", kLevel + raise + " popz.v\n" + kPopLevel) + kPopLevel +
                " exit.i\n.script straight straight\n.code main\n" + Loop(kLevel + " call.i straight, 0\n popz.v\n" + kPopLevel);
     }},
};

struct CaughtCase {
    const Shape* shape;
    const Raise* raise;
};

std::vector<CaughtCase> AllCases()
{
    std::vector<CaughtCase> cases;
    for (const Shape& shape : kShapes)
        for (const Raise& raise : kRaises)
            cases.push_back({&shape, &raise});
    return cases;
}

class CaughtErrorsGame : public GameTest {
protected:
    // Loads the game, runs its initialisation and then main, a script.
    void RunMain(const std::string& game)
    {
        Load(WithTargets(kInit + game + ".script main main\n"));
        Prepare();
        m_before = References("s");
        const int32_t id = Script_Find("main");
        ASSERT_GE(id, 100000);
        RValue scratch;
        RValue_SetUndefined(&scratch);
        try {
            Code_Execute(AsInstance(g_pGlobalObject), AsInstance(g_pGlobalObject), Script_Data(id - 100000)->m_pCode, &scratch);
        } catch (const ZqTQLException& e) {
            ADD_FAILURE() << e.what();
        }
        RValue_Free(&scratch);
        RValue_Free(&g_ThrownValue);
        RValue_SetUndefined(&g_ThrownValue);
    }

    // References of global.s before main ran.
    int32_t m_before = 0;
};

class CaughtErrorTest : public CaughtErrorsGame, public ::testing::WithParamInterface<CaughtCase> {};

// 1,000 caught errors leave the shared text with the references it had before: every level gave
// back what it had on its stack, no more and no less. The fresh texts go the same way (the
// sanitizer sees any that stays or goes twice).
TEST_P(CaughtErrorTest, EveryLevelGivesBackItsValues)
{
    const CaughtCase& c = GetParam();
    RunMain(kRaiser + c.shape->game(c.raise->code));
    EXPECT_EQ(Number("caught"), 1000.0);
    EXPECT_EQ(References("s"), m_before);
    EXPECT_EQ(StackString_LiveCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaughtErrorTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<CaughtCase>& info) {
                             return GameTest_CaseName(info.param.shape->name) + "_" + GameTest_CaseName(info.param.raise->name);
                         });

// Four objects stand in for the instances a with-block runs for.
std::vector<ZqObjectBase*> s_instances;

void GatherFour(int32_t, std::vector<ZqObjectBase*>& out)
{
    out = s_instances;
}

// A with-block over four instances keeps the rest of them in a list while it runs. 100,000 throws
// out of its body give every list back, so that the next with-block finds its list at once.
TEST_F(CaughtErrorsGame, AWithBlockAnErrorLeavesGivesItsInstanceListBack)
{
    s_instances.clear();
    for (int i = 0; i < 4; ++i) {
        RValue instance;
        RValue_NewStruct(&instance);
        s_instances.push_back(instance.pObj);
    }
    const auto saved = g_InstanceScopeHooks.gatherWith;
    g_InstanceScopeHooks.gatherWith = GatherFour;
    const int32_t lists = WithList_LiveCount();
    RunMain(".code main\n" + Loop(Try("w", " pushi.e 5\n pushenv wend\nwbody:\n" + kThrow + " popz.v\nwend:\n popenv wbody\n"), 100000));
    g_InstanceScopeHooks.gatherWith = saved;
    EXPECT_EQ(Number("caught"), 100000.0);
    EXPECT_EQ(WithList_LiveCount(), lists);
}

} // namespace
