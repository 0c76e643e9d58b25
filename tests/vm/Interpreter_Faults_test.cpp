// Faults of the interpreter that only show in one way or another: references a failed
// instruction leaves behind, errors reported against the wrong variable, operand bits a fast
// path ignores, and built-ins called with fewer arguments than they read.
#include "Game_Fixture.h"

#include "vm/Code_Entry.h"
#include "vm/RefDynamicArrayOfRValue.h"

namespace {

// global.s is a string made at run time, so the global alone holds it: a join too long for joins
// to share its record with equal texts (as earlier cases' equal texts would be).
const char* const kMakeString = R"(
.code main
    push.s "a text joined at run time, too long to be shared "
    push.s "c"
    add.s.s
    conv.s.v
    pop.v.v global.s
)";

// References to the text or array of a global.
int32_t ValueReferences(const char* name)
{
    RValue v = GameTest_Global(name);
    if (RValue_Kind(&v) == VALUE_ARRAY && v.pArray)
        return v.pArray->m_refCount;
    return RValue_Kind(&v) == VALUE_STRING && v.pRefString ? v.pRefString->m_refCount : -1;
}

// The error of global.s read where a number belongs.
const char* const kNoNumber = "unable to convert string \"a text joined at run time, too long to be shared c\" to integer";

struct FailedStepCase {
    const char* name;
    const char* code;  // uses global.s and fails (or throws) with it on the stack
    const char* error; // the error that ends the run, "" when the code catches it
    const char* then;  // what compiled code does next with what the step leaves
};

const FailedStepCase kFailedSteps[] = {
    {"in with no object", "push.v global.s\n pushi.e 5\n conv.i.v\n set.v.v in", "right-hand side of in operator must be an object",
     "bf no\nno:"},
    {"text plus a number", "push.v global.s\n push.d 1\n add.d.v", "DoAdd :: Execution Error", "pop.v.v global.r"},
    {"neg of text", "push.v global.s\n neg.v", "DoNeg :1: Malformed variable", "pop.v.v global.r"},
    {"not of text", "push.v global.s\n not.v", "DoNot :: Malformed variable", "pop.v.v global.r"},
    {"text to a number", "push.v global.s\n conv.v.d",
     "unable to convert string \"a text joined at run time, too long to be shared c\" to float", "popz.d"},
    // A text where an instance, a function or an array belongs: each instruction has taken it
    // before it raises.
    {"member of text", "push.v global.s\n pushi.e -9\n push.v popped.x", kNoNumber, "pop.v.v global.r"},
    {"with text", "push.v global.s\n pushi.e -9\n pushenv wend\nwbody:\n pushi.e 1\n popz.i\nwend:\n popenv wbody",
     kNoNumber, ""},
    {"callv of text", "push.v global.s\n push.v global.s\n push.v global.s\n callv.v 1", "Invalid callv target #2", "popz.v"},
    {"callv of no function", "push.v global.s\n push.v global.s\n push.d 99999\n conv.d.v\n callv.v 1",
     "attempting to call invalid function with script index 99999", "popz.v"},
    {"element of text", "push.v global.s\n pushi.e 2\n break.e pushaf", "trying to index a variable which is not an array",
     "popz.v"},
    {"row of text", "push.v global.s\n pushi.e 2\n break.e pushac", "variable is not an array", "popz.v"},
    {"row of text stored into", "push.d 1\n conv.d.v\n push.v global.s\n pushi.e 2\n break.e pushac", "variable is not an array",
     "pushi.e 0\n break.e popaf"},
    // Only an array reaches the index check: global.s becomes one that holds the text.
    {"row at a negative index",
     "push.v global.s\n pushi.e 1\n conv.i.v\n call.i array_create, 2\n pop.v.v global.s\n push.v global.s\n pushi.e -1\n"
     " break.e pushac",
     "Variable Index [-1] out of range [1]", "popz.v"},
    {"a built-in that raises", "push.v global.s\n call.i $FAIL, 1", "a text joined at run time, too long to be shared c", "popz.v"},
    {"a thrown argument caught by the script",
     "push.i 0x64 ; the catch block\n conv.i.v\n pushi.e -1\n conv.i.v\n call.i @@try_hook@@, 2\n popz.v\n"
     " push.v global.s\n call.i @@throw@@, 1\n popz.v\n call.i @@try_unhook@@, 0\n popz.v\n b done\n"
     " popz.v\n call.i @@finish_catch@@, 0\n popz.v\n pushi.e 1\n conv.i.v\n pop.v.v global.caught\ndone:",
     "", ""},
};

class FailedStepTest : public GameTest, public ::testing::WithParamInterface<FailedStepCase> {
protected:
    void LoadCase() { Load(std::string(kMakeString) + " " + GetParam().code + "\n " + GetParam().then + "\n.globalinit main\n"); }

    // The text made at run time has no holder but global.s, and the stack no text of its own.
    void ExpectTheTextHeldByTheGlobalAlone()
    {
        // The last thrown value is kept until the next throw: it is not what this test looks for.
        RValue_Free(&g_ThrownValue);
        RValue_SetUndefined(&g_ThrownValue);
        EXPECT_EQ(ValueReferences("s"), 1);
        EXPECT_EQ(StackString_LiveCount(), 0);
    }
};

} // namespace

// An instruction that fails leaves its operands on the stack; whatever way the run goes on (a
// script catch or the end of the run), their references are given back.
TEST_P(FailedStepTest, ReleasesWhatItLeftOnTheStack)
{
    const FailedStepCase& c = GetParam();
    LoadCase();
    EXPECT_EQ(ErrorOfPrepare(), c.error);
    if (!*c.error) {
        EXPECT_EQ(Number("caught"), 1.0);
    }
    ExpectTheTextHeldByTheGlobalAlone();
}

// While errors are held back (a watch or a breakpoint's condition) the failed instruction returns
// and the code goes on: what comes next never lets go of an operand the failed step gave back.
TEST_P(FailedStepTest, WithErrorsHeldBackGoesOnWithoutReleasingTwice)
{
    const FailedStepCase& c = GetParam();
    LoadCase();
    g_SuppressErrors = true;
    g_ErrorWhileSuppressed = false;
    const std::string error = ErrorOfPrepare();
    g_SuppressErrors = false;
    EXPECT_EQ(error, "");
    EXPECT_EQ(g_ErrorWhileSuppressed, *c.error != 0);
    g_ErrorWhileSuppressed = false;
    ExpectTheTextHeldByTheGlobalAlone();
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedStepTest, ::testing::ValuesIn(kFailedSteps),
                         [](const ::testing::TestParamInfo<FailedStepCase>& info) {
                             return GameTest_CaseName(info.param.name);
                         });

// global.s made by its own entry, so that main's stack is followed from its start; as kMakeString's,
// too long for joins to share its record with equal texts.
const char* const kMakeStringEntry = R"(
.code make
    push.s "a text joined at run time, too long to be shared "
    push.s "c"
    add.s.s
    conv.s.v
    pop.v.v global.s
.globalinit make
)";

// The end of a try whose body has left its values: catch block at the given offset, which sets
// global.caught.
#define TRY_END " call.i @@try_unhook@@, 0\n popz.v\n b done\n" \
    " popz.v\n call.i @@finish_catch@@, 0\n popz.v\n pushi.e 1\n conv.i.v\n pop.v.v global.caught\ndone:\n"
#define TRY_AT(offset) "push.i " offset "\n conv.i.v\n pushi.e -1\n conv.i.v\n call.i @@try_hook@@, 2\n popz.v\n"

struct UnwoundCase {
    const char* name;
    const char* code;      // main, then any other entries; caught inside a try
    int32_t references;    // of global.s's text afterwards
};

const UnwoundCase kUnwound[] = {
    // Values of every width lie under the thrown argument, the second text 4 bytes off the first.
    {"texts and a number under a throw",
     TRY_AT("0x64") " push.v global.s\n pushi.e 7\n push.v global.s\n push.v global.s\n call.i @@throw@@, 1\n"
     " popz.v\n popz.v\n popz.i\n popz.v\n" TRY_END,
     1},
    {"a text under a built-in that raises",
     TRY_AT("0x50") " push.v global.s\n push.v global.s\n call.i $FAIL, 1\n popz.v\n popz.v\n" TRY_END, 1},
    // The called script's text and its caller's both go.
    {"texts under a script call that throws",
     TRY_AT("0x48") " push.v global.s\n call.i thrower, 0\n popz.v\n popz.v\n" TRY_END
     ".code thrower\n push.v global.s\n push.v global.s\n call.i @@throw@@, 1\n popz.v\n popz.v\n exit.i\n"
     ".script thrower thrower\n",
     1},
    // What the code had before the try stays for the catch block, which keeps it.
    {"a text pushed before the try",
     "push.v global.s\n " TRY_AT("0x58") " push.v global.s\n push.v global.s\n call.i @@throw@@, 1\n"
     " popz.v\n popz.v\n" TRY_END " pop.v.v global.kept\n",
     2},
};

#undef TRY_END
#undef TRY_AT

class UnwoundTest : public GameTest, public ::testing::WithParamInterface<UnwoundCase> {};

// An error that a catch block takes over from drops the values the abandoned code had on its
// stack, in the call that catches and in every call it leaves.
TEST_P(UnwoundTest, DropsWhatTheAbandonedCodeHadOnItsStack)
{
    const UnwoundCase& c = GetParam();
    const std::string code = c.code;
    const size_t others = code.find(".code ");
    Load(std::string(kMakeStringEntry) + ".code main\n " + code.substr(0, others) + ".globalinit main\n" +
         (others == std::string::npos ? "" : code.substr(others)));
    EXPECT_EQ(ErrorOfPrepare(), "");
    EXPECT_EQ(Number("caught"), 1.0);
    RValue_Free(&g_ThrownValue);
    RValue_SetUndefined(&g_ThrownValue);
    EXPECT_EQ(ValueReferences("s"), c.references);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwoundTest, ::testing::ValuesIn(kUnwound),
                         [](const ::testing::TestParamInfo<UnwoundCase>& info) {
                             return GameTest_CaseName(info.param.name);
                         });

// A negative index stored into a local's array is reported by that store, as every other store
// reports it, and not by whichever store comes next.
TEST_F(GameTest, ANegativeIndexIntoALocalFailsAtThatStore)
{
    Load(R"(
.code main
    call.i @@NewTQLArray@@, 0
    pop.v.v local.items
    pushi.e 6
    conv.i.v
    pushi.e -1
    pop.v.v local.items[]
    pushi.e 1
    conv.i.v
    pop.v.v global.after
.globalinit main
)");
    const std::string error = ErrorOfPrepare();
    EXPECT_NE(error.find("Variable Index [-1]"), std::string::npos) << error;
    EXPECT_NE(error.find("-7.items("), std::string::npos) << error;
    RValue after = Global("after");
    EXPECT_EQ(RValue_Kind(&after), VALUE_UNSET);
}

// Scope 99993 is an instance id (stored as -7 with bit 30) and scope 99985 one as well (stored
// as -15 with bit 30), not the local and argument scopes: a push of either fails as a push from
// any other missing instance does, and never gives the local or the argument of that name.
TEST_F(GameTest, AnInstanceIdScopeIsNotTheLocalOrArgumentScope)
{
    const struct {
        const char* scope;
        const char* name;
    } pushes[] = {{"99993", "a"}, {"99985", "argument0"}, {"99994", "a"}};
    for (const auto& [scope, name] : pushes) {
        Load(std::string(R"(
.code main args=1
    pushi.e 5
    conv.i.v
    pop.v.v local.a
    push.v )") + scope + "." + name + R"(
    pop.v.v global.r
.globalinit main
)");
        EXPECT_EQ(ErrorOfPrepare(), std::string("Unable to find any instance for object index '") + scope +
                                        "' name '<undefined>'");
        Script_Free();
    }
}

// The fast store into a local serves only a plain local: a store to instance id 99993 or to a
// scope taken from the stack goes where the general way sends it.
TEST_F(GameTest, AStoreToAnotherScopeIsNotTheLocalStore)
{
    Load(R"(
.code main
    pushi.e 5
    conv.i.v
    pop.v.v 99993.a
.globalinit main
)");
    EXPECT_EQ(ErrorOfPrepare(), "Unable to find any instance for object index '99993' name '(null)'");
    Script_Free();
    Load(R"(
.code main
    pushi.e 5
    conv.i.v
    pushi.e -5
    pop.v.v popped(-7).b
.globalinit main
)");
    Prepare();
    EXPECT_EQ(Number("b"), 5.0);
}

// A built-in called with fewer arguments than it was registered with reads undefined for the
// missing ones, never the stack beneath its arguments; it is still told how many it was given.
TEST_F(GameTest, ABuiltinGivenTooFewArgumentsReadsUndefinedForTheRest)
{
    Load(R"(
.code main
    pushi.e 3
    conv.i.v
    push.s "ab"
    conv.s.v
    call.i string_repeat, 1
    pop.v.v global.r
    popz.v
.globalinit main
)");
    EXPECT_EQ(ErrorOfPrepare(), "string_repeat argument 2 incorrect type (undefined) expecting a Number (ZqGI32)");
    RValue r = Global("r");
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNSET);
}

// Code run from native code while a script runs (an event started by the script) sees that
// script's arguments.
TEST_F(GameTest, CodeRunFromNativeCodeSeesTheRunningCodesArguments)
{
    Load(R"(
.code main
    exit.i
.code event
    push.v args.argument1
    pop.v.v global.seen
    push.v builtin.argument_count
    pop.v.v global.count
.globalinit main
)");
    Prepare();
    RValue given[2];
    RValue_SetReal(&given[0], 1.0);
    RValue_SetReal(&given[1], 7.0);
    const int32_t savedCount = g_ArgCount;
    RValue* savedArgs = g_pArgs;
    g_ArgCount = 2;
    g_pArgs = given;
    CCode code(1, 0);
    RValue scratch;
    RValue_SetUndefined(&scratch);
    Code_Execute(AsInstance(g_pGlobalObject), AsInstance(g_pGlobalObject), &code, &scratch);
    g_ArgCount = savedCount;
    g_pArgs = savedArgs;
    RValue_Free(&scratch);
    EXPECT_EQ(Number("seen"), 7.0);
    EXPECT_EQ(Number("count"), 2.0);
}

// A game without global variables has a global object without slots: reading a global there
// finds nothing, not even a built-in function of that name. (Only the older layout writes a
// variable chunk too small to hold a head: the compiler's always names each entry's "arguments".)
TEST_F(GameTest, AGameWithoutGlobalVariablesReadsNoGlobal)
{
    Load(".code main\n    exit.i\n.globalinit main\n", tools::VariableLayout::LocalsFirst);
    ASSERT_NE(g_pGlobalObject, nullptr);
    ASSERT_EQ(g_pGlobalObject->m_numSlots, 0);
    RValue five;
    RValue_SetReal(&five, 5.0);
    const int stored = Variable_FindId("stored");
    WriteGlobalVariable(stored, ARRAY_INDEX_NONE, &five);
    EXPECT_EQ(FindOwnCell(g_pGlobalObject, stored), nullptr);
    RValue out;
    EXPECT_FALSE(ReadGlobalVariable(stored, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(RValue_Kind(&out), VALUE_UNSET);
    EXPECT_FALSE(ReadGlobalVariable(Variable_FindId("string_repeat"), ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(RValue_Kind(&out), VALUE_UNSET);
}
