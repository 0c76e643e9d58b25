// Loops over locals started from integer constants, as the compiler writes them: products and mod
// or div by constants accumulated in a local, counters tested against constants and globals, and
// the arithmetic of a vertex's position and colour from a counter and a global. The locals hold
// reals or int32s; the cases take int32 arithmetic that wraps past 32 bits, negative dividends, and tests of a
// local against a global, a real, an int64 and a text. Each case runs with every path of the
// interpreter on and with each one off, and each run must give what the single instructions give:
// the value and its kind (global.r is "value kind"), or the same error.
#include "Path_Runs.h"

namespace {

struct IntegerLoopCase {
    const char* name;
    const char* code;     // "main" leaves its result in local.v, or an error
    const char* expected; // "value kind", or "error: <message>"
};

// local.name++ as the compiler writes it.
#define STEP(name) "push.v local." name "\n push.e 1\n add.i.v\n pop.v.v local." name "\n "
// for (local.i = 0; local.i <= last; local.i++) body; last is the push of the bound, of type t.
#define FOR_TYPED(i, label, last, t, body)                                                                        \
    "pushi.e 0\n pop.v.i local." i "\n" label ":\n pushl.v local." i "\n " last "\n set." t ".v <=\n bf " label  \
    "_end\n " body STEP(i) "b " label "\n" label "_end:\n "
#define FOR(i, label, last, body) FOR_TYPED(i, label, last, "i", body)
// local.name = an int32: what a buffer's signed 32-bit word reads back as (a constant pushed and
// stored would be a real).
#define INT32(name, value)                                                                                        \
    "pushi.e 1\n conv.i.v\n pushi.e 0\n conv.i.v\n pushi.e 4\n conv.i.v\n call.i buffer_create, 3\n"                \
    " pop.v.v local.buffer\n push.i " value "\n conv.i.v\n pushi.e 6\n conv.i.v\n pushi.e 0\n conv.i.v\n"             \
    " pushl.v local.buffer\n call.i buffer_poke, 4\n popz.v\n pushi.e 6\n conv.i.v\n pushi.e 0\n conv.i.v\n"          \
    " pushl.v local.buffer\n call.i buffer_peek, 3\n pop.v.v local." name "\n pushl.v local.buffer\n"                \
    " call.i buffer_delete, 1\n popz.v\n "
// local.t = (local.t + local.i * local.j) op divisor
#define ACCUMULATE(op, divisor)                                                                                   \
    "pushl.v local.t\n pushl.v local.i\n pushl.v local.j\n mul.v.v\n add.v.v\n " divisor "\n " op                 \
    "\n pop.v.v local.t\n "
#define RESULT(value) value "\n pop.v.v local.v\n "

const IntegerLoopCase kIntegerLoopCases[] = {
    {"a product accumulated mod a large constant",
     "pushi.e 0\n pop.v.i local.t\n " FOR("i", "outer", "push.i 40", FOR("j", "inner", "pushi.e 60", ACCUMULATE("mod.i.v", "push.i 40009")))
         RESULT("pushl.v local.t"),
     "20267 real"},
    {"a product accumulated into an int32",
     INT32("t", "3") FOR("i", "outer", "pushi.e 9", FOR("j", "inner", "pushi.e 9", ACCUMULATE("mod.i.v", "pushi.e 1000")))
         RESULT("pushl.v local.t"),
     "28 real"},
    {"int32 products that wrap past 32 bits",
     INT32("t", "1") INT32("k", "46341") FOR("i", "again", "pushi.e 3", "pushl.v local.t\n pushl.v local.k\n mul.v.v\n pop.v.v local.t\n ")
         RESULT("pushl.v local.t"),
     "21464689 int32"},
    {"int32 sums that wrap past 32 bits",
     INT32("t", "2000000000") FOR("i", "again", "pushi.e 2", "pushl.v local.t\n pushl.v local.t\n add.v.v\n pop.v.v local.t\n ")
         RESULT("pushl.v local.t"),
     "-1179869184 int32"},
    {"negative dividends by mod and div",
     "pushi.e 0\n pop.v.i local.t\n " FOR("i", "outer", "pushi.e 7", FOR("j", "inner", "pushi.e 5",
         "pushl.v local.t\n pushi.e 0\n pushl.v local.i\n pushl.v local.j\n mul.v.v\n sub.v.i\n pushi.e 4\n mod.i.v\n"
         " add.v.v\n pushi.e 0\n pushl.v local.i\n sub.v.i\n pushi.e 3\n rem.i.v\n add.v.v\n pushl.v local.j\n"
         " push.i -5\n rem.i.v\n add.v.v\n pop.v.v local.t\n "))
         RESULT("pushl.v local.t"),
     "-94 real"},
    {"int32 locals by mod and div with negative operands",
     INT32("a", "-17") INT32("b", "5") INT32("t", "0") FOR("i", "again", "pushi.e 3",
         "pushl.v local.t\n pushl.v local.a\n pushl.v local.b\n mod.v.v\n add.v.v\n pushl.v local.a\n pushi.e -4\n"
         " rem.i.v\n add.v.v\n pop.v.v local.t\n ")
         RESULT("pushl.v local.t"),
     "8 int32"},
    {"accumulations by mod that leave the integers",
     "pushi.e 0\n pop.v.i local.t\n pushi.e 0\n pop.v.i local.u\n push.d 4503599627370496\n pop.v.d local.w\n "
     FOR("i", "outer", "pushi.e 30", FOR("j", "inner", "pushi.e 20",
         "pushl.v local.t\n pushl.v local.i\n pushl.v local.j\n mul.v.v\n pushi.e 200\n sub.i.v\n add.v.v\n"
         " pushi.e -7\n mod.i.v\n pop.v.v local.t\n pushl.v local.u\n push.d 0.25\n add.d.v\n pushi.e 3\n mod.i.v\n"
         " pop.v.v local.u\n pushl.v local.w\n push.d 4503599627370497\n add.d.v\n push.i 1000000007\n mod.i.v\n"
         " pop.v.v local.w\n pushl.v local.j\n pushi.e 13\n set.i.v ==\n bf keep\n pushl.v local.t\n pushi.e 3\n"
         " add.i.v\n pop.v.v local.t\nkeep:\n "))
         RESULT("pushl.v local.t\n pushi.e 1000\n mul.i.v\n pushl.v local.u\n add.v.v\n pushl.v local.w\n add.v.v"),
     "491137490.75 real"},
    {"a counter tested against a global",
     "push.i 70000\n conv.i.v\n pop.v.v global.count\n pushi.e 0\n pop.v.i local.t\n pushi.e 0\n pop.v.i local.i\n"
     "again:\n pushl.v local.i\n push.v global.count\n set.v.v <\n bf done\n pushl.v local.t\n pushl.v local.i\n"
     " pushi.e 3\n mod.i.v\n add.v.v\n pop.v.v local.t\n " STEP("i") "b again\ndone:\n " RESULT("pushl.v local.t"),
     "69999 real"},
    {"a counter tested against a global holding a real",
     "push.d 2.5\n pop.v.d global.count\n pushi.e 0\n pop.v.i local.t\n pushi.e 0\n pop.v.i local.i\n"
     "again:\n pushl.v local.i\n push.v global.count\n set.v.v <\n bf done\n pushl.v local.t\n push.v global.count\n"
     " add.v.v\n pop.v.v local.t\n " STEP("i") "b again\ndone:\n " RESULT("pushl.v local.t"),
     "7.50 real"},
    {"a global that comes to hold text",
     "pushi.e 0\n pop.v.i global.g\n pushi.e 0\n pop.v.i local.t\n " FOR("i", "again", "pushi.e 4",
         "pushl.v local.t\n push.v global.g\n add.v.v\n pop.v.v local.t\n pushl.v local.i\n pushi.e 2\n set.i.v ==\n"
         " bf go\n push.s \"x\"\n conv.s.v\n pop.v.v global.g\ngo:\n ")
         RESULT("pushl.v local.t"),
     "error: unable to convert string \"x\" to float"},
    {"a local tested against a real",
     "pushi.e 0\n pop.v.i local.t\n " FOR_TYPED("i", "again", "push.d 6.5", "d", "pushl.v local.t\n pushl.v local.i\n add.v.v\n pop.v.v local.t\n ")
         RESULT("pushl.v local.t"),
     "21 real"},
    {"a local tested against an int64",
     "pushi.e 0\n pop.v.i local.t\n " FOR_TYPED("i", "again", "push.l 6", "l", "pushl.v local.t\n pushl.v local.i\n add.v.v\n pop.v.v local.t\n ")
         RESULT("pushl.v local.t"),
     "21 real"},
    {"a local tested against a text",
     "pushi.e 0\n pop.v.i local.t\n " FOR_TYPED("i", "again", "push.s \"6\"\n conv.s.v", "v",
                                         "pushl.v local.t\n pushl.v local.i\n add.v.v\n pop.v.v local.t\n ")
         RESULT("pushl.v local.t"),
     "21 real"},
    {"an int32 counter tested against a constant",
     INT32("t", "0") INT32("i", "0") "again:\n pushl.v local.i\n pushi.e 9\n set.i.v <=\n bf done\n pushl.v local.t\n"
     " pushl.v local.i\n pushi.e 3\n mul.i.v\n add.v.v\n pop.v.v local.t\n " STEP("i") "b again\ndone:\n "
         RESULT("pushl.v local.i"),
     "10 int32"},
    {"a vertex's position and colour from a counter and a global",
     "push.i 7\n pop.v.i global.frames\n pushi.e 0\n pop.v.i local.s\n " FOR("v", "fill", "push.i 299",
         "pushl.v local.v\n pushi.e 3\n mod.i.v\n pop.v.v local.k\n pushl.v local.v\n pushl.v local.k\n sub.v.v\n"
         " pushi.e 3\n rem.i.v\n pop.v.v local.n\n pushl.v local.n\n pushi.e 160\n mod.i.v\n pushi.e 4\n mul.i.v\n"
         " push.v global.frames\n pushi.e 4\n mod.i.v\n add.v.v\n pushl.v local.k\n pushi.e 2\n mod.i.v\n pushi.e 4\n"
         " mul.i.v\n add.v.v\n pop.v.v local.x\n pushl.v local.n\n pushi.e 7\n mul.i.v\n pushi.e 256\n mod.i.v\n"
         " pushi.e 256\n mul.i.v\n push.i 8388608\n add.i.v\n pop.v.v local.c\n pushl.v local.s\n pushl.v local.x\n"
         " add.v.v\n pushl.v local.c\n push.i 65536\n mod.i.v\n add.v.v\n pop.v.v local.s\n ")
         RESULT("pushl.v local.s"),
     "9173788 real"},
};

#undef STEP
#undef FOR
#undef FOR_TYPED
#undef INT32
#undef ACCUMULATE
#undef RESULT

// global.r = string(local.v) + " " + its kind: string_copy("realint32int64", 1 + 4 * is_int32(v) +
// 9 * is_int64(v), 4 + is_int32(v) + is_int64(v)).
constexpr const char* kResultText =
    "pushl.v local.v\n call.i string, 1\n push.s \" \"\n conv.s.v\n add.v.v\n"
    " pushl.v local.v\n call.i is_int32, 1\n pushl.v local.v\n call.i is_int64, 1\n add.v.v\n pushi.e 4\n add.i.v\n"
    " pushl.v local.v\n call.i is_int32, 1\n pushi.e 4\n mul.i.v\n pushl.v local.v\n call.i is_int64, 1\n pushi.e 9\n"
    " mul.i.v\n add.v.v\n pushi.e 1\n add.i.v\n push.s \"realint32int64\"\n conv.s.v\n call.i string_copy, 3\n add.v.v\n"
    " pop.v.v global.r";

class IntegerLoopTest : public PathTest, public ::testing::WithParamInterface<IntegerLoopCase> {};

} // namespace

TEST_P(IntegerLoopTest, GivesWhatTheSingleStepsGive)
{
    ExpectSameOnEveryPath(std::string(GetParam().code) + kResultText, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerLoopTest, ::testing::ValuesIn(kIntegerLoopCases),
                         [](const ::testing::TestParamInfo<IntegerLoopCase>& info) {
                             return GameTest_CaseName(info.param.name);
                         });
