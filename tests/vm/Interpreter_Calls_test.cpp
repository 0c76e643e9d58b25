// Script calls and returns: the call record's ways that most calls skip (a stack that must grow,
// arguments off a 16-byte boundary or fewer than declared, a code entry inside a shared block,
// an unwind through records) keep every caller's values.
#include "Game_Fixture.h"

TEST_F(GameTest, DeepRecursionGrowsTheStackAndReturnsThroughEveryRecord)
{
    // 3000 nested records need many times the first stack chunk: every growth moves the records.
    Load(R"(
.code down args=1
    push.v args.argument0
    pushi.e 0
    set.i.v <=
    bf deeper
    pushi.e 0
    conv.i.v
    ret.v
deeper:
    push.v args.argument0
    pushi.e 1
    sub.i.v
    call.i down, 1
    pushi.e 2
    add.i.v
    ret.v
.script down down
.code main
    pushi.e 3000
    conv.i.v
    call.i down, 1
    pop.v.v global.r
.globalinit main
)");
    Prepare();
    EXPECT_EQ(Number("r"), 6000.0);
    EXPECT_EQ(g_pCurrentVMFrame, nullptr);
}

TEST_F(GameTest, ArgumentsOffTheBoundaryOrFewerThanDeclaredLeaveTheCallersStackIntact)
{
    // The int pushed first puts the call group off a 16-byte boundary; the callee declares three
    // arguments and is given one. The int under the group is still there after the return.
    Load(R"(
.code three args=3
    push.v builtin.argument_count
    push.v args.argument0
    add.v.v
    push.v args.argument2
    call.i @@typeof@@, 1
    pop.v.v global.third
    ret.v
.script three three
.entry inside args=1
    push.v args.argument0
    pushi.e 100
    mul.i.v
    ret.v
.script inside inside
.code main
    push.i 1000
    pushi.e 5
    conv.i.v
    call.i three, 1
    pop.v.v global.r
    pop.v.i global.below
    pushi.e 7
    conv.i.v
    call.i inside, 1
    pop.v.v global.inside
.globalinit main
)");
    Prepare();
    EXPECT_EQ(Number("r"), 8.0);
    EXPECT_EQ(Text("third"), "undefined");
    EXPECT_EQ(Number("below"), 1000.0);
    EXPECT_EQ(Number("inside"), 700.0);
}

TEST_F(GameTest, AThrowUnwindsThroughCallRecordsAndLaterCallsStillRun)
{
    // The catch is two calls out; the unwind pops both records and releases their string
    // arguments, and the calls after the catch run on the same stack.
    Load(R"(
.code inner args=1
    push.v args.argument0
    call.i @@throw@@, 1
    popz.v
    pushi.e 1
    conv.i.v
    pop.v.v global.not_reached
    exit.i
.script inner inner
.code outer args=2
    push.v args.argument1
    call.i inner, 1
    popz.v
    exit.i
.script outer outer
.code twice args=1
    push.v args.argument0
    push.v args.argument0
    add.v.v
    ret.v
.script twice twice
.code main
    push.i 0x54 ; the catch block
    conv.i.v
    pushi.e -1
    conv.i.v
    call.i @@try_hook@@, 2
    popz.v
    push.s "thrown"
    conv.s.v
    push.s "kept by the argument"
    conv.s.v
    call.i outer, 2
    popz.v
    call.i @@try_unhook@@, 0
    popz.v
    b done
catch:
    pop.v.v global.caught
    call.i @@finish_catch@@, 0
    popz.v
done:
    pushi.e 21
    conv.i.v
    call.i twice, 1
    pop.v.v global.after
.globalinit main
)");
    Prepare();
    EXPECT_EQ(Text("caught"), "thrown");
    EXPECT_EQ(Number("after"), 42.0);
    RValue skipped = Global("not_reached");
    EXPECT_EQ(RValue_Kind(&skipped), VALUE_UNSET);
    EXPECT_EQ(g_pCurrentVMFrame, nullptr);
    EXPECT_EQ(StackString_LiveCount(), 0);
}

TEST_F(GameTest, ExitAndRunningOffTheEndReturnFromNestedCalls)
{
    // exit gives the caller undefined; code that runs off its end gives 0. Each return goes back
    // to the instruction after its own call.
    Load(R"(
.code leaves
    exit.i
.script leaves leaves
.code ends
    pushi.e 1
    popz.i
.script ends ends
.code both
    call.i leaves, 0
    call.i @@typeof@@, 1
    pop.v.v global.left
    call.i ends, 0
    pushi.e 5
    add.i.v
    ret.v
.script both both
.code main
    call.i both, 0
    pop.v.v global.r
.globalinit main
)");
    Prepare();
    EXPECT_EQ(Text("left"), "undefined");
    EXPECT_EQ(Number("r"), 5.0);
}

TEST_F(GameTest, CallsOutsideTheCommonKindTakeTheGeneralWayInsideARecursion)
{
    // A recursion over two blocks that alternates the common call (numbers, no locals) with calls
    // that need the general way: a string argument to release on return, a callee with a locals
    // object. Every return leaves the caller's block, arguments and values as they were.
    Load(R"(
.code count_down args=1
    push.v args.argument0
    pushi.e 0
    set.i.v <=
    bf more
    pushi.e 0
    conv.i.v
    ret.v
more:
    push.s "x"
    conv.s.v
    push.v args.argument0
    pushi.e 1
    sub.i.v
    call.i with_text, 2
    push.v args.argument0
    add.v.v
    ret.v
.script count_down count_down
.code with_text locals=1 args=2
    push.v args.argument1
    pop.v.v local.t
    push.v args.argument0
    call.i count_down, 1
    push.v local.t
    call.i @@typeof@@, 1
    call.i @@typeof@@, 1
    pop.v.v global.kind
    ret.v
.script with_text with_text
.code main
    pushi.e 50
    conv.i.v
    call.i count_down, 1
    pop.v.v global.r
.globalinit main
)");
    Prepare();
    EXPECT_EQ(Number("r"), 1275.0);
    EXPECT_EQ(Text("kind"), "string");
    EXPECT_EQ(StackString_LiveCount(), 0);
    EXPECT_EQ(g_pCurrentVMFrame, nullptr);
}

TEST_F(GameTest, ACallEnteredTheCommonWayReturnsTheGeneralWayWhenItsArgumentHoldsAText)
{
    // echo is entered the common way (no locals, its one argument given); its return with a text
    // argument to release takes the general way, which accepts the record such a call wrote.
    Load(R"(
.code echo args=1
    push.v args.argument0
    ret.v
.script echo echo
.code main
    pushi.e 7
    conv.i.v
    call.i echo, 1
    pop.v.v global.n
    push.s "kept"
    conv.s.v
    call.i echo, 1
    pop.v.v global.t
    pushi.e 8
    conv.i.v
    call.i echo, 1
    pop.v.v global.m
.globalinit main
)");
    Prepare();
    EXPECT_EQ(Number("n"), 7.0);
    EXPECT_EQ(Text("t"), "kept");
    EXPECT_EQ(Number("m"), 8.0);
    EXPECT_EQ(StackString_LiveCount(), 0);
    EXPECT_EQ(g_pCurrentVMFrame, nullptr);
}
