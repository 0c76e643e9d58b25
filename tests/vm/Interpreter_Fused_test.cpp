// The sequences the interpreter runs as one step (a local or argument combined with a constant
// and stored back, a loop test and its branch, array elements and struct members) give what the
// single instructions give, including where the one-step way must give up: each case runs with
// every path of the interpreter on and with each one off, against the plain run.
#include "Path_Runs.h"

namespace {

struct FusedCase {
    const char* name;
    const char* code;     // ends with the result in global.r
    const char* expected; // the text of global.r, or "error: <message>"
};

const FusedCase kFusedCases[] = {
    {"an int32 stored in a local is a real", "push.i 2147483647\n pop.v.i local.a\n push.v local.a\n pushi.e 1\n"
                                             " add.i.v\n pop.v.v local.a\n push.v local.a\n pop.v.v global.r",
     "2147483648"},
    {"real local times int32", "push.d 1.5\n pop.v.d local.a\n push.v local.a\n pushi.e 3\n mul.i.v\n pop.v.v global.r",
     "4.50"},
    {"two locals", "pushi.e 7\n pop.v.i local.a\n push.d 0.5\n pop.v.d local.b\n push.v local.a\n push.v local.b\n"
                   " sub.v.v\n pop.v.v global.r",
     "6.50"},
    {"real division", "pushi.e 7\n pop.v.i local.a\n push.v local.a\n pushi.e 2\n div.i.v\n pop.v.v global.r", "3.50"},
    {"int32 mod by zero", "pushi.e 5\n pop.v.i local.a\n push.v local.a\n pushi.e 0\n mod.i.v\n pop.v.v global.r",
     "error: DoMod :: Divide by zero"},
    {"real mod by zero", "push.d 5\n pop.v.d local.a\n push.v local.a\n pushi.e 0\n mod.i.v\n pop.v.v global.r",
     "error: DoMod :: Divide by zero"},
    {"text local plus a number", "push.s \"a\"\n conv.s.v\n pop.v.v local.a\n push.v local.a\n pushi.e 1\n add.i.v\n"
                                 " pop.v.v global.r",
     "error: DoAdd :: Execution Error"},
    {"constant on a stacked value", "pushi.e 9\n pop.v.i local.a\n push.v local.a\n pushi.e 4\n mod.i.v\n"
                                    " pop.v.v global.r",
     "1"},
    {"stacked values stored into a local holding text",
     "push.s \"t\"\n conv.s.v\n pop.v.v local.a\n pushi.e 2\n conv.i.v\n pushi.e 3\n conv.i.v\n add.v.v\n"
     " pop.v.v local.a\n push.v local.a\n pop.v.v global.r",
     "5"},
    {"loop test counts", "pushi.e 0\n pop.v.i local.i\nagain:\n push.v local.i\n pushi.e 1\n add.i.v\n pop.v.v local.i\n"
                         " push.v local.i\n pushi.e 3\n set.i.v <\n bt again\n push.v local.i\n pop.v.v global.r",
     "3"},
    {"loop test within epsilon", "push.d 0.9999999\n pop.v.d local.a\n push.v local.a\n pushi.e 1\n set.i.v <\n"
                                 " bf done\n pushi.e 1\n pop.v.i global.r\n b out\ndone:\n pushi.e 2\n pop.v.i global.r\nout:",
     "2"},
    {"branch into the middle runs the rest alone",
     "pushi.e 5\n pop.v.i local.a\n push.d 1.5\n conv.d.v\n b mid\n push.v local.a\nmid:\n pushi.e 2\n add.i.v\n"
     " pop.v.v local.a\n push.v local.a\n pop.v.v global.r",
     "3.50"},
    {"array elements written and read through locals",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n pushi.e 6\n conv.i.v\n pushi.e 2\n pop.v.v local.items[]\n"
     " pushi.e 2\n push.v local.items[]\n pushi.e 1\n push.v local.items[]\n add.v.v\n pop.v.v global.r",
     "6"},
    {"element at a local index, a fraction truncated",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n push.d 1.7\n pop.v.d local.k\n pushi.e 6\n conv.i.v\n"
     " push.v local.k\n conv.v.i\n pop.v.v local.items[]\n push.v local.k\n conv.v.i\n push.v local.items[]\n"
     " pushi.e 0\n push.v local.items[]\n add.v.v\n pop.v.v global.r",
     "6"},
    {"element beyond the end", "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n pushi.e 3\n push.v local.items[]\n"
                               " pop.v.v global.r",
     "error: Push :: Execution Error - Variable Index [3] out of range [0] - -7.items(100002,3)"},
    {"struct member counted up",
     "pushi.e 0\n conv.i.v\n push.s \"count\"\n conv.s.v\n call.i @@NewObject@@, 2\n pop.v.v local.obj\n"
     " push.v local.obj\n pushi.e -9\n push.v popped.count\n pushi.e 1\n add.i.v\n push.v local.obj\n pushi.e -9\n"
     " pop.v.v popped.count\n push.v local.obj\n pushi.e -9\n push.v popped.count\n pop.v.v global.r",
     "1"},
    {"missing struct member", "pushi.e 0\n conv.i.v\n push.s \"count\"\n conv.s.v\n call.i @@NewObject@@, 2\n"
                              " pop.v.v local.obj\n push.v local.obj\n pushi.e -9\n push.v popped.other\n pop.v.v global.r",
     "error: Push :: Execution Error - Variable Get -9.other(100000, -2147483648)"},
    // A script call whose argument is computed in the same step, and returns of an argument or of
    // a sum straight to the caller; each gives up where the value is not a plain number.
    {"recursion with computed arguments",
     "pushi.e 10\n conv.i.v\n call.i fib, 1\n pop.v.v global.r\n"
     ".code fib args=1\n push.v args.argument0\n pushi.e 2\n set.i.v <\n bf more\n push.v args.argument0\n ret.v\n"
     "more:\n push.v args.argument0\n pushi.e 1\n sub.i.v\n call.i fib, 1\n push.v args.argument0\n pushi.e 2\n"
     " sub.i.v\n call.i fib, 1\n add.v.v\n ret.v\n.script fib fib",
     "55"},
    // Over eight thousand calls: the loop test passes the message pump on its 4096th branches.
    {"recursion past the message pump",
     "pushi.e 18\n conv.i.v\n call.i fib, 1\n pop.v.v global.r\n"
     ".code fib args=1\n push.v args.argument0\n pushi.e 2\n set.i.v <\n bf more\n push.v args.argument0\n ret.v\n"
     "more:\n push.v args.argument0\n pushi.e 1\n sub.i.v\n call.i fib, 1\n push.v args.argument0\n pushi.e 2\n"
     " sub.i.v\n call.i fib, 1\n add.v.v\n ret.v\n.script fib fib",
     "2584"},
    {"text argument in a computed call argument",
     "push.s \"a\"\n conv.s.v\n call.i f, 1\n pop.v.v global.r\n"
     ".code f args=1\n push.v args.argument0\n pushi.e 1\n sub.i.v\n call.i f, 1\n ret.v\n.script f f",
     "error: unable to convert string \"a\" to float"},
    // An error below calls entered in place (one with a computed argument, one of an argument
    // pushed alone) names each caller's line: the position each call saved for its caller.
    {"error below calls made in place",
     "pushi.e 3\n conv.i.v\n call.i f, 1\n pop.v.v global.r\n"
     ".code f args=1\n push.v args.argument0\n pushi.e 1\n sub.i.v\n call.i g, 1\n ret.v\n"
     ".code g args=1\n push.v args.argument0\n call.i h, 1\n ret.v\n"
     ".code h args=1\n push.s \"a\"\n conv.s.v\n pushi.e 1\n sub.i.v\n ret.v\n.script f f\n.script g g\n.script h h",
     "error: unable to convert string \"a\" to float"},
    // A call as its block's last instruction: the return made in place lands at the block's
    // end, and the script that ran off it gives 0.
    {"call ending its script", "pushi.e 4\n conv.i.v\n call.i f, 1\n pop.v.v global.r\n"
                               ".code f args=1\n push.v args.argument0\n pushi.e 1\n sub.i.v\n call.i g, 1\n"
                               ".code g args=1\n push.v args.argument0\n ret.v\n.script f f\n.script g g",
     "0"},
    {"text argument returned", "push.s \"a\"\n conv.s.v\n call.i f, 1\n pop.v.v global.r\n"
                               ".code f args=1\n push.v args.argument0\n ret.v\n.script f f",
     "a"},
    {"argument beyond those given returned", "call.i f, 0\n call.i @@typeof@@, 1\n pop.v.v global.r\n"
                                             ".code f\n push.v args.argument1\n ret.v\n.script f f",
     "undefined"},
    // The loop test compares within the tolerance math_set_epsilon sets, as every comparison does.
    {"tolerance set by the built-in",
     "push.d 0.5\n conv.d.v\n call.i math_set_epsilon, 1\n popz.v\n push.d 1.2\n pop.v.d local.a\n"
     " push.v local.a\n push.d 1.6\n set.d.v ==\n bt same\n pushi.e 0\n pop.v.i global.r\n b done\n"
     "same:\n pushi.e 1\n pop.v.i global.r\ndone:\n push.d 0.00001\n conv.d.v\n call.i math_set_epsilon, 1\n popz.v",
     "1"},
    // A branch on an argument that is not finite, or just within the tolerance of the constant.
    {"infinite argument compared",
     "push.d 1e308\n push.d 1e308\n mul.d.d\n conv.d.v\n call.i f, 1\n pop.v.v global.r\n"
     ".code f args=1\n push.v args.argument0\n pushi.e 2\n set.i.v <\n bf big\n pushi.e 1\n conv.i.v\n ret.v\n"
     "big:\n pushi.e 2\n conv.i.v\n ret.v\n.script f f",
     "2"},
    {"argument within the tolerance of the constant",
     "push.d 1.999999\n conv.d.v\n call.i f, 1\n pop.v.v global.r\n"
     ".code f args=1\n push.v args.argument0\n pushi.e 2\n set.i.v <\n bf same\n pushi.e 1\n conv.i.v\n ret.v\n"
     "same:\n pushi.e 2\n conv.i.v\n ret.v\n.script f f",
     "2"},
    {"texts joined and returned", "push.s \"a\"\n conv.s.v\n push.s \"b\"\n conv.s.v\n call.i f, 2\n"
                                  " pop.v.v global.r\n"
                                  ".code f args=2\n push.v args.argument0\n push.v args.argument1\n add.v.v\n ret.v\n"
                                  ".script f f",
     "ba"},
};

class FusedTest : public PathTest, public ::testing::WithParamInterface<FusedCase> {};

} // namespace

TEST_P(FusedTest, GivesWhatTheSingleStepsGive)
{
    ExpectSameOnEveryPath(GetParam().code, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FusedTest, ::testing::ValuesIn(kFusedCases),
                         [](const ::testing::TestParamInfo<FusedCase>& info) { return GameTest_CaseName(info.param.name); });
