// Built-in calls as games make them: number built-ins in a loop, with fewer or more arguments than
// they are registered for, with results that are not numbers, with too few values on the stack,
// and raising errors, at the top level and inside a script; and text appended to a local piece
// by piece, alone and shared. Each case runs with every path of the
// interpreter on and with each one off (the dispatch loop calls some built-ins in place), and each
// run must give what the plain run gives, errors with the same text at the same place.
#include "Path_Runs.h"

namespace {

struct BuiltinCallCase {
    const char* name;
    const char* code;     // "main" ends with its result in global.r; other blocks may follow
    const char* expected; // the text of global.r, or "error: <message>"
};

// for (local.i = 0; local.i < n; local.i++) body
#define FOR(i, label, n, body)                                                                                    \
    "pushi.e 0\n pop.v.i local." i "\n" label ":\n pushl.v local." i "\n pushi.e " n "\n set.i.v <\n bf "          \
    label "_end\n " body "push.v local." i "\n push.e 1\n add.i.v\n pop.v.v local." i "\n b " label "\n" label    \
    "_end:\n "
// local.name += "text" as the compiler writes it
#define APPEND(name, text) "push.v local." name "\n push.s \"" text "\"\n add.s.v\n pop.v.v local." name "\n "
// local.t += value
#define ADD_TO_T(value) "pushl.v local.t\n " value "\n add.v.v\n pop.v.v local.t\n "

const BuiltinCallCase kCases[] = {
    {"number built-ins in a loop",
     "pushi.e 0\n pop.v.i local.t\n " FOR(
         "i", "again", "100",
         ADD_TO_T("pushl.v local.i\n pushi.e 50\n sub.i.v\n call.i abs, 1") ADD_TO_T(
             "pushi.e 7\n conv.i.v\n pushl.v local.i\n call.i min, 2")
             ADD_TO_T("pushi.e 30\n conv.i.v\n pushl.v local.i\n call.i max, 2")
                 ADD_TO_T("pushl.v local.i\n pushi.e 50\n sub.i.v\n call.i sign, 1"))
         "pushl.v local.t\n pop.v.v global.r",
     "8586"},
    {"a result that is one of the arguments",
     "push.l 5000000000\n conv.l.v\n push.d 2.5\n conv.d.v\n call.i max, 2\n pop.v.v global.r", "5000000000"},
    {"any number of arguments, none given", "call.i min, 0\n pop.v.v global.r", "0"},
    {"fewer arguments than registered", "call.i abs, 0\n pop.v.v global.r",
     "error: abs argument 1 incorrect type (undefined) expecting a Number (ZqGR)"},
    {"more arguments than registered",
     "pushi.e 1\n conv.i.v\n pushi.e -3\n conv.i.v\n call.i abs, 2\n pop.v.v global.r", "3"},
    {"too few values on the stack", "call.i abs, 3\n pop.v.v global.r",
     "error: Stack underflow - the code popped values it never pushed"},
    {"a text where a number belongs",
     "push.s \"a\"\n conv.s.v\n call.i abs, 1\n pop.v.v global.r", "error: abs argument 1 incorrect type (string) expecting a Number (ZqGR)"},
    {"an error raised in a built-in inside a script",
     "pushi.e 2\n conv.i.v\n call.i f, 1\n pop.v.v global.r\n"
     ".code f args=1\n push.v args.argument0\n call.i sign, 1\n pop.v.v local.s\n"
     " push.s \"b\"\n conv.s.v\n pushl.v local.s\n call.i max, 2\n ret.v\n.script f f",
     "error: max argument 2 incorrect type (string) expecting a Number (ZqGR)"},
    // The catch block starts at byte 0x4c; the failing call is the twelfth word.
    {"an error caught by the script, with its line",
     "push.i 0x4c\n conv.i.v\n pushi.e -1\n conv.i.v\n call.i @@try_hook@@, 2\n popz.v\n"
     " push.s \"a\"\n conv.s.v\n call.i abs, 1\n pop.v.v global.r\n call.i @@try_unhook@@, 0\n popz.v\n b done\n"
     "catch:\n pop.v.v local.e\n call.i @@finish_catch@@, 0\n popz.v\n"
     " pushl.v local.e\n pushi.e -9\n push.v popped.line\n pop.v.v global.r\ndone:",
     "12"},
    // The scope pushed before the index leaves the call's arguments on a 4-byte boundary.
    {"arguments off the 8-byte boundary",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " FOR("i", "again", "3",
         "pushl.v local.i\n pushi.e -7\n pushl.v local.a\n call.i array_length, 1\n conv.v.i\n"
         " pop.v.v popped(-7).a[]\n ")
     "pushi.e -7\n pushi.e -2\n conv.i.v\n call.i abs, 1\n conv.v.i\n push.v popped(-7).a[]\n"
     " pushl.v local.a\n call.i array_length, 1\n add.v.v\n pop.v.v global.r",
     "5"},
    {"an error raised with arguments off the 8-byte boundary",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n pushi.e -7\n push.s \"x\"\n conv.s.v\n call.i abs, 1\n"
     " conv.v.i\n push.v popped(-7).a[]\n pop.v.v global.r",
     "error: abs argument 1 incorrect type (string) expecting a Number (ZqGR)"},
    {"text appended to a local, and a copy taken between",
     "push.s \"\"\n conv.s.v\n pop.v.v local.u\n " FOR("i", "first", "2", APPEND("u", "ab"))
     "pushl.v local.u\n pop.v.v local.t\n " FOR("j", "second", "5", APPEND("u", "ab"))
     "pushl.v local.t\n push.s \"|\"\n add.s.v\n pushl.v local.u\n add.v.v\n pop.v.v global.r",
     "abab|ababababababab"},
    {"text grown far past its first block",
     "push.s \"x\"\n conv.s.v\n pop.v.v local.u\n " FOR("i", "first", "3000", APPEND("u", "ab"))
     "pushl.v local.u\n pop.v.v local.t\n " FOR("j", "second", "3000", APPEND("u", "cd"))
     "pushl.v local.t\n call.i string_length, 1\n push.i 100000\n mul.i.v\n pushl.v local.u\n"
     " call.i string_length, 1\n add.v.v\n pop.v.v global.r",
     "600112001"},
    // Texts move into the elements; a text an element held is let go, and a shared copy of the
    // array keeps what the copy-on-write rules give it.
    {"texts stored into the elements of a local array",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " FOR("i", "fill", "5",
         "push.s \"ab\"\n conv.s.v\n pushi.e -7\n pushl.v local.a\n call.i array_length, 1\n conv.v.i\n"
         " pop.v.v popped(-7).a[]\n ")
     FOR("j", "over", "4", "pushl.v local.j\n pushi.e 65\n add.i.v\n call.i chr, 1\n pushi.e -7\n pushi.e 1\n"
         " pop.v.v popped(-7).a[]\n ")
     "pushi.e 7\n conv.i.v\n pushi.e -7\n pushi.e 2\n pop.v.v popped(-7).a[]\n"
     " push.s \"cd\"\n conv.s.v\n pushi.e -7\n pushi.e 2\n pop.v.v popped(-7).a[]\n"
     " pushl.v local.a\n pop.v.v local.b\n"
     " push.s \"zz\"\n conv.s.v\n pushi.e -7\n pushi.e 0\n pop.v.v popped(-7).a[]\n"
     " pushi.e -7\n pushi.e 0\n push.v popped(-7).a[]\n pushi.e -7\n pushi.e 1\n push.v popped(-7).a[]\n add.v.v\n"
     " pushi.e -7\n pushi.e 2\n push.v popped(-7).a[]\n add.v.v\n"
     " pushi.e -7\n pushi.e 0\n push.v popped(-7).b[]\n add.v.v\n"
     " pushl.v local.a\n call.i array_length, 1\n call.i string, 1\n add.v.v\n pop.v.v global.r",
     "zzDcdzz5"},
    // chr gives records that every one-character text of it shares: text built on one must not
    // change the others.
    {"single characters extended and compared",
     "pushi.e 66\n conv.i.v\n call.i chr, 1\n pop.v.v local.c\n " APPEND("c", "x")
     "pushi.e 66\n conv.i.v\n call.i chr, 1\n pop.v.v local.d\n " APPEND("d", "y")
     "pushl.v local.c\n pushl.v local.d\n add.v.v\n pushi.e 66\n conv.i.v\n call.i chr, 1\n add.v.v\n"
     " pop.v.v global.r",
     "BxByB"},
    // Lengths are counted in characters, sixteen and sixty-four bytes of plain ASCII at a time.
    {"the length of long texts with characters of more than one byte",
     "push.s \"abc\"\n conv.s.v\n pop.v.v local.s\n " FOR("i", "grow", "6",
         "pushl.v local.s\n pushl.v local.s\n add.v.v\n pop.v.v local.s\n ")
     "pushl.v local.s\n push.s \"\u00e9\"\n add.s.v\n pushl.v local.s\n add.v.v\n pop.v.v local.u\n"
     " pushl.v local.u\n call.i string_length, 1\n push.i 1000\n mul.i.v\n"
     " pushl.v local.u\n call.i string_byte_length, 1\n add.v.v\n"
     " push.s \"\u00e9\u00e9\"\n conv.s.v\n call.i string_length, 1\n add.v.v\n pop.v.v global.r",
     "385388"},
    // A text joined from plain ASCII parts is measured without reading it; a piece of other
    // characters appended to it, or a character split between two pieces, is counted again.
    {"the length of plain text after pieces of other characters",
     "push.s \"ab\"\n conv.s.v\n pop.v.v local.s\n " FOR("i", "grow", "7",
         "pushl.v local.s\n pushl.v local.s\n add.v.v\n pop.v.v local.s\n ")
     "pushl.v local.s\n call.i string_length, 1\n pop.v.v local.t\n " APPEND("s", "\xC3")
     "pushl.v local.s\n call.i string_length, 1\n push.i 1000\n mul.i.v\n pushl.v local.t\n add.v.v\n"
     " pop.v.v local.t\n " APPEND("s", "\xA9")
     "pushl.v local.s\n pushl.v local.s\n add.v.v\n call.i string_length, 1\n push.i 1000000\n mul.i.v\n"
     " pushl.v local.t\n add.v.v\n pop.v.v global.r",
     "514257256"},
    {"text appended to a local that holds a number",
     "pushi.e 1\n pop.v.i local.u\n " APPEND("u", "ab") "pushl.v local.u\n pop.v.v global.r",
     "error: unable to convert string \"ab\" to float"},
};

#undef FOR
#undef APPEND
#undef ADD_TO_T

class BuiltinCallTest : public PathTest, public ::testing::WithParamInterface<BuiltinCallCase> {};

} // namespace

TEST_P(BuiltinCallTest, GivesWhatTheSingleStepsGive)
{
    ExpectSameOnEveryPath(GetParam().code, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuiltinCallTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BuiltinCallCase>& info) {
                             return GameTest_CaseName(info.param.name);
                         });
