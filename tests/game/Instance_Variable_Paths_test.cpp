// An instance's own and built-in variables read and written as compiled code does (push.v and
// pop.v.v of self), its id taken as a number, run as an event runs: with every path of the interpreter on and with each one
// off, each run must give what the plain run gives, values and error texts alike.
#include "Instance_Fixture.h"

#include "vm/VM_Exec.h"
#include "vm/VM_Paths.h"

#include <string>

namespace {

// One piece of assembly and the text it must give. An error counts as a result like any other, so
// a case that has to fail states its message.
struct InstanceVariableCase {
    // Also becomes part of the test's name through CaseName, so two names in one table may not
    // differ only in spaces or punctuation.
    const char* name;
    const char* code;     // ends with its result in global.r
    const char* expected; // the text of global.r, or "error: <message>"
};

// for (local.i = 0; local.i < 4; local.i++) body
#define FOUR_TIMES(body)                                                                                          \
    "pushi.e 0\n pop.v.i local.i\nagain:\n pushl.v local.i\n pushi.e 4\n set.i.v <\n bf done\n " body             \
    "push.v local.i\n push.e 1\n add.i.v\n pop.v.v local.i\n b again\ndone:\n "

// FOUR_TIMES runs its body with local.i from 0 to 3, and fits once in a case because its labels
// have fixed names. So 4 steps of 1.5 give 6, and 4 turns of 100 give 400, which wraps to 40. The
// local copy case sums 0+1+2+3 = 6 and adds the last y, 3, to give 9. Text stored in the pass
// where local.i is 2 makes the addition in the next pass fail. Single precision shows in
// 4000000.06, where exact steps would give 4000000.
const InstanceVariableCase kVariablePathCases[] = {
    {"built-in position stepped by its speed",
     "pushi.e 0\n pop.v.i self.x\n push.d 1.5\n pop.v.d self.hspeed\n " FOUR_TIMES(
         "push.v self.x\n push.v self.hspeed\n add.v.v\n pop.v.v self.x\n ") "push.v self.x\n pop.v.v global.r",
     "6"},
    {"own variable counted up",
     "pushi.e 0\n pop.v.i self.steps\n " FOUR_TIMES("push.v self.steps\n push.e 1\n add.i.v\n pop.v.v self.steps\n ")
     "push.v self.steps\n pop.v.v global.r",
     "4"},
    {"own variable holding text",
     "push.s \"a\"\n conv.s.v\n pop.v.v self.v\n " FOUR_TIMES("push.v self.v\n push.s \"b\"\n add.s.v\n pop.v.v self.v\n ")
     "push.v self.v\n pop.v.v global.r",
     "abbbb"},
    // A motion variable's setter does more than store: the other motion variables follow it, and
    // a direction wraps round.
    {"speed following its horizontal part",
     "pushi.e 0\n pop.v.i self.hspeed\n " FOUR_TIMES("push.v self.hspeed\n push.e 3\n add.i.v\n pop.v.v self.hspeed\n ")
     "push.v self.speed\n push.v self.direction\n add.v.v\n pop.v.v global.r",
     "12"},
    {"direction wrapping round",
     "pushi.e 0\n pop.v.i self.direction\n " FOUR_TIMES(
         "push.v self.direction\n push.e 100\n add.i.v\n pop.v.v self.direction\n ") "push.v self.direction\n pop.v.v global.r",
     "40"},
    // The instance keeps its position in single precision: every step is rounded to it.
    {"position rounded at every step",
     "pushi.e 0\n pop.v.i self.x\n " FOUR_TIMES("push.v self.x\n push.d 0.1\n add.d.v\n pop.v.v self.x\n ")
     "push.v self.x\n push.d 10000000\n mul.d.v\n pop.v.v global.r",
     "4000000.06"},
    {"local copied into a built-in and an own variable",
     "pushi.e 0\n pop.v.i self.n\n " FOUR_TIMES(
         "push.v local.i\n pop.v.v self.y\n push.v self.y\n push.v self.n\n add.v.v\n pop.v.v self.n\n ")
     "push.v self.n\n push.v self.y\n add.v.v\n pop.v.v global.r",
     "9"},
    {"built-in read through its getter in a loop",
     "pushi.e 0\n pop.v.i self.image_angle\n " FOUR_TIMES(
         "push.v self.image_angle\n push.e 10\n add.i.v\n pop.v.v self.image_angle\n ") "push.v self.image_angle\n pop.v.v global.r",
     "40"},
    {"own variable turning to text inside a loop",
     "pushi.e 0\n pop.v.i self.v\n " FOUR_TIMES("push.v self.v\n push.e 1\n add.i.v\n pop.v.v self.v\n "
                                                   "pushl.v local.i\n pushi.e 2\n set.i.v ==\n bf skip\n "
                                                   "push.s \"t\"\n conv.s.v\n pop.v.v self.v\nskip:\n ")
     "push.v self.v\n pop.v.v global.r",
     "error: DoAdd :: Execution Error"},
    {"own variable unset inside a loop",
     "pushi.e 0\n pop.v.i self.steps\n " FOUR_TIMES("push.v self.steps\n push.v self.missing\n add.v.v\n pop.v.v self.steps\n ")
     "push.v self.steps\n pop.v.v global.r",
     "error: Push :: Execution Error - Variable Get -1.missing(100001, -2147483648)"},
    {"own variable read before it is set", "push.v self.unset\n pop.v.v global.r",
     "error: Push :: Execution Error - Variable Get -1.unset(100000, -2147483648)"},
    {"read-only built-in written", "pushi.e 1\n conv.i.v\n pop.v.v self.id\n pushi.e 0\n pop.v.i global.r",
     "error: unable to set built in variable id\n"},
    {"built-in position given text", "push.s \"a\"\n conv.s.v\n pop.v.v self.x\n push.v self.x\n pop.v.v global.r",
     "error: unable to convert string \"a\" to number"},
};

// An instance's id, and another instance's in local.other, as the integers they name: arithmetic,
// comparisons and bit operations read a reference as its id. The case's instance is 100001, the
// other one 100002.
#define WITH_OTHER(body)                                                                                          \
    "pushi.e 0\n conv.i.v\n pushi.e 0\n conv.i.v\n pushi.e 0\n conv.i.v\n pushi.e 0\n conv.i.v\n"                \
    " call.i instance_create_depth, 4\n pop.v.v local.other\n " body " pop.v.v global.r"
// The pieces are joined as string literals, so name and body must be literals or macros that
// expand to them. The body leaves one value on the stack, which WITH_OTHER stores in global.r.
#define ID_CASE(name, body, expected) {"id " name, WITH_OTHER(body), expected}
// cmp holds the operand types and the operator together: "v.v ==" becomes "set.v.v ==". The
// comparison leaves a bool, which is converted to a value because the closing pop expects one.
#define ID_COMPARED(name, left, right, cmp, expected)                                                             \
    ID_CASE(name, left " " right " set." cmp "\n conv.b.v\n", expected)
#define SELF_ID "push.v self.id\n"
// Valid only inside WITH_OTHER, which creates the second instance and fills local.other.
#define OTHER_ID "pushl.v local.other\n"

// Worked results: 3 shifted left by 20 is 3145728, plus 100001 is 3245729. Dividing 100001 by the
// integer 8 drops the fraction and gives 12500. 100002 holds 9 11111 times with 3 left over.
// 100001 is 390 * 256 + 161, so the mask 255 leaves 161. The id is odd, so or with 1 changes
// nothing, and 100001 xor 100002 differs in the two lowest bits, giving 3. Inverting the bits of n
// gives -n - 1, here -100002.
const InstanceVariableCase kIdCases[] = {
    ID_CASE("as it is", SELF_ID, "ref 100001"),
    ID_CASE("plus a constant", SELF_ID " pushi.e 1\n add.i.v\n", "100002"),
    ID_CASE("plus a shifted argument", SELF_ID " push.d 3\n pushi.e 20\n shl.i.d\n add.d.v\n", "3245729"),
    ID_CASE("plus another id", SELF_ID " " OTHER_ID " add.v.v\n", "200003"),
    ID_CASE("minus itself", SELF_ID " " SELF_ID " sub.v.v\n", "0"),
    ID_CASE("times a real", SELF_ID " push.d 2\n mul.d.v\n", "200002"),
    ID_CASE("divided", SELF_ID " pushi.e 8\n div.i.v\n", "12500"),
    ID_CASE("integer-divided", OTHER_ID " pushi.e 9\n rem.i.v\n", "11111"),
    ID_CASE("modulo", OTHER_ID " pushi.e 9\n mod.i.v\n", "3"),
    ID_CASE("an int32 after arithmetic", SELF_ID " pushi.e 1\n add.i.v\n call.i is_int32, 1\n", "1"),
    ID_CASE("in a local counted up",
            SELF_ID " pop.v.v local.n\n pushl.v local.n\n push.e 1\n add.i.v\n pop.v.v local.n\n pushl.v local.n\n",
            "100002"),
    ID_COMPARED("equal to itself", SELF_ID, SELF_ID, "v.v ==", "1"),
    ID_COMPARED("equal to its number", SELF_ID, "push.i 100001\n", "i.v ==", "1"),
    ID_COMPARED("equal to its number as a real", SELF_ID, "push.d 100001\n", "d.v ==", "1"),
    ID_COMPARED("equal to another id", SELF_ID, OTHER_ID, "v.v ==", "0"),
    ID_COMPARED("unequal to another id", SELF_ID, OTHER_ID, "v.v !=", "1"),
    ID_COMPARED("unequal to itself", SELF_ID, SELF_ID, "v.v !=", "0"),
    ID_COMPARED("below another id", SELF_ID, OTHER_ID, "v.v <", "1"),
    ID_COMPARED("at most its number", SELF_ID, "push.i 100001\n", "i.v <=", "1"),
    ID_COMPARED("above another id", OTHER_ID, SELF_ID, "v.v >", "1"),
    ID_COMPARED("at least another id", SELF_ID, OTHER_ID, "v.v >=", "0"),
    ID_CASE("and a mask", SELF_ID " pushi.e 255\n and.i.v\n", "161"),
    ID_CASE("or a bit", SELF_ID " pushi.e 1\n or.i.v\n", "100001"),
    ID_CASE("xor another id", SELF_ID " " OTHER_ID " xor.v.v\n", "3"),
    ID_CASE("shifted left", SELF_ID " pushi.e 4\n shl.i.v\n", "1600016"),
    ID_CASE("shifted right", SELF_ID " pushi.e 2\n shr.i.v\n", "25000"),
    ID_CASE("negated", SELF_ID " neg.v\n", "-100001"),
    ID_CASE("bits inverted", SELF_ID " not.v\n", "-100002"),
    ID_CASE("negated, an int32", SELF_ID " neg.v\n call.i is_int32, 1\n", "1"),
    ID_CASE("made a bool and negated", SELF_ID " conv.v.b\n not.b\n conv.b.v\n", "0"),
};

#undef OTHER_ID
#undef SELF_ID
#undef ID_COMPARED
#undef ID_CASE
#undef WITH_OTHER
#undef FOUR_TIMES

// Runs one case several times within a single test, each time in a newly loaded game, under
// whichever interpreter paths the test asks for.
class InstanceVariablePathTest : public InstanceTest, public ::testing::WithParamInterface<InstanceVariableCase> {
protected:
    void TearDown() override
    {
        // The paths are a setting of the whole process, so the defaults are put back or later
        // tests would run with the last set used here.
        VM_SetPaths(VMPaths{});
        InstanceTest::TearDown();
    }

    // Runs the case's code as an event of a new instance and gives the text of global.r, or the error.
    std::string Run(const VMPaths& paths)
    {
        // Each run starts from nothing, so that ids come out alike. Variable ids follow the order
        // in which names are met: in the case with steps and missing they are 100000 and 100001,
        // and the error text quotes the second. The base class versions are named because the
        // TearDown of this class would also reset the paths.
        InstanceTest::TearDown();
        InstanceTest::SetUp();
        // Set before the game is loaded, so that loading and running both take place under the
        // same paths.
        VM_SetPaths(paths);
        tools::GameDataBuilder game;
        // The script entry gives the code a name that Script_Find can look up.
        game.AddAssembly(std::string(".code main\n ") + GetParam().code + "\n.script case_main main\n");
        tools::ObjectDef object;
        object.name = "o";
        AddObjects(game, {object});
        tools::RoomDef room;
        room.name = "r";
        AddRooms(game, {room});
        const std::string loaded = Load(game);
        // This function returns a string, so a fatal assertion cannot be used in it; a failure to
        // load comes back as text that matches no expected result.
        if (!loaded.empty())
            return "load: " + loaded;
        Script_Prepare();
        StartRoom(0);
        // The id cases count on this being the first instance of the run, 100001, and on the one
        // their own code creates being 100002.
        CInstance* self = Command_CreateInstance(0, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
        const int id = Script_Find("case_main");
        if (!self || id < 0)
            return "no instance or code";
        RValue result;
        // Gives the result a defined state, since it is released on the error path as well, where
        // the code may not have written it.
        RValue_SetUndefined(&result);
        try {
            // Runs the code with the new instance as both self and other. The script id is turned
            // into an index by taking off 100000.
            Code_Execute(self, self, Script_Data(id - 100000)->m_pCode, &result);
        } catch (const ZqTQLException& e) {
            RValue_Free(&result);
            // The long message names the code and the place the error was raised at.
            const RValue* where = RValue_Kind(&e.m_value) == VALUE_OBJECT && e.m_value.pObj
                                      ? e.m_value.pObj->FindVarByName("longMessage")
                                      : nullptr;
            m_where = where ? VM_ValueText(where) : "";
            return std::string("error: ") + e.what();
        }
        RValue_Free(&result);
        // The cases leave their answer in global.r, so it is read from the global object by the id
        // of that name, not from the code's return value.
        const RValue* cell = FindOwnCell(g_pGlobalObject, Variable_Lookup("r"));
        m_where.clear();
        // Text that no case expects, so code that ends without storing a result fails the
        // comparison.
        return cell ? VM_ValueText(cell) : "<unset>";
    }

    // Where the last run's error was raised (empty after a run without one).
    std::string m_where;
};

} // namespace

TEST_P(InstanceVariablePathTest, GivesWhatThePlainRunGives)
{
    // The reference run, with all four paths off. It alone is held against the table; the others
    // are compared with it, so a wrong table entry and a path that strays from plain execution are
    // reported apart.
    const std::string plain = Run(VMPaths{false, false, false, false});
    // Kept as a copy, because the next run overwrites m_where.
    const std::string plainWhere = m_where;
    EXPECT_EQ(plain, GetParam().expected);
    // A default VMPaths has every path on. Each of the other four turns one off, so that the
    // remaining paths have to deal with the steps it would have taken.
    VMPaths all, noSpecialised, noFused, noInPlace, noTranslated;
    noSpecialised.specialisedHandlers = false;
    noFused.fusedSteps = false;
    noInPlace.inPlaceSteps = false;
    noTranslated.translatedStatements = false;
    for (const auto& [paths, name] : {std::pair{all, "all paths"}, std::pair{noSpecialised, "no specialised handlers"},
                                      std::pair{noFused, "no fused steps"}, std::pair{noInPlace, "no in-place steps"},
                                      std::pair{noTranslated, "no translated statements"}}) {
        EXPECT_EQ(Run(paths), plain) << "with " << name;
        // Compares where the error was raised as well: a faster path may not report the right
        // message from another place in the code.
        EXPECT_EQ(m_where, plainWhere) << "with " << name;
    }
}

namespace {

// The test framework accepts only letters, digits and underscores in these names, so "own variable
// counted up" becomes "own_variable_counted_up".
std::string CaseName(const ::testing::TestParamInfo<InstanceVariableCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

} // namespace

// The two tables are separate suites over the same test, so a failure shows by its prefix which
// table it belongs to, and a name has to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(Cases, InstanceVariablePathTest, ::testing::ValuesIn(kVariablePathCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Ids, InstanceVariablePathTest, ::testing::ValuesIn(kIdCases), CaseName);
