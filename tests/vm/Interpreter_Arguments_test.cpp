/*
 * Loads small assembled games and checks how the interpreter passes arguments: the "Arguments"
 * object, padding to a declared length, bound arguments and the argument slots of enclosing calls.
 * Further tests save and reload the globals, run native re-entry into its limits and call a bound
 * constructor. Most tests go through Load, then Prepare, which runs the global-initialisation
 * code; after that they read globals or call scripts from native code. Code entries and scripts
 * are addressed by their order in the assembly text, so reordering the blocks changes what a test
 * runs.
 */
#include "Game_Fixture.h"

#include "data/Buffer_Class.h"
#include "shell/CommandLine.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Entry.h"
#include "vm/Method_Call.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/VM_StackGuard.h"
#include "data/Value_Serialise.h"
#include "data/Global_Variables_Save.h"

#include <pthread.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

namespace {

RValue Real(double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

// The member as GetProperty finds it (unset when absent).
RValue Member(ZqObjectBase* obj, const char* name)
{
    RValue v;
    GetProperty(obj, &v, name);
    return v;
}

uint32_t KindOf(ZqObjectBase* obj, const char* name)
{
    RValue v = Member(obj, name);
    return RValue_Kind(&v);
}

// Builds the array value by hand and sizes it before the elements are written. The caller owns the
// reference and gives it up with RValue_Free once the array is stored elsewhere.
RValue ArrayOf(std::initializer_list<double> numbers)
{
    RValue v;
    v.pArray = CreateArrayRef();
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    v.pArray->Resize(int64_t(numbers.size()));
    int32_t i = 0;
    for (double d : numbers)
        RValue_SetReal(&v.pArray->m_elements[i++], d);
    return v;
}

// Runs code entry index of the loaded game once, with the global object as self and other.
void RunEntry(int32_t index)
{
    // The index counts the .code blocks of the loaded text from 0, so with combine, make and use
    // in that order, 2 runs use.
    CCode code(index, 0);
    RValue scratch;
    RValue_SetUndefined(&scratch);
    Code_Execute(AsInstance(g_pGlobalObject), AsInstance(g_pGlobalObject), &code, &scratch);
    RValue_Free(&scratch);
}

} // namespace

// Arguments are pushed last first: main pushes 6, then 5, so 5 is argument 0 and 6 is argument 1.
// The script returns its arguments object, which lets the test inspect it after the call has
// ended.
TEST_F(GameTest, CodeThatUsesItsArgumentsFindsThemInLocalSlotZero)
{
    // "arguments" comes first in every entry's locals: slot 0 of its locals object.
    Load(R"(
.code uses_args argflags=1
    push.v local.arguments
    ret.v
.script uses_args uses_args
.code main
    pushi.e 6
    conv.i.v
    pushi.e 5
    conv.i.v
    call.i uses_args, 2
    pop.v.v global.by_call
    push.i 100000
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    pop.v.v global.m
    pushi.e 9
    conv.i.v
    pushi.e -1
    conv.i.v
    push.v global.m
    callv.v 1
    pop.v.v global.by_callv
.globalinit main
)");
    Prepare();
    RValue byCall = Global("by_call");
    ASSERT_EQ(RValue_Kind(&byCall), VALUE_OBJECT);
    ZqObjectBase* args = byCall.pObj;
    EXPECT_STREQ(args->m_class, "Arguments");
    EXPECT_EQ(Member(args, "length").val, 2.0);
    EXPECT_EQ(Member(args, "").val, 5.0);
    EXPECT_EQ(Member(args, "1").val, 6.0);
    // Two arguments were passed, so index 2 has no member at all: it is unset, not undefined.
    EXPECT_EQ(KindOf(args, "2"), VALUE_UNSET);
    EXPECT_EQ(KindOf(args, "a1"), VALUE_UNSET);
    RValue callee = Member(args, "callee");
    ASSERT_EQ(RValue_Kind(&callee), VALUE_OBJECT);
    // A direct call has no method object of its own in the assembly, so the callee is checked by
    // the script it refers to, the first one in the game.
    EXPECT_EQ(static_cast<CScriptRef*>(callee.pObj)->m_script, Script_Data(0));

    RValue byCallv = Global("by_callv");
    ASSERT_EQ(RValue_Kind(&byCallv), VALUE_OBJECT);
    EXPECT_EQ(Member(byCallv.pObj, "length").val, 1.0);
    EXPECT_EQ(Member(byCallv.pObj, "0").val, 9.0);
    // Through callv the callee must be the very method object that was called, hence the
    // comparison of pointers.
    EXPECT_EQ(Member(byCallv.pObj, "callee").pObj, Global("m").pObj);

    // From native code, as script_execute runs a script.
    RValue given[3] = {Real(1), Real(2), Real(3)};
    RValue byNative;
    RValue_SetUndefined(&byNative);
    // Script id 100000 is the game's first script, the same one that Script_Data(0) returns.
    ASSERT_TRUE(Script_Perform(100000, AsInstance(g_pGlobalObject), AsInstance(g_pGlobalObject), 3, &byNative, given));
    ASSERT_EQ(RValue_Kind(&byNative), VALUE_OBJECT);
    EXPECT_EQ(Member(byNative.pObj, "length").val, 3.0);
    EXPECT_EQ(Member(byNative.pObj, "2").val, 3.0);
}

TEST_F(GameTest, AnArgumentsObjectIsPaddedToTheDeclaredLength)
{
    Load(".code main\n    exit.i\n.globalinit main\n");
    Prepare();
    RValue method;
    RValue_NewMethodObject(&method);
    // The declared length has to be on the method before the arguments object is made, since the
    // padding follows from it.
    SetVarInt(method.pObj, "length", 4, 0);
    RValue given[2] = {Real(1), Real(2)};
    RValue made;
    CreateArgumentsObject(&made, static_cast<CScriptRef*>(method.pObj), 2, given, true);
    ZqObjectBase* args = made.pObj;
    // Padding must not change what the script sees as its argument count: length stays 2 while the
    // backing array grows to 4, with elements 2 and 3 undefined.
    EXPECT_EQ(Member(args, "length").val, 2.0);
    RefDynamicArrayOfRValue* backing = Object_BackingArray(args);
    ASSERT_NE(backing, nullptr);
    ASSERT_EQ(backing->m_length, 4);
    EXPECT_EQ(backing->m_elements[1].val, 2.0);
    EXPECT_EQ(RValue_Kind(&backing->m_elements[2]), VALUE_UNDEFINED);
    EXPECT_EQ(RValue_Kind(&backing->m_elements[3]), VALUE_UNDEFINED);
    EXPECT_EQ(KindOf(args, "callee"), VALUE_UNSET) << "a strict call has no callee";
}

TEST_F(GameTest, FunctionObjectsShareThePrototypeThatNamesThem)
{
    Load(".code main\n    exit.i\n.globalinit main\n");
    g_FunctionPrototype = nullptr; // an earlier game's prototype knows other variable ids
    Prepare();
    ASSERT_NE(g_FunctionPrototype, nullptr);
    EXPECT_STREQ(g_FunctionPrototype->m_class, "[[Method]]");
    RValue function;
    CreateNativeFunction(&function, nullptr, "foo", 0);
    ASSERT_EQ(function.pObj->m_prototype, g_FunctionPrototype);
    // The function was created without a toString of its own here; the lookup is expected to reach
    // the one on the shared prototype.
    RValue toString = Member(function.pObj, "toString");
    ASSERT_EQ(RValue_Kind(&toString), VALUE_OBJECT);
    for (const char* name : {"foo", ""}) {
        // The name changes on the same object between the rounds, so the text has to be built from
        // the current name at each call.
        static_cast<CScriptRef*>(function.pObj)->m_name = name;
        RValue text;
        RValue_SetUndefined(&text);
        CallMethodObject(function.pObj, function.pObj, &text, &toString, 0, nullptr);
        EXPECT_STREQ(RValue_GetString(&text), *name ? "function foo" : "function");
        RValue_Free(&text);
    }
}

// The bound values 1 and 2 fill the first two arguments and the 3 passed by callv becomes the
// third. The script weighs them by position, 1 * 100 + 2 * 10 + 3 = 123, so a wrong order gives
// another total.
TEST_F(GameTest, ABoundMethodPutsItsBoundArgumentsFirst)
{
    Load(R"(
.code combine
    push.v args.argument0
    pushi.e 100
    conv.i.v
    mul.v.v
    push.v args.argument1
    pushi.e 10
    conv.i.v
    mul.v.v
    add.v.v
    push.v args.argument2
    add.v.v
    ret.v
.script combine combine
.code make
    push.i 100000
    conv.i.v
    call.i @@NewObject@@, 0
    call.i method, 2
    pop.v.v global.f
.globalinit make
.code use
    pushi.e 3
    conv.i.v
    pushi.e -1
    conv.i.v
    push.v global.f
    callv.v 1
    pop.v.v global.total
)");
    Prepare();
    RValue f = Global("f");
    ASSERT_EQ(RValue_Kind(&f), VALUE_OBJECT);
    RValue bound = ArrayOf({1, 2});
    // The method exists only after Prepare has run make, and its bound arguments must be in place
    // before use calls it.
    SetVarRValue(f.pObj, "[[BoundArgs]]", &bound, RVF_DEFAULT_MEMBER);
    RValue_Free(&bound);
    RunEntry(2);
    EXPECT_EQ(Number("total"), 123.0);
}

// The slot number carries a depth and an index, depth * 256 + index. So 1 is the call's own second
// argument, 257 and 256 are the second and first arguments of the enclosing call, and 513 is index
// 1 at depth 2, which the error text reports as '2 / 1'.
TEST_F(GameTest, ArgumentSlotsOfAnEnclosingCallAreReachedThroughTheLocalsChain)
{
    Load(R"(
.code inner
    push.v argslot.#257
    pop.v.v global.outer_second
    push.s "w"
    conv.s.v
    pop.v.v argslot.#256
    push.v argslot.#1
    pop.v.v global.own_second
    exit.i
.script inner inner
.code beyond
    pushi.e 1
    conv.i.v
    pop.v.v argslot.#513
    exit.i
.script beyond beyond
)");
    Prepare();
    // The enclosing call's scope: its slot 0 holds that call's "Arguments" object.
    RValue scope;
    RValue_NewStruct(&scope);
    RValue outerArgs[2] = {Real(7), Real(8)};
    RValue made;
    CreateArgumentsObject(&made, nullptr, 2, outerArgs, true);
    *scope.pObj->GetSlotOrOwnVar(0) = made;
    // Only native locals refer to the scope, which the collector is not told about, so it is kept
    // in the global container until the checks are done.
    GCContainerAdd(scope.pObj);

    for (int script : {0, 1}) {
        RValue method;
        RValue_NewMethodObject(&method);
        CScriptRef* ref = static_cast<CScriptRef*>(method.pObj);
        ref->m_script = Script_Data(script);
        // This links the called method to the enclosing scope; the chain is one level long, so
        // depth 1 resolves and depth 2 does not.
        ref->m_static = scope;
        RValue own[2] = {Real(1), Real(2)};
        RValue result;
        RValue_SetUndefined(&result);
        if (script == 0) {
            InvokeMethod(g_pGlobalObject, g_pGlobalObject, &result, ref, 2, own);
            continue;
        }
        // Script 1 writes past the end of the chain and must raise an error; returning normally is
        // a failure.
        try {
            InvokeMethod(g_pGlobalObject, g_pGlobalObject, &result, ref, 2, own);
            ADD_FAILURE() << "a depth beyond the chain was written";
        } catch (const ZqTQLException& e) {
            EXPECT_STREQ(e.what(), "Unable to find any instance for argument scope '2 / 1'");
        }
    }
    EXPECT_EQ(Number("outer_second"), 8.0);
    EXPECT_EQ(Number("own_second"), 2.0);
    // The write to slot 256 has to land in the enclosing call's own argument storage, not in a
    // copy.
    RefDynamicArrayOfRValue* backing = Object_BackingArray(made.pObj);
    ASSERT_NE(backing, nullptr);
    EXPECT_STREQ(RValue_GetString(&backing->m_elements[0]), "w");
    GCContainerRemove(scope.pObj);
}

// Gives the save tests a game with two known globals, a = 7 and b = "text". Tests change a after
// saving, so its value afterwards tells whether a load wrote to the globals.
class GlobalSaveTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Load(R"(
.code main
    pushi.e 7
    conv.i.v
    pop.v.v global.a
    push.s "text"
    conv.s.v
    pop.v.v global.b
.globalinit main
)");
        Prepare();
    }

    static void SetA(double d)
    {
        // ARRAY_INDEX_NONE addresses the variable as a whole rather than an element of an array in
        // it.
        RValue v = Real(d);
        WriteGlobalVariable(Variable_Lookup("a"), ARRAY_INDEX_NONE, &v);
    }
};

TEST_F(GlobalSaveTest, TheGlobalsAndTheirFlagsComeBack)
{
    const int32_t flagged = FIRST_USER_VARIABLE_ID + 3;
    GlobalVarFlags_Set(flagged, 1);
    Buffer_Standard saved(0, eBuffer_Grow, 1);
    SaveGlobalVariables(&saved);
    SetA(1);
    GlobalVarFlags_Set(flagged, 0);
    // Saving leaves the position behind the written data, so the buffer is rewound before it is
    // read.
    saved.Seek(0, 0);
    ASSERT_TRUE(LoadGlobalVariables(&saved));
    EXPECT_EQ(Number("a"), 7.0);
    EXPECT_EQ(Text("b"), "text");
    EXPECT_EQ(IsGlobalVarFlagged(flagged), 1);
}

TEST_F(GlobalSaveTest, ASaveForAnotherNumberOfGlobalsChangesNothing)
{
    Buffer_Standard saved(0, eBuffer_Grow, 1);
    SaveGlobalVariables(&saved);
    RValue count = Real(g_pGlobalObject->m_numSlots + 1);
    // The save begins with the number of global slots as a 32-bit integer; raising it by one makes
    // the save belong to a different game layout.
    saved.Poke(0, eBuffer_S32, &count);
    SetA(1);
    saved.Seek(0, 0);
    try {
        LoadGlobalVariables(&saved);
        ADD_FAILURE() << "the load was not refused";
    } catch (const ZqTQLException& e) {
        EXPECT_STREQ(e.what(), "Save game format has changed");
    }
    // The saved value is 7, so a still being 1 shows that the load was refused before it touched
    // the globals.
    EXPECT_EQ(Number("a"), 1.0);
}

TEST_F(GlobalSaveTest, AnEmptyFlagSectionEmptiesTheTableAndADamagedOneIsRefused)
{
    const int32_t flagged = FIRST_USER_VARIABLE_ID + 3;
    // The flag is set again in each round, so the empty section has something to clear. The second
    // count claims 0x40000000 flags with no data behind it and must be refused.
    for (int32_t flagCount : {0, 0x40000000}) {
        GlobalVarFlags_Set(flagged, 1);
        Buffer_Standard section(0, eBuffer_Grow, 1);
        // The words are the slot count, the number of saved globals and the number of flags. The
        // first must match the running game, or the load would stop there and never reach the flag
        // count.
        for (int32_t word : {g_pGlobalObject->m_numSlots, 0, flagCount}) {
            RValue v = Real(word);
            section.Write(eBuffer_S32, &v);
        }
        section.Seek(0, 0);
        if (flagCount == 0) {
            EXPECT_TRUE(LoadGlobalVariables(&section));
            EXPECT_EQ(IsGlobalVarFlagged(flagged), 0);
            RValue a = GameTest_Global("a");
            EXPECT_EQ(RValue_Kind(&a), VALUE_UNSET) << "a global the save lacks is unset";
        } else {
            EXPECT_THROW(LoadGlobalVariables(&section), ZqTQLException);
        }
    }
}

namespace {

// A constructor that constructs itself: every level re-enters the interpreter natively.
constexpr const char* kDeepGame = R"(
.code Deep
    push.i 100000
    conv.i.v
    call.i @@NewTQLObject@@, 1
    popz.v
    exit.i
.script Deep Deep constructor
.code main
    push.i 100000
    conv.i.v
    call.i @@NewTQLObject@@, 1
    popz.v
.globalinit main
)";

void* PrepareOnThisThread(void*)
{
    // An exception must not leave a thread's start routine, as that would terminate the whole
    // process.
    try {
        Script_Prepare();
    } catch (const ZqTQLException&) {
    }
    return nullptr;
}

// Runs the preparation on a thread with a small native stack.
void PrepareOnSmallStack()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // With 256 KiB the native stack runs out before the depth limit is reached, so this path ends
    // in a real overflow and not in the runtime error.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // If no thread could be made, nothing runs and the caller's exit code 0 fails the test instead
    // of hiding it.
    if (pthread_create(&thread, &attributes, PrepareOnThisThread, nullptr) == 0)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

TEST_F(GameTest, NativeReentryStopsAtItsDepthLimitWithARuntimeError)
{
    Load(kDeepGame);
    const bool headless = g_Headless;
    g_Headless = true;
    EXPECT_EQ(ErrorOfPrepare(), "Stack overflow detected - Deep");
    g_Headless = headless;
    // The error unwinds through every nested level, and none may leave its frame behind as the
    // current one.
    EXPECT_EQ(g_pCurrentVMFrame, nullptr);
}

// The child exits with 0 if the preparation returns in an ordinary way, so code 1 together with
// the message shows that the overflow report ended the run.
TEST_F(GameTest, ARealNativeStackOverflowEndsTheRunWithTheOverflowReport)
{
    // The fixture's threads (the collector's freeing thread) may hold an allocator lock when a
    // plain fork happens; the child then blocks for ever. Re-running the test in a fresh process
    // inherits no lock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Load(kDeepGame);
    EXPECT_EXIT(
        {
            g_Headless = true;
            PrepareOnSmallStack();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "ERROR!!! :: Stack overflow detected - Deep");
}

TEST(StackGuard, AFaultAwayFromTheStackGoesOnToTheHandlerBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test again from its start in the child, so the guard is armed
    // there too before the fault.
    VM_ArmStackGuard();
    // Inside a run of the interpreter, a fault far from the stack's end is handed on (to the
    // handler that was there before, or to the default action) instead of being returned from,
    // which would run the faulting instruction again for ever.
    EXPECT_EXIT(
        {
            static CCode code(0x7fffffff, 0);
            code.m_pName = "running";
            VMFrame running{};
            running.code = &code;
            g_pCurrentVMFrame = &running;
            std::fputs("faulting\n", stderr);
            volatile int* nowhere = reinterpret_cast<volatile int*>(16);
            *nowhere = 1;
            std::exit(0);
        },
        [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "faulting");
}

// One argument is given to a method that declares three, so the call works on a padded set.
// Argument 2 must read as undefined, and the new value of argument 0 must still reach the caller's
// own array.
TEST_F(GameTest, ACallPaddedToItsDeclaredLengthHandsReplacedArgumentsBack)
{
    Load(R"(
.code replace
    push.s "new"
    conv.s.v
    pop.v.v args.argument0
    push.v args.argument2
    call.i @@typeof@@, 1
    ret.v
.script replace replace
)");
    Prepare();
    RValue method;
    RValue_NewMethodObject(&method);
    static_cast<CScriptRef*>(method.pObj)->m_script = Script_Data(0);
    SetVarInt(method.pObj, "length", 3, 0);
    RValue given[1];
    given[0].flags = 0;
    RValue_InitString(&given[0], "old");
    RValue result;
    RValue_SetUndefined(&result);
    InvokeMethod(g_pGlobalObject, g_pGlobalObject, &result, static_cast<CScriptRef*>(method.pObj), 1, given);
    EXPECT_STREQ(RValue_GetString(&result), "undefined");
    EXPECT_STREQ(RValue_GetString(&given[0]), "new");
    // The slot now holds the string the script put there, and the caller is the one to release it.
    RValue_Free(&given[0]);
    RValue_Free(&result);
}

// A constructor called through callv as a method bound to another struct switches the prototype
// of the bound struct, not of the caller's self, and gives both back at its return.
TEST_F(GameTest, ABoundConstructorCalledThroughCallvLeavesTheCallersPrototypeAlone)
{
    Load(R"(
.code ctor
    exit.i
.script Ctor ctor constructor
.code make
    push.i 100000
    conv.i.v
    call.i @@NewObject@@, 0
    pop.v.v global.bound_to
    push.v global.bound_to
    call.i method, 2
    pop.v.v global.f
.globalinit make
.code use
    pushi.e -1
    conv.i.v
    push.v global.f
    callv.v 0
    popz.v
    exit.i
)");
    Prepare();
    RValue boundTo = Global("bound_to");
    ASSERT_EQ(RValue_Kind(&boundTo), VALUE_OBJECT);
    // RunEntry passes the global object as self, so it is the caller whose prototype must survive.
    // Both prototypes are noted after Prepare and before the constructor runs.
    ZqObjectBase* callerPrototype = g_pGlobalObject->m_prototype;
    ZqObjectBase* boundPrototype = boundTo.pObj->m_prototype;
    RunEntry(2);
    EXPECT_EQ(g_pGlobalObject->m_prototype, callerPrototype);
    EXPECT_EQ(boundTo.pObj->m_prototype, boundPrototype);
}
