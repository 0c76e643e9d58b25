// Local variables in the layout the language's compiler writes: instance and global variables
// come first in the variable list, so a local's id lies far above its entry's own count of
// locals, and each entry's locals are named by the code-locals table. Every case runs with every
// path of the interpreter on and with each one off, and each run must give what the plain run
// gives: a local is stored and read under its id whatever the id, and no store loses its value.
#include "Path_Runs.h"

namespace {

// Thirty global variables named before any local: every local's id lies above 100030.
std::string Globals()
{
    std::string code;
    for (int i = 0; i < 30; ++i)
        code += "pushi.e " + std::to_string(i) + "\n pop.v.i global.g" + std::to_string(i) + "\n ";
    return code;
}

// local.name++ as the compiler writes it.
#define STEP(name) "push.v local." name "\n push.e 1\n add.i.v\n pop.v.v local." name "\n "

struct LocalsCase {
    const char* name;
    std::string code;
    const char* expected;
};

const std::string kSumLoop =
    "pushi.e 0\n pop.v.i local.t\n pushi.e 0\n pop.v.i local.i\nagain:\n pushl.v local.i\n pushi.e 100\n"
    " set.i.v <\n bf done\n pushl.v local.t\n pushl.v local.i\n pushi.e 3\n mul.i.v\n add.v.v\n pop.v.v local.t\n"
    " " STEP("i") "b again\ndone:\n ";

const LocalsCase kLocalsCases[] = {
    {"a local far above its entry's count", Globals() + "pushi.e 5\n pop.v.i local.far\n pushl.v local.far\n"
                                                         " pushl.v local.far\n mul.v.v\n pop.v.v global.r",
     "25"},
    {"every store of a loop kept on every path",
     Globals() + kSumLoop + "pushl.v local.t\n pushl.v local.i\n add.v.v\n pop.v.v global.r", "14950"},
    {"a script's locals",
     Globals() + "pushi.e 4\n conv.i.v\n call.i twice, 1\n pop.v.v global.r\n"
                 ".code twice args=1\n push.v args.argument0\n pop.v.v local.x\n pushl.v local.x\n"
                 " pushl.v local.x\n add.v.v\n pop.v.v local.y\n pushl.v local.y\n ret.v\n.script twice twice",
     "8"},
    {"locals of one name in two entries stay apart",
     Globals() + "pushi.e 1\n pop.v.i local.v\n call.i other, 0\n pushl.v local.v\n pushi.e 10\n mul.i.v\n"
                 " add.v.v\n pop.v.v global.r\n"
                 ".code other\n pushi.e 2\n pop.v.i local.v\n pushl.v local.v\n ret.v\n.script other other",
     "12"},
    {"a method's locals",
     Globals() + "push.i 100000\n conv.i.v\n call.i @@NullObject@@, 0\n call.i method, 2\n pop.v.v local.f\n"
                 " pushi.e 6\n conv.i.v\n pushi.e -1\n conv.i.v\n pushl.v local.f\n callv.v 1\n pop.v.v global.r\n"
                 ".code square args=1\n push.v args.argument0\n pop.v.v local.q\n pushl.v local.q\n pushl.v local.q\n"
                 " mul.v.v\n ret.v\n.script square square",
     "36"},
    {"a local array",
     Globals() + "call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n pushi.e 0\n pop.v.i local.i\nfill:\n"
                 " pushl.v local.i\n pushi.e 10\n set.i.v <\n bf filled\n pushl.v local.i\n pushl.v local.i\n"
                 " conv.v.i\n pop.v.v local.a[]\n " STEP("i") "b fill\nfilled:\n pushi.e 7\n push.v local.a[]\n"
                 " pushi.e -7\n pushi.e 9\n push.v popped(-7).a[]\n add.v.v\n pop.v.v global.r",
     "16"},
    {"an array made by storing into an element of an unset local",
     Globals() + "pushi.e 3\n conv.i.v\n pushi.e 2\n pop.v.v local.b[]\n pushi.e 2\n push.v local.b[]\n"
                 " pop.v.v global.r",
     "3"},
    {"a store through the enclosing chain that nothing holds",
     Globals() + "pushi.e 9\n pop.v.i localchain.c\n push.v localchain.c\n pop.v.v global.r", "9"},
    {"a local read before it is set", "pushl.v local.never\n pop.v.v global.r",
     "error: local variable never(100002) not set before reading it."},
};

#undef STEP

class InterpreterLocals : public PathTest, public testing::WithParamInterface<LocalsCase> {
};

TEST_P(InterpreterLocals, GivesThePlainResultOnEveryPath)
{
    ExpectSameOnEveryPath(GetParam().code, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpreterLocals, testing::ValuesIn(kLocalsCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

} // namespace
