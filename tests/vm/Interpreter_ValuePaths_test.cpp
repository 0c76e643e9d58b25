// Struct members and array elements accessed again and again at one place in the code: what a
// remembered member cell or an in-order array fill gives must equal what the general access
// gives, whatever changed between two runs of the same instruction.
#include "Path_Runs.h"

namespace {

struct ValuePathCase {
    const char* name;
    const char* code;     // ends with the result in global.r
    const char* expected; // the text of global.r, or "error: <message>"
};

// Two structs, a.count = 1 and b.count = 10; local.obj starts as a; the loop runs twice.
#define TWO_STRUCTS                                                                                                   \
    "pushi.e 1\n conv.i.v\n push.s \"count\"\n conv.s.v\n call.i @@NewObject@@, 2\n pop.v.v local.a\n"                  \
    " pushi.e 10\n conv.i.v\n push.s \"count\"\n conv.s.v\n call.i @@NewObject@@, 2\n pop.v.v local.b\n"               \
    " push.v local.a\n pop.v.v local.obj\n pushi.e 0\n pop.v.i local.total\n pushi.e 0\n pop.v.i local.i\nagain:\n"
#define LOOP_TWICE " push.v local.i\n pushi.e 1\n add.i.v\n pop.v.v local.i\n push.v local.i\n pushi.e 2\n set.i.v <\n bt again\n"
#define READ_COUNT_INTO_TOTAL                                                                                         \
    " push.v local.total\n push.v local.obj\n pushi.e -9\n push.v popped.count\n add.v.v\n pop.v.v local.total\n"

const ValuePathCase kValuePathCases[] = {
    {"one member read from two structs at one place", TWO_STRUCTS READ_COUNT_INTO_TOTAL
     " push.v local.b\n pop.v.v local.obj\n" LOOP_TWICE " push.v local.total\n pop.v.v global.r",
     "11"},
    {"one member counted up in two structs at one place",
     TWO_STRUCTS " push.v local.obj\n pushi.e -9\n push.v popped.count\n pushi.e 1\n add.i.v\n push.v local.obj\n"
                 " pushi.e -9\n pop.v.v popped.count\n push.v local.b\n pop.v.v local.obj\n" LOOP_TWICE
                 " push.v local.a\n pushi.e -9\n push.v popped.count\n pushi.e 100\n mul.i.v\n push.v local.b\n"
                 " pushi.e -9\n push.v popped.count\n add.v.v\n pop.v.v global.r",
     "211"},
    // The removed member's cell is emptied, and another member is made before it comes back.
    {"a member removed and made again between two reads", TWO_STRUCTS READ_COUNT_INTO_TOTAL
     " push.s \"count\"\n conv.s.v\n push.v local.obj\n call.i variable_struct_remove, 2\n popz.v\n"
     " pushi.e 99\n conv.i.v\n push.v local.obj\n pushi.e -9\n pop.v.v popped.other\n"
     " pushi.e 5\n conv.i.v\n push.v local.obj\n pushi.e -9\n pop.v.v popped.count\n" LOOP_TWICE
     " push.v local.total\n pop.v.v global.r",
     "6"},
    {"a removed member read again", TWO_STRUCTS READ_COUNT_INTO_TOTAL
     " push.s \"count\"\n conv.s.v\n push.v local.obj\n call.i variable_struct_remove, 2\n popz.v\n" LOOP_TWICE
     " push.v local.total\n pop.v.v global.r",
     "error: Push :: Execution Error - Variable Get -9.count(100000, -2147483648)"},
    {"a member that comes to hold text is read whole",
     TWO_STRUCTS " push.v local.obj\n pushi.e -9\n push.v popped.count\n pop.v.v local.last\n push.s \"t\"\n conv.s.v\n"
                 " push.v local.obj\n pushi.e -9\n pop.v.v popped.count\n" LOOP_TWICE
                 " push.v local.last\n pop.v.v global.r",
     "t"},
    {"an array filled in order through several growths, then summed",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n pushi.e 0\n pop.v.i local.i\nfill:\n push.v local.i\n"
     " push.v local.i\n conv.v.i\n pop.v.v local.items[]\n push.v local.i\n pushi.e 1\n add.i.v\n pop.v.v local.i\n"
     " push.v local.i\n pushi.e 100\n set.i.v <\n bt fill\n pushi.e 0\n pop.v.i local.total\n pushi.e 0\n"
     " pop.v.i local.i\nsum:\n push.v local.total\n push.v local.i\n conv.v.i\n push.v local.items[]\n add.v.v\n"
     " pop.v.v local.total\n push.v local.i\n pushi.e 1\n add.i.v\n pop.v.v local.i\n push.v local.i\n"
     " pushi.e 100\n set.i.v <\n bt sum\n push.v local.total\n pop.v.v global.r",
     "4950"},
    {"an element past the end fills the gap with zeros",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n pushi.e 1\n conv.i.v\n pushi.e 0\n pop.v.v local.items[]\n"
     " pushi.e 5\n conv.i.v\n pushi.e 3\n pop.v.v local.items[]\n pushi.e 2\n push.v local.items[]\n pushi.e 3\n"
     " push.v local.items[]\n pushi.e 10\n mul.i.v\n add.v.v\n push.v local.items\n call.i array_length, 1\n"
     " pushi.e 100\n mul.i.v\n add.v.v\n pop.v.v global.r",
     "450"},
    {"a negative index is refused",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n pushi.e -1\n pop.v.i local.k\n pushi.e 1\n conv.i.v\n"
     " push.v local.k\n conv.v.i\n pop.v.v local.items[]\n pushi.e 0\n conv.i.v\n pop.v.v global.r",
     "error: Pop :: Execution Error - Variable Index [-1] out of range [0] - -7.items(100002,-1)"},
    // The called script, with an owner of its own, writes the array it was given through its own
    // local: it gets a copy, the caller's stays.
    {"an array written by a called script is copied for it",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n pushi.e 1\n conv.i.v\n pushi.e 0\n pop.v.v local.items[]\n"
     " push.v local.items\n call.i setfirst, 1\n pushi.e 0\n push.v local.items[]\n pushi.e 10\n mul.i.v\n add.v.v\n"
     " pop.v.v global.r\n"
     ".code setfirst args=1\n push.v args.argument0\n pop.v.v local.copy\n pushi.e 4321\n break.e setowner\n pushi.e 7\n conv.i.v\n pushi.e 0\n"
     " pop.v.v local.copy[]\n pushi.e 0\n push.v local.copy[]\n ret.v\n.script setfirst setfirst",
     "17"},
};

#undef TWO_STRUCTS
#undef LOOP_TWICE
#undef READ_COUNT_INTO_TOTAL

class ValuePathTest : public PathTest, public ::testing::WithParamInterface<ValuePathCase> {};

} // namespace

TEST_P(ValuePathTest, GivesWhatTheGeneralAccessGives)
{
    ExpectSameOnEveryPath(GetParam().code, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValuePathTest, ::testing::ValuesIn(kValuePathCases),
                         [](const ::testing::TestParamInfo<ValuePathCase>& info) {
                             return GameTest_CaseName(info.param.name);
                         });
