// Numeric statements that predecoding translates into register programs give what the single
// instructions give: every case runs with every path of the interpreter on and with each one off
// (the translation among them), and each run must give what the plain run gives. The cases cover the arithmetic's edge values, comparisons at the
// epsilon, loops that stay inside one handler, calls of built-ins inside the statements, and every
// way a statement leaves the fast path (values that are not reals, errors, a branch into the
// middle of a chain or a statement).
#include "Path_Runs.h"

#include "core/Message_Pump.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/VM_Exec.h"

namespace {

// One row of the table: a program in the virtual machine's assembly and the text it has to leave.
// Each member points at a string literal, because the macros below paste literals together at
// compile time, so nothing in a row is built at run time or has to be freed. The macros therefore
// take their arguments as quoted text too: a count is "50", not 50.
struct StatementCase {
    // Becomes the last part of the GoogleTest name of the case, so two rows must not share it, nor
    // differ just in punctuation that the conversion to a test name could fold together.
    const char* name;
    // The macros bring fixed labels with them: WHILE_I uses top and done, WHETHER yes and out,
    // FILL fill and SUM sum, so each can stand once in a code entry, and a label written by hand
    // beside them needs another name. LOOP and WHILE_I both count in local.i and reset it to 0, so
    // neither can be nested in the other; the nested loops case writes its inner loop out by hand
    // with local.j.
    const char* code;     // "main" ends with its result in global.r; other blocks may follow
    // Whole reals print without a decimal part and the others with two decimals, as in 180, 1.50
    // and 22840.56. A difference in the third decimal would not show, so a new case about a tiny
    // difference has to scale it up or turn it into a comparison first, as the epsilon cases do
    // with WHETHER.
    const char* expected; // the text of global.r, or "error: <message>"
};

// Sets local.name to a real.
#define REAL(name, value) "push.d " value "\n pop.v.d local." name "\n "
// Adds one to local.name.
#define COUNT_UP(name) "push.v local." name "\n pushi.e 1\n add.i.v\n pop.v.v local." name "\n "
// Ends a case with the value on the stack stored in local.r, then copied to global.r.
#define INTO_R "\n pop.v.v local.r\n push.v local.r\n pop.v.v global.r"
// Sets local.name to a new struct whose member holds value.
#define STRUCT(name, member, value)                                                                               \
    "push.d " value "\n conv.d.v\n push.s \"" member "\"\n conv.s.v\n call.i @@NewObject@@, 2\n pop.v.v local." name "\n "
// obj.member += step
#define MEMBER_ADD(obj, member, step)                                                                             \
    "push.v local." obj "\n pushi.e -9\n push.v popped." member "\n pushi.e " step "\n add.i.v\n push.v local." obj   \
    "\n pushi.e -9\n pop.v.v popped." member "\n "
// The value of obj.member into global.r.
#define MEMBER_INTO_R(obj, member) "push.v local." obj "\n pushi.e -9\n push.v popped." member "\n pop.v.v global.r"
// Runs body for local.i from 0 while below n.
#define LOOP(label, n, body)                                                                                      \
    REAL("i", "0") label ":\n " body COUNT_UP("i") "push.v local.i\n pushi.e " n "\n set.i.v <\n bt " label "\n "
// Runs code when local.i equals n.
#define WHEN_I(n, label, code) "push.v local.i\n pushi.e " n "\n set.i.v ==\n bf " label "\n " code label ":\n "
// local.items[i] = i, then local.total is the sum of local.items[i] for i below n.
#define FILL(n) "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n " LOOP("fill", n, FILL_ONE)
// The value is pushed first and the index above it, and conv.v.i makes the index an int32 before
// the store takes it. FILL can name this macro before its definition, since the name is expanded
// where FILL is used. In FILL each store lands exactly at the current length (i = 3 meets an array
// of three elements), so the array grows by one each turn. It works with whatever local.i holds:
// the negative index case uses it once by itself with i at -1.
#define FILL_ONE "push.v local.i\n push.v local.i\n conv.v.i\n pop.v.v local.items[]\n "
// Starts local.i again at 0, since FILL leaves it at n. The loop is tested at its foot, so even a
// count of 0 would read element 0. The count may differ from the one filled: FILL("5") with
// SUM("6") reads elements 0 to 4 and raises at 5, and after stores at 0, 2, 4, 6 and 8 a SUM("9")
// reads the gaps as 0 and gives 0 + 1 + 2 + 3 + 4 = 10.
#define SUM(n)                                                                                                    \
    REAL("total", "0")                                                                                            \
    LOOP("sum", n, "push.v local.total\n push.v local.i\n conv.v.i\n push.v local.items[]\n add.v.v\n"           \
                   " pop.v.v local.total\n ")                                                                      \
    "push.v local.total\n pop.v.v global.r"
// Follows a comparison: global.r is 1 when it holds, 2 when not.
#define WHETHER "\n bt yes\n pushi.e 2\n pop.v.i global.r\n b out\nyes:\n pushi.e 1\n pop.v.i global.r\nout:"
// Runs body while local.i is below n, testing at the head and jumping back with b.
#define WHILE_I(n, body)                                                                                          \
    REAL("i", "0") "top:\n push.v local.i\n pushi.e " n "\n set.i.v >=\n bt done\n " body COUNT_UP("i") "b top\ndone:\n "
// local.t += value
#define ADD_TO_T(value) "pushl.v local.t\n " value "\n add.v.v\n pop.v.v local.t\n "
// The number n as a variable.
#define NUMBER(n) "pushi.e " n "\n conv.i.v\n "
// local.a[array_length(local.a)] = text, as the compiler writes it.
#define APPEND(text)                                                                                              \
    "push.s \"" text "\"\n conv.s.v\n pushi.e -7\n pushl.v local.a\n call.i array_length, 1\n conv.v.i\n"           \
    " pop.v.v popped(-7).a[]\n "
// local.a[local.i] = text
#define TEXT_AT_I(text) "push.s \"" text "\"\n conv.s.v\n pushi.e -7\n pushl.v local.i\n conv.v.i\n pop.v.v popped(-7).a[]\n "
// global.r: local.a[n], then array_length(local.a).
#define ELEMENT_AND_LENGTH(n)                                                                                     \
    "pushi.e " n "\n push.v local.a[]\n pushl.v local.a\n call.i array_length, 1\n call.i string, 1\n add.v.v\n"     \
    " pop.v.v global.r"

// The expected numbers follow from a few rules. Integer division drops the divisor's fraction
// first: -100 by 2.5 is -100 by 2, which is -50, and 7 by 0.25 is a division by zero. A remainder
// takes the dividend's sign and keeps the divisor's fraction: -7 by 3 gives -1, 7.25 by 0.5 gives
// 0.25. Ten steps of 0.1 end a hair under 1, which the epsilon no longer counts as less than 1, so
// that loop makes 10 turns, not 11. Two int32 operands wrap: 100000 times 100000, plus 1, is
// 1410065409.
const StatementCase kStatementCases[] = {
    {"nested loops",
     REAL("total", "0") REAL("i", "0") "outer:\n pushi.e 0\n pop.v.i local.j\ninner:\n push.v local.total\n"
                                       " push.v local.i\n push.v local.j\n mul.v.v\n push.v local.i\n add.v.v\n"
                                       " pushi.e 5\n mod.i.v\n add.v.v\n pop.v.v local.total\n " COUNT_UP("j")
                                       "push.v local.j\n pushi.e 9\n set.i.v >=\n bf inner\n " COUNT_UP("i")
                                       "push.v local.i\n pushi.e 12\n set.i.v <\n bt outer\n push.v local.total\n"
                                       " pop.v.v global.r",
     "180"},
    {"a loop past the message pump",
     REAL("i", "0") REAL("s", "0") "again:\n push.v local.s\n push.v local.i\n push.d 0.5\n mul.d.v\n add.v.v\n"
                                   " pop.v.v local.s\n " COUNT_UP("i") "push.v local.i\n pushi.e 10000\n set.i.v <\n"
                                   " bt again\n push.v local.s\n pop.v.v global.r",
     "24997500"},
    {"a loop closed by an unconditional branch",
     REAL("i", "0") REAL("s", "0") "top:\n push.v local.i\n pushi.e 50\n set.i.v >=\n bt done\n push.v local.s\n"
                                   " push.v local.i\n add.v.v\n pop.v.v local.s\n " COUNT_UP("i") "b top\ndone:\n"
                                   " push.v local.s\n pop.v.v global.r",
     "1225"},
    {"negative remainder", REAL("a", "-7") "push.v local.a\n pushi.e 3\n mod.i.v" INTO_R,
     "-1"},
    {"remainder by a negative constant", REAL("a", "7") "push.v local.a\n pushi.e -3\n mod.i.v" INTO_R,
     "1"},
    {"a zero remainder keeps the dividend's sign",
     REAL("a", "-6") "push.v local.a\n pushi.e 3\n mod.i.v\n pop.v.v local.r\n pushi.e 1\n push.v local.r\n"
                     " div.v.i\n pop.v.v global.r",
     "-inf"},
    {"fractional remainder", REAL("a", "7.5") "push.v local.a\n pushi.e 2\n mod.i.v" INTO_R,
     "1.50"},
    {"remainder beyond int32", REAL("a", "10000000000") "push.v local.a\n pushi.e 7\n mod.i.v" INTO_R,
     "4"},
    {"remainder of a fraction constant", REAL("a", "7.25") "push.v local.a\n push.d 0.5\n mod.d.v" INTO_R,
     "0.25"},
    {"remainder by a local", REAL("a", "17") REAL("b", "-5") "push.v local.a\n push.v local.b\n mod.v.v" INTO_R,
     "2"},
    {"remainder by zero", REAL("a", "5") "push.v local.a\n pushi.e 0\n mod.i.v" INTO_R,
     "error: DoMod :: Divide by zero"},
    {"remainder by a tiny local", REAL("a", "5") REAL("b", "1e-11") "push.v local.a\n push.v local.b\n mod.v.v" INTO_R,
     "error: DoMod :: Divide by zero"},
    {"division by zero is infinite", REAL("a", "5") REAL("b", "0") "push.v local.a\n push.v local.b\n div.v.v" INTO_R,
     "inf"},
    {"integer division truncates", REAL("a", "-7.5") "push.v local.a\n pushi.e 2\n rem.i.v" INTO_R,
     "-3"},
    {"integer division by a fraction", REAL("a", "7") "push.v local.a\n push.d 0.25\n rem.d.v" INTO_R,
     "error: DoRem :: Divide by zero"},
    {"a product beyond int32 by a large constant modulus",
     REAL("t", "0") LOOP("again", "50", "push.v local.t\n push.v local.i\n push.i 100000\n mul.i.v\n push.v local.i\n"
                                        " mul.v.v\n push.i 40009\n mod.i.v\n add.v.v\n pop.v.v local.t\n ")
         "push.v local.t\n pop.v.v global.r",
     "1070883"},
    {"a negative dividend by a large constant",
     REAL("a", "-3000000001") "push.v local.a\n push.i 40009\n mod.i.v\n push.v local.a\n push.i 40009\n rem.i.v\n"
                              " push.i 100000\n mul.i.v\n add.v.v" INTO_R,
     "-7498305154"},
    {"a negative constant divisor",
     REAL("a", "-3000000001") "push.v local.a\n push.i -40009\n mod.i.v\n push.v local.a\n push.i -40009\n rem.i.v\n"
                              " push.i 100000\n mul.i.v\n add.v.v" INTO_R,
     "7498294846"},
    {"a dividend too large for the reciprocal",
     REAL("a", "10000000000000000") "push.v local.a\n pushi.e 7\n mod.i.v\n push.v local.a\n pushi.e 7\n rem.i.v\n"
                                    " add.v.v" INTO_R,
     "1428571428571432"},
    {"integer division by a fractional constant", REAL("a", "-100") "push.v local.a\n push.d 2.5\n rem.d.v" INTO_R,
     "-50"},
    {"integer division by a constant zero", REAL("a", "5") "push.v local.a\n pushi.e 0\n rem.i.v" INTO_R,
     "error: DoRem :: Divide by zero"},
    {"a member kept below a large modulus",
     STRUCT("obj", "count", "12345678901") LOOP("again", "3", "push.v local.obj\n pushi.e -9\n push.v popped.count\n"
                                                            " push.i 40009\n mod.i.v\n push.v local.obj\n pushi.e -9\n"
                                                            " pop.v.v popped.count\n ")
         MEMBER_INTO_R("obj", "count"),
     "21753"},
    {"int32 products wrap", "push.i 100000\n push.i 100000\n mul.i.i\n pushi.e 1\n add.i.i\n conv.i.v" INTO_R,
     "1410065409"},
    {"a wrapped int32 product times a real",
     REAL("a", "2") "push.v local.a\n push.i 100000\n push.i 100000\n mul.i.i\n mul.i.v" INTO_R, "2820130816"},
    {"int32 sums and differences wrap",
     "push.i 2147483647\n pushi.e 1\n add.i.i\n push.i -2147483648\n pushi.e 1\n sub.i.i\n sub.i.i\n"
     " pop.v.i local.r\n push.v local.r\n pop.v.v global.r",
     "1"},
    {"int32 quotients and remainders truncate",
     "pushi.e -7\n pushi.e 2\n div.i.i\n pushi.e 10\n mul.i.i\n pushi.e -7\n pushi.e 2\n mod.i.i\n add.i.i\n"
     " pushi.e -7\n pushi.e 2\n rem.i.i\n pushi.e 100\n mul.i.i\n add.i.i\n pop.v.i local.r\n push.v local.r\n"
     " pop.v.v global.r",
     "-331"},
    {"INT32_MIN by -1",
     "push.i -2147483648\n pushi.e -1\n div.i.i\n push.i -2147483648\n pushi.e -1\n mod.i.i\n add.i.i\n conv.i.v"
     INTO_R,
     "-2147483648"},
    {"int32 division by zero", REAL("a", "1") "push.v local.a\n pushi.e 7\n pushi.e 0\n div.i.i\n add.i.v" INTO_R,
     "error: DoDiv :: Divide by zero"},
    {"int32 remainder by zero", "pushi.e 7\n pushi.e 0\n mod.i.i\n pop.v.i local.r\n push.v local.r\n pop.v.v global.r",
     "error: DoMod :: Divide by zero"},
    {"negation inside an expression", REAL("a", "2.5") "push.v local.a\n neg.v\n pushi.e 1\n add.i.v" INTO_R,
     "-1.50"},
    {"typed constants mixed with a local",
     REAL("a", "4") "pushi.e 3\n conv.i.v\n push.v local.a\n mul.v.v\n pushi.e 2\n push.d 0.5\n mul.d.i\n"
                    " sub.d.v" INTO_R,
     "11"},
    {"a double constant on the left", REAL("a", "4") "push.d 2.5\n push.v local.a\n sub.v.d" INTO_R,
     "-1.50"},
    {"less than within epsilon is false",
     REAL("a", "0.999999") REAL("b", "1") "push.v local.a\n push.v local.b\n set.v.v <" WHETHER,
     "2"},
    {"equal within epsilon", REAL("a", "1.000001") "push.v local.a\n pushi.e 1\n set.i.v ==" WHETHER,
     "1"},
    {"not equal within epsilon", REAL("a", "1.000001") "push.v local.a\n pushi.e 1\n set.i.v !=" WHETHER,
     "2"},
    {"at most and at least and greater", REAL("a", "3") REAL("n", "0") R"(push.v local.a
    pushi.e 3
    set.i.v <=
    bf one
    push.v local.n
    pushi.e 1
    add.i.v
    pop.v.v local.n
one:
    push.v local.a
    pushi.e 3
    set.i.v >=
    bf two
    push.v local.n
    pushi.e 10
    add.i.v
    pop.v.v local.n
two:
    push.v local.a
    pushi.e 3
    set.i.v >
    bf three
    push.v local.n
    pushi.e 100
    add.i.v
    pop.v.v local.n
three:
    push.v local.n
    pop.v.v global.r)",
     "11"},
    {"comparing infinity",
     REAL("a", "1") REAL("z", "0") "push.v local.a\n push.v local.z\n div.v.v\n pop.v.v local.a\n push.v local.a\n"
                                   " pushi.e 5\n set.i.v >" WHETHER,
     "1"},
    {"comparing a NaN", REAL("z", "0") "push.v local.z\n push.v local.z\n div.v.v\n pop.v.v local.a\n push.v local.a\n"
                                       " pushi.e 5\n set.i.v <" WHETHER,
     "2"},
    {"an int64 local", "push.l 5\n conv.l.v\n pop.v.v local.a\n push.v local.a\n push.v local.a\n mul.v.v\n"
                       " pop.v.v local.b\n push.v local.b\n pop.v.v global.r",
     "25"},
    {"a bool local", "push.b true\n conv.b.v\n pop.v.v local.a\n push.v local.a\n pushi.e 2\n add.i.v\n"
                     " pop.v.v local.b\n"
                     " push.v local.b\n pop.v.v global.r",
     "3"},
    {"a text local", "push.s \"a\"\n conv.s.v\n pop.v.v local.a\n push.v local.a\n pushi.e 1\n add.i.v\n"
                     " pop.v.v local.b\n"
                     " push.v local.b\n pop.v.v global.r",
     "error: DoAdd :: Execution Error"},
    {"a local never set", REAL("a", "1") "push.v local.a\n push.v local.missing\n add.v.v\n pop.v.v local.b\n"
                                         " push.v local.b\n pop.v.v global.r",
     "error: Variable <unknown_object>.missing(100003, -2147483648) not set before reading it."},
    {"a store over a text local", "push.s \"t\"\n conv.s.v\n pop.v.v local.a\n " REAL("b", "2") REAL("c", "3")
                                  "push.v local.b\n push.v local.c\n add.v.v\n pop.v.v local.a\n push.v local.a\n"
                                  " pop.v.v global.r",
     "5"},
    {"a local first written by the chain", REAL("a", "3") "push.v local.a\n pushi.e 2\n mul.i.v\n pop.v.v local.t\n"
                                                         " push.v local.t\n pushi.e 1\n add.i.v\n pop.v.v local.u\n"
                                                         " push.v local.u\n pop.v.v global.r",
     "7"},
    {"a chain whose second statement falls back",
     REAL("a", "3") "push.l 4\n conv.l.v\n pop.v.v local.w\n push.v local.a\n pushi.e 2\n mul.i.v\n pop.v.v local.px\n"
                    " push.v local.w\n pushi.e 2\n mul.i.v\n pop.v.v local.py\n push.v local.px\n pushi.e 1\n add.i.v\n"
                    " pop.v.v local.pz\n push.v local.py\n push.v local.pz\n add.v.v\n pop.v.v global.r",
     "15"},
    {"a branch into the middle of a chain",
     REAL("a", "3") REAL("px", "0") "b second\n push.v local.a\n pushi.e 100\n add.i.v\n pop.v.v local.px\nsecond:\n"
                                   " push.v local.px\n push.v local.a\n add.v.v\n pop.v.v local.px\n push.v local.px\n"
                                   " pop.v.v global.r",
     "3"},
    {"a branch into the middle of a statement",
     REAL("a", "3") REAL("b", "10") "push.v local.a\n b mid\n push.v local.b\nmid:\n pushi.e 2\n add.i.v\n"
                                    " pop.v.v local.c\n push.v local.c\n pop.v.v global.r",
     "5"},
    {"typed values stored", "pushi.e 5\n pop.v.i local.a\n push.d 2.5\n pop.v.d local.b\n pushi.e 2\n push.d 0.5\n"
                            " mul.d.i\n pop.v.d local.c\n push.v local.a\n push.v local.b\n mul.v.v\n push.v local.c\n"
                            " add.v.v\n pop.v.v local.d\n push.v local.d\n pop.v.v global.r",
     "13.50"},
    {"a typed store over a text local", "push.s \"t\"\n conv.s.v\n pop.v.v local.a\n pushi.e 3\n pop.v.i local.a\n"
                                        " pushi.e 4\n pop.v.i local.b\n push.v local.a\n push.v local.b\n add.v.v\n"
                                        " pop.v.v global.r",
     "7"},
    {"member read and write", STRUCT("obj", "count", "0") LOOP("again", "100", MEMBER_ADD("obj", "count", "2"))
                                  MEMBER_INTO_R("obj", "count"),
     "200"},
    {"members from and into locals",
     STRUCT("obj", "count", "0.5") LOOP("again", "10", "push.v local.obj\n pushi.e -9\n push.v popped.count\n"
                                                       " push.v local.i\n add.v.v\n pop.v.v local.t\n push.v local.t\n"
                                                       " push.v local.obj\n pushi.e -9\n pop.v.v popped.count\n ")
         MEMBER_INTO_R("obj", "count"),
     "45.50"},
    {"a struct replaced by another mid-loop",
     STRUCT("obj", "count", "0") LOOP("again", "10", MEMBER_ADD("obj", "count", "1")
                                                         WHEN_I("4", "keep", STRUCT("obj", "count", "100")))
         MEMBER_INTO_R("obj", "count"),
     "105"},
    {"a struct replaced by a number mid-loop",
     STRUCT("obj", "count", "0") LOOP("again", "10", MEMBER_ADD("obj", "count", "1") WHEN_I("4", "keep", REAL("obj", "7")))
         MEMBER_INTO_R("obj", "count"),
     "error: Unable to find instance for object index 7"},
    {"a struct replaced by an array mid-loop",
     STRUCT("obj", "count", "0") LOOP("again", "10", MEMBER_ADD("obj", "count", "1")
                                                         WHEN_I("4", "keep", "call.i @@NewTQLArray@@, 0\n pop.v.v local.obj\n "))
         MEMBER_INTO_R("obj", "count"),
     "error: I32 argument is array"},
    {"a member removed mid-loop",
     STRUCT("obj", "count", "0") LOOP("again", "10", MEMBER_ADD("obj", "count", "1") WHEN_I(
                                                         "4", "keep", "push.s \"count\"\n conv.s.v\n push.v local.obj\n"
                                                                      " call.i variable_struct_remove, 2\n popz.v\n "))
         MEMBER_INTO_R("obj", "count"),
     "error: Push :: Execution Error - Variable Get -9.count(100000, -2147483648)"},
    {"a member turned text mid-loop",
     STRUCT("obj", "count", "0") LOOP("again", "10", MEMBER_ADD("obj", "count", "1") WHEN_I(
                                                         "4", "keep", "push.s \"a\"\n conv.s.v\n push.v local.obj\n pushi.e -9\n"
                                                                      " pop.v.v popped.count\n "))
         MEMBER_INTO_R("obj", "count"),
     "error: DoAdd :: Execution Error"},
    {"a member written from an expression",
     STRUCT("obj", "count", "1") LOOP("again", "10", "push.v local.obj\n pushi.e -9\n push.v popped.count\n pushi.e 2\n"
                                                     " mul.i.v\n pushi.e 1\n add.i.v\n push.v local.obj\n pushi.e -9\n"
                                                     " pop.v.v popped.count\n ")
         MEMBER_INTO_R("obj", "count"),
     "2047"},
    {"an int32 member", "pushi.e 0\n conv.i.v\n push.s \"count\"\n conv.s.v\n call.i @@NewObject@@, 2\n pop.v.v local.obj\n "
                        LOOP("again", "100", MEMBER_ADD("obj", "count", "2")) MEMBER_INTO_R("obj", "count"),
     "200"},
    {"a loop gone unchecked, then a text local",
     "push.s \"a\"\n conv.s.v\n pop.v.v local.t\n " REAL("s", "0")
         LOOP("again", "200", "push.v local.s\n push.v local.i\n add.v.v\n pop.v.v local.s\n ")
         "push.v local.s\n push.v local.t\n sub.v.v\n pop.v.v local.u\n push.v local.u\n pop.v.v global.r",
     "error: unable to convert string \"a\" to float"},
    {"array fill and sum", FILL("50") SUM("50"), "1225"},
    {"appends that grow", FILL("1000") SUM("1000"), "499500"},
    {"an out-of-range read", FILL("5") SUM("6"), "error: Push :: Execution Error - Variable Index [5] out of range [5] - -7.items(100002,5)"},
    {"a negative index", "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n " REAL("i", "-1") FILL_ONE "push.v local.i\n pop.v.v global.r", "error: Pop :: Execution Error - Variable Index [-1] out of range [0] - -7.items(100002,-1)"},
    {"stores that leave gaps",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.items\n "
     LOOP("fill", "5", "push.v local.i\n push.v local.i\n pushi.e 2\n mul.i.v\n conv.v.i\n pop.v.v local.items[]\n ")
     SUM("9"), "10"},
    {"a non-real element", FILL("10") "push.l 100\n conv.l.v\n pushi.e 3\n pop.v.v local.items[]\n " SUM("10"), "142"},
    {"a text element", FILL("10") "push.s \"x\"\n conv.s.v\n pushi.e 3\n pop.v.v local.items[]\n " SUM("10"), "error: unable to convert string \"x\" to float"},
    {"an array shared with another owner", FILL("5") R"(push.i 100000
    conv.i.v
    call.i @@NewObject@@, 0
    call.i method, 2
    pop.v.v local.m
    push.v local.items
    pushi.e -1
    conv.i.v
    push.v local.m
    callv.v 1
    pushi.e 1000
    mul.i.v
    pushi.e 4
    push.v local.items[]
    add.v.v
    pop.v.v global.r
.code double_all args=1
    push.v args.argument0
    pop.v.v local.a
    pushi.e 0
    pop.v.i local.s
    pushi.e 0
    pop.v.i local.i
top:
    push.v local.i
    conv.v.i
    push.v local.a[]
    pushi.e 2
    mul.i.v
    push.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.v local.s
    push.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.s
    push.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    push.v local.i
    pushi.e 5
    set.i.v <
    bt top
    push.v local.s
    ret.v
.script double_all double_all)",
     "20004"},
    {"arguments", R"(push.d 3
    conv.d.v
    call.i square_plus_one, 1
    push.l 3
    conv.l.v
    call.i square_plus_one, 1
    add.v.v
    pop.v.v global.r
.code square_plus_one args=1
    push.v args.argument0
    push.v args.argument0
    mul.v.v
    pushi.e 1
    add.i.v
    pop.v.v local.t
    push.v local.t
    ret.v
.script square_plus_one square_plus_one)",
     "20"},
    // Built-ins that need no game state run inside the statements, on their registers.
    {"built-in calls in a loop closed by a jump",
     REAL("t", "0") WHILE_I("40",
         ADD_TO_T("pushl.v local.i\n pushi.e 20\n sub.i.v\n call.i abs, 1")
         ADD_TO_T("push.d 3.5\n conv.d.v\n " NUMBER("7") "pushl.v local.i\n call.i min, 3")
         ADD_TO_T("pushl.v local.i\n pushi.e 3\n div.i.v\n call.i floor, 1\n pushl.v local.i\n pushi.e 10\n"
                  " sub.i.v\n call.i sign, 1\n mul.v.v")
         ADD_TO_T(NUMBER("30") NUMBER("5") "pushl.v local.i\n call.i clamp, 3")
         ADD_TO_T(NUMBER("3") "pushl.v local.i\n " NUMBER("0") NUMBER("0") "call.i point_distance, 4")
         "pushl.v local.i\n call.i sqr, 1\n pop.v.v local.q\n " ADD_TO_T("pushl.v local.q"))
     "push.v local.t\n pop.v.v global.r",
     "22840.56"},
    {"a built-in's text stored into a local in a loop",
     "push.s \"\"\n conv.s.v\n pop.v.v local.s\n " REAL("n", "0") WHILE_I("30",
         "pushl.v local.i\n pushi.e 26\n mod.i.v\n pushi.e 65\n add.i.v\n call.i chr, 1\n pop.v.v local.s\n"
         " pushl.v local.n\n pushl.v local.i\n pushi.e 4\n div.i.v\n call.i floor, 1\n add.v.v\n pop.v.v local.n\n ")
     "pushl.v local.s\n pushl.v local.n\n call.i string, 1\n add.v.v\n pop.v.v global.r",
     "D98"},
    // local.u holds a number and then a text in every turn: the loop cannot count on it staying a real.
    {"a built-in's text stored into a local the loop computes with",
     REAL("t", "0") REAL("u", "0") WHILE_I("10",
         "pushl.v local.i\n pushi.e 2\n mul.i.v\n pop.v.v local.u\n " ADD_TO_T("pushl.v local.u")
         "pushl.v local.i\n pushi.e 65\n add.i.v\n call.i chr, 1\n pop.v.v local.u\n ")
     "pushl.v local.u\n pushl.v local.t\n call.i string, 1\n add.v.v\n pop.v.v global.r",
     "J90"},
    {"a text given to a built-in inside a statement",
     "push.s \"a\"\n conv.s.v\n pop.v.v local.a\n " REAL("t", "0")
     ADD_TO_T("pushl.v local.a\n call.i abs, 1") "pushl.v local.t\n pop.v.v global.r",
     "error: abs argument 1 incorrect type (string) expecting a Number (ZqGR)"},
    {"a built-in's argument that becomes a text at the sixth turn",
     REAL("t", "0") REAL("a", "-2") WHILE_I("10",
         WHEN_I("5", "later", "pushl.v local.i\n call.i chr, 1\n pop.v.v local.a\n ")
         ADD_TO_T("pushl.v local.a\n call.i abs, 1"))
     "pushl.v local.t\n pop.v.v global.r",
     "error: abs argument 1 incorrect type (string) expecting a Number (ZqGR)"},
    {"a number in a text given to a built-in",
     "push.s \"7\"\n conv.s.v\n pop.v.v local.s\n " REAL("t", "1")
     ADD_TO_T(NUMBER("3") "pushl.v local.s\n call.i max, 2") "pushl.v local.t\n pop.v.v global.r",
     "8"},
    {"built-ins on a script's arguments",
     "push.d -3\n conv.d.v\n call.i f, 1\n pushi.e 4\n conv.i.v\n call.i f, 1\n add.v.v\n pop.v.v global.r\n"
     ".code f args=1\n push.v args.argument0\n call.i abs, 1\n push.v args.argument0\n call.i sign, 1\n"
     " mul.v.v\n pop.v.v local.r\n push.v local.r\n ret.v\n.script f f",
     "1"},
    {"a text given to a built-in on a script's argument",
     "push.s \"b\"\n conv.s.v\n call.i f, 1\n pop.v.v global.r\n"
     ".code f args=1\n push.v args.argument0\n call.i abs, 1\n push.v args.argument0\n call.i sign, 1\n"
     " mul.v.v\n pop.v.v local.r\n push.v local.r\n ret.v\n.script f f",
     "error: abs argument 1 incorrect type (string) expecting a Number (ZqGR)"},
    // sqrt raises on a negative number: it keeps the single instructions' call.
    {"a built-in that raises inside a statement",
     REAL("t", "0") ADD_TO_T("push.d -4\n conv.d.v\n call.i sqrt, 1") "pushl.v local.t\n pop.v.v global.r",
     "error: Cannot apply sqrt to negative number."},
    // min gives back its argument whole: a member's copy keeps the member's flags.
    {"a built-in's result from a member's copy stored into a local",
     STRUCT("o", "x", "2.5") "push.v local.o\n pushi.e -9\n push.v popped.x\n pop.v.v local.c\n"
     " pushi.e 9\n conv.i.v\n pushl.v local.c\n call.i min, 2\n pop.v.v local.m\n"
     " pushl.v local.m\n pushi.e 1\n add.i.v\n pop.v.v local.k\n"
     " pushi.e 9\n conv.i.v\n push.v local.o\n pushi.e -9\n push.v popped.x\n call.i min, 2\n pop.v.v local.n\n"
     " pushl.v local.m\n pushl.v local.n\n add.v.v\n pushl.v local.k\n add.v.v\n pop.v.v global.r",
     "8.50"},
    // 300 appends grow the array several times past its room.
    {"texts appended at the array's length in a loop",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " WHILE_I("300", APPEND("ab")) ELEMENT_AND_LENGTH("299"),
     "ab300"},
    // The second sweep writes over texts, which the single instructions let go.
    {"texts written over numbers and then over texts",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " LOOP("numbers", "6", "pushl.v local.i\n pushi.e -7\n"
                                                                         " pushl.v local.i\n conv.v.i\n pop.v.v popped(-7).a[]\n ")
     LOOP("cd", "4", TEXT_AT_I("cd")) LOOP("ef", "3", TEXT_AT_I("ef")) APPEND("gh")
     "pushi.e 2\n push.v local.a[]\n pushi.e 3\n push.v local.a[]\n add.v.v\n pushi.e 4\n push.v local.a[]\n"
     " call.i string, 1\n add.v.v\n" ELEMENT_AND_LENGTH("6") "\n push.v global.r\n add.v.v\n pop.v.v global.r",
     "efcd4gh7"},
    // A method of a struct appends to the array it is given: the struct, another owner than the
    // one that made the array, gets a copy, and local.b keeps its one element.
    {"texts appended to an array another owner shares",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.b\n " NUMBER("7") "pushi.e -7\n pushi.e 0\n pop.v.v popped(-7).b[]\n"
     " push.i 100000\n conv.i.v\n call.i @@NewObject@@, 0\n call.i method, 2\n pop.v.v local.m\n"
     " push.v local.b\n pushi.e -1\n conv.i.v\n push.v local.m\n callv.v 1\n pushl.v local.b\n"
     " call.i array_length, 1\n call.i string, 1\n add.v.v\n pop.v.v global.r\n"
     ".code append_all args=1\n push.v args.argument0\n pop.v.v local.a\n " WHILE_I("5", APPEND("ab"))
     ELEMENT_AND_LENGTH("5") "\n push.v global.r\n ret.v\n.script append_all append_all",
     "ab61"},
    // The loop's test reads the length, which the loop's first turn raises to 40.
    {"a loop tested against the array's length",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " NUMBER("1") "pushi.e -7\n pushi.e 0\n pop.v.v popped(-7).a[]\n "
     REAL("t", "0") REAL("i", "0") "top:\n pushl.v local.i\n pushl.v local.a\n call.i array_length, 1\n set.v.v <\n"
     " bf done\n " ADD_TO_T("pushi.e -7\n pushl.v local.i\n conv.v.i\n push.v popped(-7).a[]")
     WHEN_I("0", "later", NUMBER("5") "pushi.e -7\n pushi.e 39\n pop.v.v popped(-7).a[]\n ")
     COUNT_UP("i") "b top\ndone:\n pushl.v local.t\n pushl.v local.i\n pushi.e 100\n mul.i.v\n add.v.v\n"
     " pop.v.v global.r",
     "4006"},
    // A number, not a text, is appended: an error raised while a text is on the stack leaves it
    // unreleased, whichever path runs.
    {"a number appended at the length of a local that is not an array",
     REAL("a", "3") WHILE_I("3", "pushl.v local.i\n pushi.e -7\n pushl.v local.a\n call.i array_length, 1\n conv.v.i\n"
                                 " pop.v.v popped(-7).a[]\n ") "pushi.e 1\n pop.v.i global.r",
     "error: DoConv :1: illegal undefined/null use"},
    // A counter's step runs with the test of the counter after it.
    {"a counter stepped down to a local bound",
     REAL("i", "10") REAL("lo", "0") REAL("t", "0") "top:\n push.v local.i\n push.v local.lo\n set.v.v >\n bf done\n "
     ADD_TO_T("pushl.v local.i") "push.v local.i\n pushi.e 1\n sub.i.v\n pop.v.v local.i\n b top\ndone:\n"
     " push.v local.t\n pop.v.v global.r",
     "55"},
    {"a counter stepped by a fraction up to the epsilon",
     REAL("i", "0") REAL("n", "0") "again:\n " COUNT_UP("n") "push.v local.i\n push.d 0.1\n add.d.v\n pop.v.v local.i\n"
     " push.v local.i\n pushi.e 1\n set.i.v <\n bt again\n push.v local.n\n pop.v.v global.r",
     "10"},
    // Built-ins the dispatch loop calls in place, called for their effect inside a loop: every path
    // draws the same random numbers, whether an argument is a local, a constant, an expression,
    // a variable of self or a local holding an int32 (which the single instructions take).
    {"in-place built-ins whose results are dropped",
     "pushi.e 7\n conv.i.v\n call.i random_set_seed, 1\n popz.v\n push.d 4\n pop.v.d self.k\n pushi.e 3\n"
     " pop.v.i local.m\n " REAL("lo", "5")
     LOOP("again", "20", "pushl.v local.lo\n pushl.v local.i\n call.i random_range, 2\n popz.v\n"
                         " pushi.e 3\n conv.i.v\n call.i irandom, 1\n popz.v\n"
                         " push.v self.k\n pushl.v local.i\n pushi.e 2\n mul.i.v\n call.i irandom_range, 2\n popz.v\n"
                         " pushl.v local.m\n call.i irandom, 1\n popz.v\n ")
     "push.i 1000000\n conv.i.v\n call.i irandom, 1\n pop.v.v global.r",
     "417374"},
    // sqrt(2 - i) raises at i = 3, named at the call's line.
    {"an in-place built-in that raises in a dropped call",
     LOOP("again", "5", "push.d 2\n push.v local.i\n sub.v.d\n call.i sqrt, 1\n popz.v\n ") "pushi.e 1\n pop.v.i global.r",
     "error: Cannot apply sqrt to negative number."},
    // The same error caught by the script (its catch block at 0x94), which reads the counter.
    {"an in-place built-in's error in a dropped call caught by the script",
     "push.i 0x94\n conv.i.v\n pushi.e -1\n conv.i.v\n call.i @@try_hook@@, 2\n popz.v\n "
     LOOP("again", "5", "push.d 2\n push.v local.i\n sub.v.d\n call.i sqrt, 1\n popz.v\n ")
     "call.i @@try_unhook@@, 0\n popz.v\n b done\n popz.v\n call.i @@finish_catch@@, 0\n popz.v\n push.v local.i\n"
     " pop.v.v global.r\ndone:",
     "3"},
    {"a counter turned int64 inside its loop",
     REAL("i", "0") REAL("n", "0") "again:\n " COUNT_UP("n") WHEN_I("3", "three", "push.l 3\n conv.l.v\n pop.v.v local.i\n ")
     COUNT_UP("i") "push.v local.i\n pushi.e 6\n set.i.v <\n bt again\n push.v local.n\n push.v local.i\n mul.v.v\n"
     " pop.v.v global.r",
     "36"},
};

// The parameter is mixed in here and not in PathTest, because PathTest is also the base of the
// fixtures further down that use TEST_F and have no parameter. TEST_P needs both bases: the test
// fixture and the source of GetParam.
class StatementTest : public PathTest, public ::testing::WithParamInterface<StatementCase> {};

} // namespace

// Many rows change the kind or the identity of a value halfway through a loop, when a fast path
// may already rely on what it saw before. In the case of a struct replaced by another, the turns i
// = 0 to 4 add to the first struct, the end of turn 4 puts one holding 100 in its place, and turns
// 5 to 9 add five more, giving 105. A path that went on writing to the first struct would leave
// 100.
TEST_P(StatementTest, GivesWhatTheSingleInstructionsGive)
{
    // One text has to carry the side effects as well as the result, so some programs fold several
    // checks into a number. In the case of an array shared with another owner, the script returns
    // 20, the sum of its doubled copy of 0 to 4; times 1000, plus the caller's own element 4, that
    // is 20004. Had the script doubled the caller's array itself, the last element would be 8 and
    // the text 20008.
    ExpectSameOnEveryPath(GetParam().code, GetParam().expected);
}

// Each row becomes a test of its own, named
// Cases/StatementTest.GivesWhatTheSingleInstructionsGive/ followed by the row's name, so a single
// row can be picked with a filter and a failing one does not hide the rest. A row added to the
// table is picked up without any change here.
INSTANTIATE_TEST_SUITE_P(Cases, StatementTest, ::testing::ValuesIn(kStatementCases),
                         [](const ::testing::TestParamInfo<StatementCase>& info) {
                             // GoogleTest takes just letters, digits and underscores in the name
                             // of a parameterized test and refuses duplicates, so a name such as
                             // "nested loops" cannot be handed over as it stands.
                             return GameTest_CaseName(info.param.name);
                         });

namespace {

// Lives outside the fixture because the pump hook is a bare function pointer, which cannot carry a
// reference to a test object. It has to be set to 0 before each run that is counted.
int s_pumps = 0;
// Takes the place of the real pump and does nothing but count, so the number of calls can be
// compared between paths and no window messages are handled during the test.
void CountPump() { ++s_pumps; }

// A fixture without a parameter, because these tests loop over the path settings themselves: they
// have to reset counters before each run and look at them after it, which a table of program texts
// cannot express.
class StatementBranchTest : public PathTest {};

} // namespace

// A loop tested at its head and closed by a jump counts both branches of every turn, whichever way
// runs it, and pumps the window messages at every 4096th: 5000 turns and the last test are 10001
// branches, two pumps. Counted from 0 the pumps fall on the jumps' counts, from 1 on the tests'.
TEST_F(StatementBranchTest, ALoopTestedAtItsHeadCountsItsJumpAndItsTest)
{
    // The hook is global and outlives the test, so the value found here is put back at the end;
    // otherwise tests that run later in the same process would go on calling CountPump.
    void (*const saved)() = g_pMessagePump;
    g_pMessagePump = CountPump;
    // A local list, so that one more setting can be added to it for this test alone.
    std::vector<PathSetting> settings = PathTest_Settings();
    // The plain run is added as one more setting and held to the same totals as the others. The
    // counts are thus a rule for the single instructions too, not just something on which the
    // faster paths agree among themselves.
    settings.push_back({"plain", kPlainPaths});
    // With k turns done before it, a turn's test is branch start + 2k + 1 and its jump is start +
    // 2k + 2. From 0, branch 4096 is the jump of the turn with k = 2047; from 1 it is the test of
    // that same turn. A path that pumps at one kind of branch but forgets the other passes with
    // one start and fails with the other, so both are needed.
    for (const uint32_t start : {0u, 1u}) {
        for (const PathSetting& setting : settings) {
            // The paths have to be chosen before ExpectResult is given the program. Set any later,
            // the run would still use the previous setting and its counts would be reported under
            // the wrong name.
            VM_SetPaths(setting.paths);
            Script_Free();
            // Both counters are reset for each run, after the paths are set and directly before
            // the program starts, so that they hold the branches and pumps of this run alone.
            // Without this the second setting would begin with the two pumps of the first.
            s_pumps = 0;
            // Fixes which branch of the loop falls on a multiple of 4096. Left at what the run
            // before ended on, the place of the pumps would depend on the order of the settings.
            g_BranchCounter = start;
            // The program holds two branch instructions and no others, the bf at the head and the
            // b at the foot, so the total can be worked out exactly. The bf falls through in each
            // of the 5000 turns and is still counted. The sum of 0 to 4999 is 12497500, which
            // shows that no turn was lost or run twice while the branches were counted.
            ExpectResult(REAL("i", "0") REAL("s", "0") "top:\n push.v local.i\n push.i 5000\n set.i.v <\n bf done\n"
                                                       " push.v local.s\n push.v local.i\n add.v.v\n pop.v.v local.s\n "
                                                       COUNT_UP("i") "b top\ndone:\n push.v local.s\n pop.v.v global.r",
                         "12497500");
            // Measured from the start value, so the counter ends at 10001 or at 10002. Both sides
            // are unsigned, as the counter is. A path that counted just the jumps would end at
            // start + 5000, and one that left out the last test, the one that leaves the loop, at
            // start + 10000.
            EXPECT_EQ(g_BranchCounter, start + 10001u) << "with " << setting.name << " from " << start;
            // The multiples of 4096 passed on the way are 4096 and 8192. The next, 12288, lies
            // beyond the end of the run from either start, so the number is 2 in both cases.
            EXPECT_EQ(s_pumps, 2) << "with " << setting.name << " from " << start;
        }
    }
    // Reached even when a count was wrong, because the EXPECT_ checks note a failure and go on. An
    // ASSERT_ in the loop would leave the function at once and skip this line.
    g_pMessagePump = saved;
}

namespace {

// A replacement that ignores its arguments and gives a constant, so the result alone tells which
// routine ran. The three calls of abs in the test below add up to 12 with the built-in and to 300
// with this one, and a mixture of old and new calls would give some other sum.
void Hundred(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 100); }
// Stands in for array_length. As each append takes its index from that built-in, a constant 0
// sends each of them to element 0, and the change shows in how long the array gets.
void Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 0); }

// Runs code once, with the global object as self and other.
void RunCode(CCode& code)
{
    // The blocks end in exit.i and return nothing; their result travels through global.r. This
    // value is there because Code_Execute wants a place for a return value, and nobody reads it.
    RValue scratch;
    // Gives the value a defined kind before the call, so that RValue_Free below has something
    // valid to look at even when the code returns nothing.
    RValue_SetUndefined(&scratch);
    // The blocks name their variables with local. or global., so none of them depends on self or
    // other. Code that needs a real instance cannot be run through this helper.
    Code_Execute(AsInstance(g_pGlobalObject), AsInstance(g_pGlobalObject), &code, &scratch);
    RValue_Free(&scratch);
}

// Built on replacing a built-in between two runs of the same code entry. The blocks have to set up
// their locals at their own start, such as a sum at 0 or a new array, because they run twice and
// the second result must not build on the first.
class ReplacedBuiltinTest : public StatementBranchTest {
protected:
    // Runs block (which leaves its result on the stack) as a code entry of its own, then again
    // after builtin is given routine: the result must be before and then after.
    void ExpectRunsReplacement(const std::string& block, const char* builtin, TRoutine routine, double before,
                               double after)
    {
        // The block is pasted directly in front of pop.v.v, so it must end in a line break and
        // leave exactly one value on the stack. Its entry comes second, after main, which gives it
        // index 1. The exit.i closes the entry once the result is stored.
        Load(".code main\n pushi.e 0\n pop.v.i global.r\n.globalinit main\n.code block\n " + block +
             "pop.v.v global.r\n exit.i\n");
        Prepare();
        // Index 1 is the block, as main comes first in the text and has index 0. One code object
        // serves both runs: the second run must meet the entry that was already used with the old
        // routine, for that is what the test is about.
        CCode code(1, 0);
        // By the end of this run the entry has been translated and used while the built-in still
        // had its own routine. Replacing the routine before this point would test nothing, because
        // no older routine could have been kept.
        RunCode(code);
        // Shows that the block works before the replacement, so that a wrong number after it can
        // be put down to the replacement. Comparing doubles exactly is fine here, since the
        // callers expect small whole numbers, which a double holds without rounding.
        EXPECT_EQ(Number("r"), before);
        // Has to stand between the two runs. The program is not loaded again afterwards, so
        // whatever the first run left behind for this entry is still in place when the second one
        // begins.
        Function_Replace(builtin, routine);
        RunCode(code);
        // The two expected values must differ, or a routine kept from the first run would go
        // unnoticed.
        EXPECT_EQ(Number("r"), after);
    }
};

} // namespace

// The statements keep no routine of their own: a built-in given another routine after they were
// translated runs the new one. Given another routine, array_length puts every append at element
// 0, as array_length_1d, which keeps the old routine, shows.
TEST_F(ReplacedBuiltinTest, ABuiltinGivenAnotherRoutineAfterTranslationRunsIt)
{
    // The turns i = 0, 1 and 2 add |0 - 5| + |1 - 5| + |2 - 5| = 5 + 4 + 3 = 12 with the built-in,
    // and 100 three times with Hundred. The call stands inside an arithmetic statement, so a
    // routine remembered by the translated statement would give 12 again.
    ExpectRunsReplacement(REAL("t", "0") WHILE_I("3", ADD_TO_T("pushl.v local.i\n pushi.e 5\n sub.i.v\n call.i abs, 1"))
                              "push.v local.t\n ",
                          "abs", Hundred, 12, 300);
    // With the real array_length the three appends go to elements 0, 1 and 2, and the length is 3.
    // With Zero they all go to element 0, each over the one before, and the length is 1. The
    // length has to be read through array_length_1d: array_length itself would by then answer 0
    // whatever the array holds. The block makes a new array at its start, so the three elements of
    // the first run do not reach the second.
    ExpectRunsReplacement("call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " WHILE_I("3", APPEND("ab"))
                          "pushl.v local.a\n call.i array_length_1d, 1\n ",
                          "array_length", Zero, 3, 1);
}

namespace {

// Counts calls, because a dropped result leaves no trace in any variable: whether the new routine
// ran can be seen just from the routine itself.
int s_calls = 0;
// Replacement for a built-in whose result the script throws away. It is installed both as a
// routine that may be called in place and as one that may not, so it must behave the same either
// way: it touches nothing but its counter and the result.
void CountCall(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ++s_calls;
    // The result is set although popz.v drops it at once, so that the instruction that discards it
    // finds an ordinary real there.
    RValue_SetReal(&result, 0);
}

} // namespace

// A call whose result is dropped keeps no routine either: a built-in given another routine after
// translation, one that may be called in place or one that may not, runs the new one.
TEST_F(ReplacedBuiltinTest, ADroppedCallGivenAnotherRoutineRunsIt)
{
    // The popz.v straight after the call is what makes this a dropped call. The loop passes 0, 1
    // and 2 to sqrt, none of them negative, so the first run with the real built-in raises no
    // error and gets through all three turns.
    Load(".code main\n pushi.e 0\n pop.v.i global.r\n.globalinit main\n.code block\n " WHILE_I(
        "3", "pushl.v local.i\n call.i sqrt, 1\n popz.v\n ") "exit.i\n");
    Prepare();
    // Index 1 is the block again, the second .code of the text, and the same object is used for
    // all three runs, so the later two meet what the first one left translated.
    CCode code(1, 0);
    // Runs once with the real sqrt, so that the entry is translated before any replacement.
    // CountCall is not installed yet, so this run adds nothing to the count.
    RunCode(code);
    // The counter is static and would still hold the 6 of an earlier pass if the test were
    // repeated in one process.
    s_calls = 0;
    // Both kinds are tried on the same translated entry, one after the other. The second turn also
    // replaces a replacement, changing whether the call may be made in place while the routine
    // stays the same.
    for (const bool inPlace : {false, true}) {
        // This has to come before the run in each turn. In the second turn the routine is already
        // CountCall, so the one thing that changes is the last argument.
        Function_Replace("sqrt", CountCall, inPlace);
        RunCode(code);
    }
    // Two runs of three turns each make 6 calls. If the entry still called the real sqrt in both
    // runs the count would be 0, if it did so in just one of them it would be 3, and a call made
    // twice, once in place and once in the ordinary way, would push it above 6.
    EXPECT_EQ(s_calls, 6);
}

#undef REAL
#undef COUNT_UP
#undef INTO_R
#undef STRUCT
#undef MEMBER_ADD
#undef MEMBER_INTO_R
#undef LOOP
#undef WHEN_I
#undef FILL
#undef FILL_ONE
#undef SUM
#undef WHETHER
#undef WHILE_I
#undef ADD_TO_T
#undef NUMBER
#undef APPEND
#undef TEXT_AT_I
#undef ELEMENT_AND_LENGTH
