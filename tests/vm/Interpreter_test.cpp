/*
 * Runs short assembly listings from loading to the end of their global initialisation and checks
 * what is left behind. Each test passes its text to Load, then runs the code named by .globalinit
 * through Prepare, or through ErrorOfPrepare when it wants the error's text. Results come back
 * through the script's globals. A null current frame and a live count of zero stack strings show
 * that a run unwound fully.
 */
#include "Game_Fixture.h"

TEST_F(GameTest, GlobalInitialisationCallsAScriptAndLoops)
{
    Load(R"(
.code ident args=1
    push.v args.argument0
    ret.v
.script ident ident
.code main
    pushi.e 40
    pop.v.i local.start
    pushi.e 0
    pop.v.i local.count
loop:
    push.v local.count
    pushi.e 1
    add.i.v
    pop.v.v local.count
    push.v local.count
    pushi.e 3
    set.i.v <
    bt loop
    push.v local.start
    call.i ident, 1
    pushi.e 2
    add.i.v
    pop.v.v global.result
    push.v local.count
    pop.v.v global.counter
.globalinit main
)");
    Prepare();
    // ident returns its argument, the 40 kept in local.start, and main adds 2.
    EXPECT_EQ(Number("result"), 42.0);
    EXPECT_EQ(Number("counter"), 3.0);
    EXPECT_EQ(g_pCurrentVMFrame, nullptr);
    EXPECT_EQ(StackString_LiveCount(), 0);
}

TEST_F(GameTest, ArgumentsBeyondThoseGivenReadAsUndefined)
{
    Load(R"(
.code three args=3
    push.v builtin.argument_count
    pop.v.v global.count
    push.v builtin.argument2
    call.i @@typeof@@, 1
    pop.v.v global.third
    push.v args.argument5
    call.i @@typeof@@, 1
    pop.v.v global.sixth
    pushi.e 3
    push.v builtin.argument[]
    pop.v.v global.beyond
    exit.i
.script three three
.code main
    pushi.e 2
    conv.i.v
    pushi.e 1
    conv.i.v
    call.i three, 2
    popz.v
.globalinit main
)");
    EXPECT_EQ(ErrorOfPrepare(), "illegal access of argument, argument is not provided to script");
    // The call passes 2 arguments, yet the count reads 3, as .code three declares. Reading
    // argument2 or argument5 directly gives undefined, while the indexed read of argument 3 raises
    // the error above. The globals stored before that error keep their values.
    EXPECT_EQ(Number("count"), 3.0);
    EXPECT_EQ(Text("third"), "undefined");
    EXPECT_EQ(Text("sixth"), "undefined");
}

TEST_F(GameTest, SuppressedErrorsEndTheRunAndReleaseItsCalls)
{
    Load(R"(
.code inner args=1
    push.i 1
    push.i 0
    div.i.i
    popz.i
    pushi.e 1
    conv.i.v
    pop.v.v global.after_error
    exit.i
.script inner inner
.code main
    push.s "kept by the argument"
    conv.s.v
    call.i inner, 1
    popz.v
    pushi.e 1
    conv.i.v
    pop.v.v global.after_call
.globalinit main
)");
    g_SuppressErrors = true;
    g_ErrorWhileSuppressed = false;
    EXPECT_EQ(RuntimeError("not raised %d", 1), 0);
    EXPECT_TRUE(g_ErrorWhileSuppressed);
    Prepare();
    g_SuppressErrors = false;
    // The division by zero in inner ends main too, so neither global is ever stored.
    RValue after = Global("after_error");
    EXPECT_EQ(RValue_Kind(&after), VALUE_UNSET);
    after = Global("after_call");
    EXPECT_EQ(RValue_Kind(&after), VALUE_UNSET);
    EXPECT_EQ(g_pCurrentVMFrame, nullptr);
    EXPECT_EQ(StackString_LiveCount(), 0);
}

// Bytecode that pops what it never pushed, or pushes without bound, never reaches memory outside
// its stack: it ends with an error, or its stack grows.
TEST_F(GameTest, MalformedStackUseEndsWithAnErrorOrGrowsTheStack)
{
    // The first three cases take more values than were pushed. The last leaves a 7 behind on each
    // of its 100000 passes, so the stack must grow, and its empty text means no error.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"popz.v\n popz.v\n popz.v\n popz.v\n popz.v\n popz.v", "Stack underflow - the code popped values it never pushed"},
        {"call.i $PRINT, 1000\n popz.v", "Stack underflow - the code popped values it never pushed"},
        {"pushi.e 1\n dup.i 32767\n popz.i", "Stack underflow - the code popped values it never pushed"},
        {"push.i 0\n pop.v.i local.counter\nagain:\n pushi.e 7\n push.v local.counter\n pushi.e 1\n add.i.v\n"
         " pop.v.v local.counter\n push.v local.counter\n push.i 100000\n set.i.v <\n bt again",
         ""},
    };
    for (const auto& c : cases) {
        Load(std::string(".code main\n ") + c.code + "\n.globalinit main\n");
        EXPECT_EQ(ErrorOfPrepare(), c.error) << c.code;
        EXPECT_EQ(g_pCurrentVMFrame, nullptr);
        Script_Free();
    }
}
