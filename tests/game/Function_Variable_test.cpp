/*
 * Calls built-in functions by name, the way game code would, and checks their results and error
 * texts: struct members, globals, collector control, game speed, debug events and debug messages.
 * The fixture adds the miscellaneous functions to the base set-up, after which each test passes
 * values through Invoke, Num, Act or Error. Frame timer, collector switch, bad-reference flag and
 * error console are global state, so a test that changes one of them puts it back before it ends.
 */
#include "vm/Builtin_Call.h"

#include "vm/Code_Variable.h"
#include "vm/GC_Object.h"
#include "vm/Console_Capture.h"
#include "shell/Function_Misc_Routines.h"

#include "core/Frame_Timer.h"
#include "shell/Function_Misc.h"

namespace {

class VariableBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_Misc_Init();
    }
};

TEST_F(VariableBuiltins, StructMembersByName)
{
    ZqObjectBase* s = NewStruct();
    RValue target = Object(s);
    Held hp(Text("hp"));
    Call set;
    Invoke(set, "variable_struct_set", {target, hp.v, Number(1)});
    EXPECT_EQ(set.error, "");
    // Both variants store the new value and differ in what they return. With 1 stored, "post"
    // writes 2 and returns the old 1; "pre" writes 2 and returns the new 2.
    Call post;
    Invoke(post, "variable_struct_set_post", {target, hp.v, Number(2)});
    EXPECT_EQ(post.result.val, 1.0);
    Call pre;
    Invoke(pre, "variable_struct_set_pre", {target, hp.v, Number(2)});
    EXPECT_EQ(pre.result.val, 2.0);
    EXPECT_EQ(Num("variable_struct_get", {target, hp.v}), 2.0);
    Call exists;
    Invoke(exists, "variable_struct_exists", {target, hp.v});
    EXPECT_EQ(exists.result.val, 1.0);
    EXPECT_EQ(Num("variable_struct_names_count", {target}), 1.0);
    Call names;
    Invoke(names, "variable_struct_get_names", {target});
    ASSERT_EQ(RValue_Kind(&names.result), VALUE_ARRAY);
    ASSERT_EQ(names.result.pArray->m_length, 1);
    EXPECT_EQ(StringOf(&names.result.pArray->m_elements[0]), "hp");

    // Measured directly before the removal, so that the cells used by the calls above don't count.
    // One freed cell is 16 bytes; no growth would mean that the member's value was not given back.
    const int64_t freeCellBytes = ValueCellFreeBytes();
    Call remove;
    Invoke(remove, "variable_struct_remove", {target, hp.v});
    EXPECT_EQ(ValueCellFreeBytes(), freeCellBytes + 16) << "the removed member's cell goes back to the pool";
    Call gone;
    Invoke(gone, "variable_struct_exists", {target, hp.v});
    EXPECT_EQ(gone.result.val, 0.0);
    EXPECT_EQ(Num("variable_struct_names_count", {target}), 0.0);

    Held internal(Text("@@secret"));
    // Names that begin with "@@" are refused when written. Reading one further down raises no such
    // error here but gives undefined, the same as a member that does not exist.
    EXPECT_EQ(Error("variable_struct_set", {target, internal.v, Number(1)}),
              "illegal to use internal names (names that start with @@)");
    // 123456 stands for no struct, and the count is -1, so a caller can tell it from an empty
    // struct, which gives 0.
    EXPECT_EQ(Num("variable_struct_names_count", {Number(123456)}), -1.0);
    Call missing;
    Invoke(missing, "variable_struct_get", {target, internal.v});
    EXPECT_EQ(RValue_Kind(&missing.result), VALUE_UNDEFINED);
}

TEST_F(VariableBuiltins, Globals)
{
    Held name(Text("corelib_test_score"));
    Call set;
    Invoke(set, "variable_global_set", {name.v, Number(42)});
    EXPECT_EQ(set.error, "");
    EXPECT_EQ(Num("variable_global_get", {name.v}), 42.0);
    Call exists;
    Invoke(exists, "variable_global_exists", {name.v});
    EXPECT_EQ(exists.result.val, 1.0);
    Held never(Text("corelib_never_used_name"));
    Call unknown;
    Invoke(unknown, "variable_global_get", {never.v});
    EXPECT_EQ(RValue_Kind(&unknown.result), VALUE_UNDEFINED);
    // "x" is a built-in variable of instances. Asking for it as a global gives undefined and does
    // not reach the built-in one.
    Held x(Text("x"));
    Call builtin;
    Invoke(builtin, "variable_global_get", {x.v});
    EXPECT_EQ(RValue_Kind(&builtin.result), VALUE_UNDEFINED);
}

} // namespace

namespace {

TEST_F(VariableBuiltins, CollectorControl)
{
    // A negative time is raised to 0, and the result comes back as a 64-bit integer, not as a
    // real.
    Act("gc_target_frame_time", {Number(-5)});
    Call frameTime;
    Invoke(frameTime, "gc_get_target_frame_time", {Number(0)});
    EXPECT_EQ(RValue_Kind(&frameTime.result), VALUE_INT64);
    EXPECT_EQ(frameTime.result.v64, 0);
    Act("gc_enable", {Number(0)});
    EXPECT_EQ(Num("gc_is_enabled", {}), 0.0);
    // Switched on again here, which also leaves the collector running for the tests that follow.
    Act("gc_enable", {Number(1)});
    EXPECT_EQ(Num("gc_is_enabled", {}), 1.0);

    Call stats;
    Invoke(stats, "gc_get_stats", {});
    ASSERT_EQ(RValue_Kind(&stats.result), VALUE_OBJECT);
    EXPECT_EQ(Member(stats.result.pObj, "num_generations")->val, 5.0);
    const RValue* perGeneration = Member(stats.result.pObj, "num_objects_in_generation");
    ASSERT_NE(perGeneration, nullptr);
    ASSERT_EQ(RValue_Kind(perGeneration), VALUE_ARRAY);
    // One entry for each of the 5 generations, so the length has to agree with "num_generations".
    EXPECT_EQ(perGeneration->pArray->m_length, 5);
}

TEST_F(VariableBuiltins, GameSpeedAndDebugEvent)
{
    double savedRate = g_FrameTimer.targetFPS;
    Act("game_set_speed", {Number(60), Number(0)});
    EXPECT_EQ(Num("game_get_speed", {Number(0)}), 60.0);
    // Type 0 is frames per second and type 1 microseconds per frame: 60 frames give 1000000 / 60,
    // about 16666.67.
    EXPECT_NEAR(Num("game_get_speed", {Number(1)}), 1000000.0 / 60.0, 1e-9);
    Act("game_set_speed", {Number(30), Number(5)}); // an unknown type changes nothing
    EXPECT_EQ(Num("game_get_speed", {Number(0)}), 60.0);
    // Zero microseconds per frame would mean a division by zero; the rate becomes 0 instead.
    Act("game_set_speed", {Number(0), Number(1)});
    EXPECT_EQ(Num("game_get_speed", {Number(0)}), 0.0);
    EXPECT_EQ(Error("game_set_speed", {Number(-1), Number(0)}), "game_set_speed() - game time can't run backwards");

    g_FrameTimer.SetFPS(savedRate);

    // The word goes on after "VMBadRefsIgnore" and still works, so the command is recognised by
    // how the text begins.
    Held word(Text("VMBadRefsIgnoreAndMore"));
    Call ignore;
    Invoke(ignore, "debug_event", {word.v});
    EXPECT_EQ(RValue_Kind(&ignore.result), VALUE_OBJECT);
    EXPECT_EQ(g_IgnoreBadReferences, 1);
    Held crash(Text("VMBadRefsCrash"));
    Call back;
    // Sets the flag back to 0, which is also the state other tests expect.
    Invoke(back, "debug_event", {crash.v});
    EXPECT_EQ(g_IgnoreBadReferences, 0);
}

} // namespace

namespace {

TEST_F(VariableBuiltins, LongDebugMessagesGoOutInPieces)
{
    CaptureConsole console;
    tagIConsole* saved = g_pErrorConsole;
    g_pErrorConsole = &console;
    // 3000 characters go out as 1023 + 1023 + 954, and just the last piece gets the line break, so
    // the console shows one line.
    Held longText(Text(std::string(3000, 'a').c_str()));
    Act("show_debug_message", {longText.v});
    // Exactly 1024 characters still go out whole, although pieces are 1023 long: splitting starts
    // above 1024.
    Held exact(Text(std::string(1024, 'b').c_str()));
    Act("show_debug_message", {exact.v});
    Act("show_debug_message", {Number(1.5)});
    // Put back before the checks: ASSERT_EQ leaves the test when it fails, and the global pointer
    // would then point to a console that no longer exists.
    g_pErrorConsole = saved;
    ASSERT_EQ(console.writes.size(), 5u);
    EXPECT_EQ(console.writes[0], std::string(1023, 'a'));
    EXPECT_EQ(console.writes[1], std::string(1023, 'a'));
    EXPECT_EQ(console.writes[2], std::string(954, 'a') + "\n");
    EXPECT_EQ(console.writes[3], std::string(1024, 'b') + "\n");
    EXPECT_EQ(console.writes[4], "1.50\n");
}

} // namespace
