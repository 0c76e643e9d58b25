/*
 * Runs small bytecode programs written as assembly text and checks what they leave behind. Load
 * takes the text, preparing the game runs the .globalinit entry, and the test then reads the
 * script's globals or the error that came out. The scripts therefore pass results on through
 * globals such as total or caught. The last test runs no script and builds its accessor objects
 * directly in C++.
 */
#include "Game_Fixture.h"

#include "shell/CommandLine.h"
#include "vm/Code_Function.h"
#include "vm/JS_Convert.h"
#include "vm/Method_Call.h"

namespace {

// The struct member of a global struct.
RValue GlobalMember(const char* global, const char* name)
{
    // A global that is no object, or a struct without that member, gives undefined, so a failed
    // lookup shows up as a failed comparison rather than a crash.
    RValue s = GameTest_Global(global);
    RValue none;
    RValue_SetUndefined(&none);
    if (RValue_Kind(&s) != VALUE_OBJECT || !s.pObj)
        return none;
    const RValue* m = s.pObj->FindVarByName(name);
    return m ? *m : none;
}

} // namespace

TEST_F(GameTest, ConstructorsStaticsMethodsAndAccessors)
{
    // Arguments are pushed last to first. The constructor call pushes 4, 3 and then 100000, so its
    // count of 3 includes the script itself, and argument0 is 3 and argument1 is 4. Scripts are
    // numbered from 100000 in order of their .script lines: Point, sum, ninety_nine. Reordering
    // those lines breaks the numbers used in main.
    Load(R"(
.code Point args=2
    break.e isstaticok
    bt statics_done
    pushi.e 10
    conv.i.v
    pop.v.v static.shared
    break.e setstatic
statics_done:
    push.v args.argument0
    pop.v.v self.px
    push.v args.argument1
    pop.v.v self.py
    exit.i
.script Point Point constructor
.code sum
    push.v self.px
    push.v self.py
    add.v.v
    ret.v
.script sum sum
.code ninety_nine
    pushi.e 99
    conv.i.v
    ret.v
.script ninety_nine ninety_nine
.code main
    pushi.e 4
    conv.i.v
    pushi.e 3
    conv.i.v
    push.i 100000
    conv.i.v
    call.i @@NewTQLObject@@, 3
    pop.v.v global.p
    push.v global.p
    pushi.e -9
    push.v popped.shared
    pop.v.v global.shared

    push.i 100001
    conv.i.v
    push.v global.p
    call.i method, 2
    pop.v.v global.bound
    pushi.e -1
    conv.i.v
    push.v global.bound
    callv.v 0
    pop.v.v global.total

    push.i 100002
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    call.i @@NullObject@@, 0
    call.i @@NewProperty@@, 2
    pop.v.v global.prop
    push.v global.prop
    push.v global.p
    pushi.e -9
    pop.v.v popped.answer
    push.v global.p
    pushi.e -9
    push.v popped.answer
    pop.v.v global.read_through

    push.v global.p
    call.i @@typeof@@, 1
    pop.v.v global.kind
.globalinit main
)");
    Prepare();
    EXPECT_EQ(GlobalMember("p", "px").val, 3.0);
    EXPECT_EQ(GlobalMember("p", "py").val, 4.0);
    EXPECT_EQ(Number("shared"), 10.0);
    // sum takes no arguments: 3 + 4 comes from self, which is p only because method bound it.
    EXPECT_EQ(Number("total"), 7.0);
    EXPECT_EQ(Number("read_through"), 99.0);
    EXPECT_EQ(Text("kind"), "object");
    RValue p = Global("p");
    // The ASSERT leaves the test here if p is no object, before pObj is followed.
    ASSERT_EQ(RValue_Kind(&p), VALUE_OBJECT);
    EXPECT_STREQ(p.pObj->m_class, "Point");
    // The statics the constructor gave its struct are the code entry's method object.
    ZqObjectBase* statics = p.pObj->m_prototype;
    ASSERT_NE(statics, nullptr);
    EXPECT_STREQ(statics->m_class, "[[Method]]");
    EXPECT_EQ(statics->m_flags & 1, 1);
    RValue* toString = statics->FindVarByName("toString");
    ASSERT_NE(toString, nullptr);
    ASSERT_EQ(RValue_Kind(toString), VALUE_OBJECT);
    EXPECT_TRUE(IsMethodObject(toString->pObj));
    EXPECT_EQ(statics->FindVarByName("shared")->val, 10.0);
}

// The struct itself is made without trouble; the expected error comes from the later
// @@instanceof@@ call, and the whole message is compared.
TEST_F(GameTest, InstanceofWithAScriptConstructorIsRefused)
{
    Load(R"(
.code Point
    exit.i
.script Point Point constructor
.code main
    push.i 100000
    conv.i.v
    call.i @@NewTQLObject@@, 1
    push.i 100000
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    call.i @@instanceof@@, 2
    popz.v
.globalinit main
)");
    EXPECT_EQ(ErrorOfPrepare(), "Trying to find instances of something which isn't a function (1)");
}

// The block addresses are byte offsets from the start of their own code entry, so adding, removing
// or resizing an instruction before a block means recounting. push.i, call and pop take 8 bytes,
// while conv, pushi, popz, b and exit take 4. In main the instructions up to and including "b
// done" add up to 76, which is 0x4c.
TEST_F(GameTest, AThrowInsideANativeCallReachesTheScriptCatch)
{
    // The constructor runs in a nested interpreter run under @@NewTQLObject@@; its throw lands
    // in the catch block of the outer code, and the finally block of an inner try runs first.
    Load(R"(
.code Thrower
    push.i 0x40 ; the inner finally block
    conv.i.v
    push.i -1
    conv.i.v
    call.i @@try_hook@@, 2
    popz.v
    push.s "thrown"
    conv.s.v
    call.i @@throw@@, 1
    popz.v
    exit.i
    call.i @@try_unhook@@, 0
    popz.v
    pushi.e 1
    conv.i.v
    pop.v.v global.finally_ran
    call.i @@finish_finally@@, 0
    popz.v
    exit.i
.script Thrower Thrower constructor
.code main
    push.i 0x4c ; the catch block
    conv.i.v
    pushi.e -1
    conv.i.v
    call.i @@try_hook@@, 2
    popz.v
    push.i 100000
    conv.i.v
    call.i @@NewTQLObject@@, 1
    pop.v.v global.made
    call.i @@try_unhook@@, 0
    popz.v
    b done
    pop.v.v global.caught
    call.i @@finish_catch@@, 0
    popz.v
done:
.globalinit main
)");
    Prepare();
    EXPECT_EQ(Text("caught"), "thrown");
    EXPECT_EQ(Number("finally_ran"), 1.0);
    RValue made = Global("made");
    // The throw leaves the constructor call before its result is popped into made, so that global
    // is never written.
    EXPECT_EQ(RValue_Kind(&made), VALUE_UNSET);
    // Leaving the nested run by a throw must also put the current frame back; none may remain
    // after the outer code ends.
    EXPECT_EQ(g_pCurrentVMFrame, nullptr);
}

TEST_F(GameTest, AnUncaughtErrorEndsTheRunWithItsReport)
{
    // A plain fork can copy an allocator lock that the fixture's threads hold; the child then
    // blocks for ever at its exit. Re-running the test in a fresh process inherits no lock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Load(R"(
.code main
    push.s "boom"
    conv.s.v
    call.i $FAIL, 1
    popz.v
.globalinit main
)");
    g_ShowErrorDialogs = false; // what "-noerrors" does: no dialog opens
    try {
        Script_Prepare();
        FAIL() << "the error was not raised";
    } catch (const ZqTQLException& e) {
        EXPECT_STREQ(e.what(), "boom");
        // The statement runs in a child process that starts this test anew and reaches the same
        // catch, so only the child exits. The pattern is matched against its stderr, where #+
        // accepts a row of hashes of whatever length.
        EXPECT_EXIT(ReportUnhandledException(e), ::testing::ExitedWithCode(1), "ERROR!!! :: #+\nERROR in\n");
    }
}

namespace {
int s_accessorCalls = 0;
// Writing 5.0 turns the result into a real, which lets the test tell a call that happened from one
// that did not.
void CountingAccessor(ZqObjectBase*, int, RValue* value)
{
    ++s_accessorCalls;
    RValue_SetReal(value, 5.0);
}
} // namespace

TEST_F(GameTest, NativeAccessorsAreCalledOnlyThroughRegisteredHandles)
{
    const int32_t handle = NativeAccessor_Register(CountingAccessor);
    // One registered handle, then a large and a negative number that were not registered. The
    // casts give the list a single element type, which the loop needs.
    for (int64_t payload : {int64_t(handle), int64_t(0x7fffffff), int64_t(-1)}) {
        RValue getter;
        RValue_NewMethodObject(&getter);
        // The handle travels in the pointer's bits as a plain number; it is not the address of the
        // function.
        SetVarPointer(getter.pObj, "[[Call_Cpp_Builtin]]", reinterpret_cast<void*>(payload), 0);
        ZqObjectBase* pair = AllocObject(2, int32_t(VALUE_UNSET), OBJECT_KIND_ACCESSOR, true);
        // Slot 0 of the pair is the getter, the half that CallAccessorGetter uses.
        pair->m_slots[0].pObj = getter.pObj;
        pair->m_slots[0].flags = 0;
        pair->m_slots[0].kind = VALUE_ACCESSOR;
        RValue result;
        // A refused handle must leave this undefined value untouched.
        RValue_SetUndefined(&result);
        s_accessorCalls = 0;
        CallAccessorGetter(pair, pair, &result);
        EXPECT_EQ(s_accessorCalls, payload == handle ? 1 : 0) << payload;
        EXPECT_EQ(RValue_Kind(&result), payload == handle ? VALUE_REAL : VALUE_UNDEFINED);
    }
}
