// Code in the forms the language's compiler writes: locals read with pushl.v, constants of every
// width (pushi.e, push.e, push.i), array elements and struct members reached through a scope taken
// from the stack, loops tested at the top and closed with b, script calls left by ret.v and
// exit.i, arguments read by name. Each case runs with every path of the interpreter on and with
// each one off, and each run must give what the plain run gives: numbers, values that are not
// numbers, and the errors with their texts and places.
#include "Path_Runs.h"

namespace {

// Holds one script written in the virtual machine's assembly text together with the outcome it
// must have. The macros below stand for recurring instruction sequences, and string literal
// concatenation joins them with hand-written lines into one program per row of the table. The
// parameterized test at the end hands each row's program and outcome to the path runner, so a row
// needs no test code of its own. Rows share no script variables by design of their text: each
// program sets up what it reads, except where reading something unset is the point of the case.
struct CompilerFormCase {
    // Becomes part of the test's name through GameTest_CaseName. GoogleTest accepts only letters,
    // digits and underscores there and refuses duplicates within a suite, so two rows must still
    // differ once spaces and punctuation have been dealt with.
    const char* name;
    // The text starts directly with main's instructions and has no header for them; the first
    // ".code" line opens the next block. A line break must therefore stand before ".code", and a
    // ".script" line must follow a block for call.i to reach it by name. Two loops in one block
    // need different labels, since FOR derives the closing label from the opening one, as in
    // "fill" and "fill_end".
    const char* code;     // "main" ends with its result in global.r; other blocks may follow
    // Numbers are compared as text, so their formatting counts: a sum of 14.5 is written "14.50",
    // while a whole number such as 241 has no decimal point. Error messages are spelled out with
    // the variable's scope, name and indexes, which makes a path that fails with the right error
    // on the wrong variable show up.
    const char* expected; // the text of global.r, or "error: <message>"
};

// local.name++ as the compiler writes it.
#define STEP(name) "push.v local." name "\n push.e 1\n add.i.v\n pop.v.v local." name "\n "
// for (local.i = 0; local.i < n; local.i++) body
#define FOR(i, label, n, body)                                                                                    \
    "pushi.e 0\n pop.v.i local." i "\n" label ":\n pushl.v local." i "\n pushi.e " n "\n set.i.v <\n bf "          \
    label "_end\n " body STEP(i) "b " label "\n" label "_end:\n "
// local.a[index] = value (the value is computed first)
#define ELEMENT_STORE(a, value, index)                                                                            \
    value "\n pushi.e -7\n " index "\n conv.v.i\n pop.v.v popped(-7)." a "[]\n "
// Leaves a[index] on the stack as a value. The scope goes first and the index on top of it,
// because the popped access takes both from the stack; -7 is the scope under which the array put
// in local.a is found. The index argument must push a value, as conv.v.i turns it into an int, so
// a constant is passed as "pushi.e 3\n conv.i.v". With one element stored, that index 3 gives the
// out of range error, not a default value.
#define ELEMENT_READ(a, index) "pushi.e -7\n " index "\n conv.v.i\n push.v popped(-7)." a "[]\n "
// local.o = {member: value}
#define STRUCT(o, member, value)                                                                                  \
    value "\n conv.i.v\n push.s \"" member "\"\n conv.s.v\n call.i @@NewObject@@, 2\n pop.v.v local." o "\n "
// Leaves the struct's member on the stack. Here the struct itself is pushed and -9 is placed above
// it, unlike the array macros, where the scope number alone leads to the local. Swapping the two
// pushes would put the struct where the scope number is looked for. A member the struct lacks
// raises an error that names the scope and the member, "-9.other".
#define MEMBER_READ(o, member) "pushl.v local." o "\n pushi.e -9\n push.v popped." member "\n "
// Takes the new value from the stack, where the code before it must have left it, and puts the
// struct and the scope above it. That is why it has no value argument, unlike ELEMENT_STORE, and
// why it can directly follow MEMBER_READ and an addition: starting from 0, twenty such rounds give
// 20. The value must already be of the variable type, so a text needs conv.s.v first.
#define MEMBER_STORE(o, member) "pushl.v local." o "\n pushi.e -9\n pop.v.v popped." member "\n "
// Returns the argument itself below 2, otherwise the sum of the two calls for n - 1 and n - 2, so
// 12 gives 144. The first call's result waits on the stack while the second call runs, and
// argument0 is read again between them, so a call that damaged its caller's stack or arguments
// would change the sum. A text argument already fails at the comparison with 2. The macro goes
// after main's code, which must end with a line break.
#define FIB                                                                                                       \
    ".code fib args=1\n push.v args.argument0\n pushi.e 2\n set.i.v <\n bf more\n push.v args.argument0\n ret.v\n"  \
    "more:\n push.v args.argument0\n pushi.e 1\n sub.i.v\n call.i fib, 1\n push.v args.argument0\n pushi.e 2\n"     \
    " sub.i.v\n call.i fib, 1\n add.v.v\n ret.v\n.script fib fib"

// Operands are chosen so that a wrong step changes the result. In the logic case 12 goes through
// 8, 11, 13, 52, 26 and -26 to 25; 7.9 is cut to 7, shifted to 14 and negated, leaving 11 to add
// to 2500000000. The comparisons that hold set bits 1, 2, 4 and 32, hence 39. The conversions add
// 2, -3, 1, 0 and 0.25, as -3 converts to false. Doubling 2000000000 passes the range of a signed
// 32-bit int and must not wrap. Storing only element 2 of an empty array makes element 0 read as
// 0.
const CompilerFormCase kCompilerFormCases[] = {
    {"nested loops tested at the top",
     "pushi.e 0\n pop.v.i local.t\n " FOR("i", "outer", "12",
                                        FOR("j", "inner", "9",
                                            "pushl.v local.t\n pushl.v local.i\n pushl.v local.j\n mul.v.v\n"
                                            " pushi.e 7\n mod.i.v\n add.v.v\n pop.v.v local.t\n "))
     "pushl.v local.t\n pop.v.v global.r",
     "241"},
    {"a counter past the message pump",
     FOR("i", "again", "5000", "") "pushl.v local.i\n pop.v.v global.r", "5000"},
    {"constants of every width",
     "pushi.e 7\n pop.v.i local.a\n pushl.v local.a\n push.i 40000\n add.i.v\n push.e -3\n add.i.v\n"
     " push.l 5000000000\n add.l.v\n pop.v.v local.a\n pushl.v local.a\n push.e 1\n add.i.v\n pop.v.v global.r",
     "5000040005"},
    {"text built up in a local", "push.s \"\"\n conv.s.v\n pop.v.v local.s\n " FOR("i", "again", "5",
                                                                                    "push.v local.s\n push.s \"x\"\n add.s.v\n pop.v.v local.s\n ")
                                     "pushl.v local.s\n pop.v.v global.r",
     "xxxxx"},
    {"a counter that comes to hold text",
     FOR("i", "again", "5",
         "pushl.v local.i\n pushi.e 3\n set.i.v ==\n bf go\n push.s \"a\"\n conv.s.v\n pop.v.v local.i\ngo:\n ")
         "pushl.v local.i\n pop.v.v global.r",
     "error: DoAdd :: Execution Error"},
    {"a local read before it is set", "pushl.v local.unset\n pop.v.v global.r",
     "error: local variable unset(100002) not set before reading it."},
    {"array filled and summed through a popped scope",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " FOR("i", "fill", "50", ELEMENT_STORE("a", "pushl.v local.i", "pushl.v local.i"))
     "pushi.e 0\n pop.v.i local.t\n " FOR("i", "sum", "50", "pushl.v local.t\n " ELEMENT_READ("a", "pushl.v local.i") "add.v.v\n pop.v.v local.t\n ")
     "pushl.v local.t\n pop.v.v global.r",
     "1225"},
    {"array element written with the scope in the stack alone",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n pushi.e 5\n pushi.e -7\n pushi.e 2\n conv.i.v\n conv.v.i\n"
     " pop.v.i popped.a[]\n pushi.e -7\n pushi.e 2\n push.v popped.a[]\n pushi.e -7\n pushi.e 0\n"
     " push.v popped.a[]\n add.v.v\n pop.v.v global.r",
     "5"},
    {"array filled and summed with the scope in the word",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " FOR("i", "fill", "20", "pushl.v local.i\n pushl.v local.i\n conv.v.i\n pop.v.v local.a[]\n ")
     "pushi.e 0\n pop.v.i local.t\n " FOR("i", "sum", "20", "pushl.v local.t\n pushl.v local.i\n conv.v.i\n push.v local.a[]\n add.v.v\n pop.v.v local.t\n ")
     "pushl.v local.t\n pop.v.v global.r",
     "190"},
    {"array elements at constant indexes with the scope in the word",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n pushi.e 5\n conv.i.v\n pushi.e 0\n pop.v.v local.a[]\n"
     " pushi.e 0\n push.v local.a[]\n pushi.e 2\n add.i.v\n pushi.e 1\n pop.v.v local.a[]\n"
     " pushi.e 1\n push.v local.a[]\n pushi.e 0\n push.v local.a[]\n mul.v.v\n pop.v.v global.r",
     "35"},
    // b holds the same array as a; the code that made it writes it in place through either.
    {"array shared by two locals written through one",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " ELEMENT_STORE("a", "pushi.e 4\n conv.i.v", "pushi.e 0\n conv.i.v")
     "pushl.v local.a\n pop.v.v local.b\n " ELEMENT_STORE("b", "pushi.e 9\n conv.i.v", "pushi.e 0\n conv.i.v")
     ELEMENT_STORE("b", "pushi.e 3\n conv.i.v", "pushi.e 1\n conv.i.v") ELEMENT_READ("a", "pushi.e 0\n conv.i.v")
     "pushl.v local.a\n call.i array_length, 1\n add.v.v\n " ELEMENT_READ("b", "pushi.e 0\n conv.i.v") "add.v.v\n pop.v.v global.r",
     "20"},
    {"array written by a script it was passed to",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " ELEMENT_STORE("a", "pushi.e 1\n conv.i.v", "pushi.e 0\n conv.i.v")
     "pushl.v local.a\n call.i f, 1\n " ELEMENT_READ("a", "pushi.e 0\n conv.i.v") "add.v.v\n pop.v.v global.r\n"
     ".code f args=1\n push.v args.argument0\n pop.v.v local.b\n "
     ELEMENT_STORE("b", "pushi.e 7\n conv.i.v", "pushi.e 0\n conv.i.v") ELEMENT_READ("b", "pushi.e 0\n conv.i.v")
     "ret.v\n.script f f",
     "14"},
    {"array read past its end",
     "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " ELEMENT_STORE("a", "pushi.e 1\n conv.i.v", "pushi.e 0\n conv.i.v")
     ELEMENT_READ("a", "pushi.e 3\n conv.i.v") "pop.v.v global.r",
     "error: Push :: Execution Error - Variable Index [3] out of range [1] - -7.a(100000,3)"},
    {"array elements holding text", "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " FOR(
                                        "i", "fill", "3", ELEMENT_STORE("a", "push.s \"ab\"\n conv.s.v", "pushl.v local.i"))
                                        "push.s \"\"\n conv.s.v\n pop.v.v local.t\n "
                                        FOR("i", "sum", "3", "pushl.v local.t\n " ELEMENT_READ("a", "pushl.v local.i") "add.v.v\n pop.v.v local.t\n ")
                                        "pushl.v local.t\n pop.v.v global.r",
     "ababab"},
    {"struct member counted up",
     STRUCT("o", "count", "pushi.e 0") FOR("i", "again", "20", MEMBER_READ("o", "count") "push.e 1\n add.i.v\n " MEMBER_STORE("o", "count"))
     MEMBER_READ("o", "count") "pop.v.v global.r",
     "20"},
    {"struct member holding text",
     STRUCT("o", "count", "pushi.e 0") "push.s \"a\"\n conv.s.v\n " MEMBER_STORE("o", "count")
     FOR("i", "again", "3", MEMBER_READ("o", "count") "push.s \"b\"\n add.s.v\n " MEMBER_STORE("o", "count"))
     MEMBER_READ("o", "count") "pop.v.v global.r",
     "abbb"},
    {"missing struct member", STRUCT("o", "count", "pushi.e 0") MEMBER_READ("o", "other") "pop.v.v global.r",
     "error: Push :: Execution Error - Variable Get -9.other(100000, -2147483648)"},
    {"variables of self counted up",
     "pushi.e 3\n pop.v.i self.v\n " FOR("i", "again", "4", "push.v self.v\n push.e 2\n add.i.v\n pop.v.v self.v\n ")
     "push.v self.v\n pop.v.v global.r",
     "11"},
    {"variable of self holding text",
     "push.s \"a\"\n conv.s.v\n pop.v.v self.v\n push.v self.v\n push.s \"b\"\n add.s.v\n pop.v.v self.v\n"
     " push.v self.v\n pop.v.v global.r",
     "ab"},
    {"variable of self read before it is set", "push.v self.unset\n pop.v.v global.r",
     "error: Push :: Execution Error - Variable Get -1.unset(100000, -2147483648)"},
    // Code run by no instance has no built-in variables of its own.
    {"built-in variable of self", "push.v self.x\n pop.v.v global.r",
     "error: Push :: Execution Error - Variable Get -1.x(0, -2147483648)"},
    {"recursion with arguments read by name",
     "pushi.e 12\n conv.i.v\n call.i fib, 1\n pop.v.v global.r\n" FIB, "144"},
    {"recursion on text", "push.s \"a\"\n conv.s.v\n call.i fib, 1\n pop.v.v global.r\n" FIB,
     "error: unable to convert string \"a\" to float"},
    {"real arithmetic one instruction at a time, closed by bt",
     "push.i 2000000000\n pop.v.i local.a\n push.d 1.5\n pop.v.d local.b\n pushi.e 0\n pop.v.i local.n\n pushi.e 0\n"
     " pop.v.i local.k\nagain:\n pushl.v local.b\n pushl.v local.a\n pushl.v local.a\n add.v.v\n mul.v.v\n"
     " pushl.v local.n\n add.v.v\n pop.v.v local.n\n pushl.v local.k\n pushi.e 1\n add.i.v\n pop.v.v local.k\n"
     " pushl.v local.k\n pushi.e 3\n set.i.v <\n bt again\n pushl.v local.n\n pop.v.v global.r",
     "18000000000"},
    {"modulo by zero one instruction at a time",
     "push.d 2.5\n pop.v.d local.b\n pushl.v local.b\n pushi.e 0\n conv.i.v\n mod.v.v\n pop.v.v global.r",
     "error: DoMod :: Divide by zero"},
    {"a value dropped with nothing on the stack", "pushi.e 1\n conv.i.v\n pop.v.v local.x\n popz.v\n pushi.e 0\n conv.i.v\n pop.v.v global.r\n",
     "error: Stack underflow - the code popped values it never pushed"},
    // Each comparison's answer sets one bit: a < b, a <= 3, b == 3 (within the tolerance), 4 != 4,
    // a >= b, b > a, of locals and constants of every width.
    {"comparisons kept as values",
     "push.d 2.5\n pop.v.d local.a\n pushi.e 3\n pop.v.i local.b\n pushi.e 0\n"
     " pushl.v local.a\n pushl.v local.b\n set.v.v <\n pushi.e 0\n shl.i.b\n or.i.i\n"
     " pushl.v local.a\n push.e 3\n set.i.v <=\n pushi.e 1\n shl.i.b\n or.i.i\n"
     " pushl.v local.b\n push.d 3.000001\n set.d.v ==\n pushi.e 2\n shl.i.b\n or.i.i\n"
     " pushi.e 4\n push.i 4\n set.i.i !=\n pushi.e 3\n shl.i.b\n or.i.i\n"
     " pushl.v local.a\n pushl.v local.b\n set.v.v >=\n pushi.e 4\n shl.i.b\n or.i.i\n"
     " pushl.v local.b\n pushl.v local.a\n set.v.v >\n pushi.e 5\n shl.i.b\n or.i.i\n"
     " conv.i.v\n pop.v.v global.r",
     "39"},
    {"a comparison kept as a value that comes to see text",
     "pushi.e 0\n pop.v.i local.n\n pushi.e 0\n pop.v.i local.v\n " FOR("i", "again", "3",
         "pushl.v local.v\n pushi.e 1\n set.i.v <\n conv.b.v\n pop.v.v local.c\n pushl.v local.n\n pushl.v local.c\n"
         " conv.v.i\n conv.i.v\n add.v.v\n pop.v.v local.n\n push.s \"t\"\n conv.s.v\n pop.v.v local.v\n ")
         "pushl.v local.n\n pop.v.v global.r",
     "error: unable to convert string \"t\" to float"},
    {"logic, shifts, neg and not on numbers",
     "pushi.e 12\n pop.v.i local.a\n push.d 7.9\n pop.v.d local.d\n"
     " pushl.v local.a\n pushi.e 10\n and.i.v\n pushi.e 3\n or.i.v\n pushi.e 6\n xor.i.v\n pushi.e 2\n shl.i.v\n"
     " pushi.e 1\n shr.i.v\n neg.v\n not.v\n pop.v.v local.a\n"
     " pushl.v local.d\n pushi.e 1\n shl.i.v\n neg.v\n pushl.v local.a\n add.v.v\n"
     " push.l 5000000000\n pushi.e 1\n shr.i.l\n conv.l.v\n add.v.v\n"
     " pushi.e 3\n pushi.e 5\n set.i.i <\n not.b\n conv.b.v\n add.v.v\n pop.v.v global.r",
     "2500000011"},
    {"a logic operand holding text",
     "push.s \"a\"\n conv.s.v\n pop.v.v local.a\n pushl.v local.a\n pushi.e 1\n and.i.v\n pop.v.v global.r",
     "error: DoAnd :: Execution Error"},
    {"neg of an undefined value", "call.i f, 0\n neg.v\n pop.v.v global.r\n.code f\n exit.i\n.script f f",
     "error: DoNeg :1: Malformed variable"},
    // The copies are taken where the run before last left zeros (the last lines), so a copy
    // that is not made shows.
    {"values copied and dropped",
     "push.d 1.5\n pop.v.d local.a\n pushl.v local.a\n dup.v 0\n add.v.v\n pop.v.v local.b\n"
     " pushi.e 4\n dup.i 0\n add.i.i\n conv.i.v\n pop.v.v local.c\n"
     " pushl.v local.a\n pushi.e 2\n conv.i.v\n dup.v 1\n add.v.v\n pop.v.v local.d\n popz.v\n popz.v\n"
     " push.s \"x\"\n conv.s.v\n dup.v 0\n popz.v\n popz.v\n push.d 9.5\n popz.d\n pushi.e 1\n popz.i\n"
     " pushl.v local.b\n pushl.v local.c\n add.v.v\n pushl.v local.d\n add.v.v\n pop.v.v global.r\n"
     " pushi.e 0\n conv.i.v\n pushi.e 0\n conv.i.v\n pushi.e 0\n conv.i.v\n pushi.e 0\n conv.i.v\n"
     " popz.v\n popz.v\n popz.v\n popz.v",
     "14.50"},
    {"a dropped value read before it is set", "pushl.v local.a\n pushi.e 1\n pop.v.i local.a\n popz.v\n pushi.e 0\n conv.i.v\n pop.v.v global.r",
     "error: local variable a(100002) not set before reading it."},
    {"conversions of numbers",
     "push.d 2.7\n pop.v.d local.d\n pushi.e -3\n pop.v.i local.i\n"
     " pushl.v local.d\n conv.v.i\n conv.i.v\n pushl.v local.i\n conv.v.i\n conv.i.v\n add.v.v\n"
     " pushl.v local.d\n conv.v.b\n conv.b.v\n add.v.v\n pushl.v local.i\n conv.v.b\n conv.b.v\n add.v.v\n"
     " push.d 0.25\n conv.d.v\n add.v.v\n pop.v.v global.r",
     "0.25"},
    {"conversion of an undefined value",
     "call.i f, 0\n conv.v.i\n conv.i.v\n pop.v.v global.r\n.code f\n exit.i\n.script f f",
     "error: DoConv :1: illegal undefined/null use"},
    {"a script left by exit",
     "pushi.e 4\n conv.i.v\n call.i f, 1\n popz.v\n push.v global.seen\n pop.v.v global.r\n"
     ".code f args=1\n push.v args.argument0\n pop.v.v global.seen\n exit.i\n.script f f",
     "4"},
    {"a script's result after exit", "call.i f, 0\n call.i @@typeof@@, 1\n pop.v.v global.r\n"
                                     ".code f\n exit.i\n.script f f",
     "undefined"},
    {"a script that returns a value it never pushed", "call.i f, 0\n pop.v.v global.r\n.code f\n ret.v\n.script f f",
     "error: Stack underflow - the code popped values it never pushed"},
};

#undef STEP
#undef FOR
#undef ELEMENT_STORE
#undef ELEMENT_READ
#undef STRUCT
#undef MEMBER_READ
#undef MEMBER_STORE
#undef FIB

// WithParamInterface adds only GetParam and the parameter type. PathTest already brings the
// ::testing::Test base that TEST_P needs, so TestWithParam, which derives from it too, would give
// the class that base twice.
class CompilerFormTest : public PathTest, public ::testing::WithParamInterface<CompilerFormCase> {};

} // namespace

// The body is written once and runs as a separate test for each row, each time with a newly built
// fixture, so a failing row does not keep the later ones from running.
TEST_P(CompilerFormTest, GivesWhatTheSingleStepsGive)
{
    // The expected text is passed along with the program so that the runs are held to a fixed
    // answer and not just to one another: a mistake shared by all paths would otherwise go
    // unnoticed.
    ExpectSameOnEveryPath(GetParam().code, GetParam().expected);
}

// ValuesIn takes the whole table, so a row added to it becomes a test with no other change. It
// copies the rows, but these hold just pointers; the texts behind them are string literals and
// last as long as the program.
INSTANTIATE_TEST_SUITE_P(Cases, CompilerFormTest, ::testing::ValuesIn(kCompilerFormCases),
                         [](const ::testing::TestParamInfo<CompilerFormCase>& info) {
                             // Without this function GoogleTest would name the tests by their
                             // position in the table, and a row inserted in the middle would
                             // rename those after it. With it, a single case can be picked by name
                             // in a test filter, and a failure report says which form of code
                             // broke.
                             return GameTest_CaseName(info.param.name);
                         });
