// Builder-made games that call the built-ins through the interpreter. The golden texts are
// written from the values the built-ins are to give, not captured from a run.
#include "Game_Fixture.h"

#include "Console_Capture.h"

#include <string>

namespace {

// Runs a game assembled from text and collects what it prints. While a test runs, g_pErrorConsole
// points at m_console, so the output of show_debug_message ends up in its text and can be compared
// as a whole.
class BuiltinGame : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // Saved after the base SetUp, so TearDown puts back the console that was current at that
        // point.
        m_saved = g_pErrorConsole;
        g_pErrorConsole = &m_console;
    }
    void TearDown() override
    {
        // m_console is a member and goes away with the fixture, so the global pointer must stop
        // referring to it. This happens before the base TearDown, in the reverse order of SetUp.
        g_pErrorConsole = m_saved;
        GameTest::TearDown();
    }
    CaptureConsole m_console;
    tagIConsole* m_saved = nullptr;
};

// In the assembled code arguments are pushed last first, so the array is the final push before
// each array_push, and popz.v drops the unused result. The comparator returns argument1 minus
// argument0: for 5 and 1 that is -4, which puts 5 in front.
TEST_F(BuiltinGame, ResultsPrintedThroughShowDebugMessage)
{
    // results = [ string_pos("é", "aébé"), string_last_pos("é", "aébé"), string_char_at("aébé", 4),
    //             string_copy("aébé", 2, 2), dsin(180), round(2.5), median(1, 2, 3, 4), point_direction(0, 0, 0, 10),
    //             string_count("aa", "aaaa"), string_upper("abc") ]
    // show_debug_message(results); then numbers = array_create(3), with 1, 5 and 2 pushed, sorted
    // by a script comparator that puts bigger numbers first; show_debug_message(numbers) and of
    // array_length(results).
    Load(R"(
.code bigger_first args=2
    push.v args.argument1
    push.v args.argument0
    sub.v.v
    ret.v
.script bigger_first bigger_first
.code main
    pushi.e 0
    conv.i.v
    call.i array_create, 1
    pop.v.v global.results

    push.s "aébé"
    conv.s.v
    push.s "é"
    conv.s.v
    call.i string_pos, 2
    push.v global.results
    call.i array_push, 2
    popz.v

    push.s "aébé"
    conv.s.v
    push.s "é"
    conv.s.v
    call.i string_last_pos, 2
    push.v global.results
    call.i array_push, 2
    popz.v

    pushi.e 4
    conv.i.v
    push.s "aébé"
    conv.s.v
    call.i string_char_at, 2
    push.v global.results
    call.i array_push, 2
    popz.v

    pushi.e 2
    conv.i.v
    pushi.e 2
    conv.i.v
    push.s "aébé"
    conv.s.v
    call.i string_copy, 3
    push.v global.results
    call.i array_push, 2
    popz.v

    pushi.e 180
    conv.i.v
    call.i dsin, 1
    push.v global.results
    call.i array_push, 2
    popz.v

    push.d 2.5
    conv.d.v
    call.i round, 1
    push.v global.results
    call.i array_push, 2
    popz.v

    pushi.e 4
    conv.i.v
    pushi.e 3
    conv.i.v
    pushi.e 2
    conv.i.v
    pushi.e 1
    conv.i.v
    call.i median, 4
    push.v global.results
    call.i array_push, 2
    popz.v

    pushi.e 10
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 0
    conv.i.v
    call.i point_direction, 4
    push.v global.results
    call.i array_push, 2
    popz.v

    push.s "aaaa"
    conv.s.v
    push.s "aa"
    conv.s.v
    call.i string_count, 2
    push.v global.results
    call.i array_push, 2
    popz.v

    push.s "abc"
    conv.s.v
    call.i string_upper, 1
    push.v global.results
    call.i array_push, 2
    popz.v

    push.v global.results
    call.i show_debug_message, 1
    popz.v

    pushi.e 2
    conv.i.v
    pushi.e 5
    conv.i.v
    pushi.e 1
    conv.i.v
    pushi.e 3
    conv.i.v
    call.i array_create, 1
    pop.v.v global.numbers
    push.v global.numbers
    call.i array_push, 4
    popz.v

    push.i 100000
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    push.v global.numbers
    call.i array_sort, 2
    popz.v

    push.v global.numbers
    call.i show_debug_message, 1
    popz.v
    push.v global.results
    call.i array_length, 1
    call.i show_debug_message, 1
    popz.v
.globalinit main
)");
    // The init code has run by the time this returns, because the console text is checked right
    // after it.
    Prepare();
    // Positions count characters: the last "é" is the 4th character though it starts at the 5th
    // byte. round(2.5) goes to the even 2, median of four values takes the upper middle one, 3,
    // and "aa" is found 3 times in "aaaa" because matches may overlap. Strings inside an array are
    // printed in quotes. The second line is three zeros from array_create plus 1, 5 and 2, sorted
    // from the biggest down.
    EXPECT_EQ(m_console.text, "[ 2,4,\"é\",\"éb\",0,2,3,270,3,\"ABC\" ]\n"
                              "[ 5,2,1,0,0,0 ]\n"
                              "10\n");
}

} // namespace
