// A fault inside a built-in that scripts called: the crash report names the running function and
// lists the script call stack from the interpreter's frames.
#include "Game_Fixture.h"

#include "core/CommandLine_Switches.h"
#include "shell/Crash_Dump.h"
#include "core/Runner_State.h"
#include "support/Child_Process.h"
#include "support/TempDir.h"

namespace {

// The inner volatile keeps the write from being optimised away; the outer one makes the compiler
// load the address at run time instead of reasoning about a constant.
volatile int* volatile s_unmapped = reinterpret_cast<volatile int*>(16);

void Fault(RValue&, CInstance*, CInstance*, int, RValue*)
{
    *s_unmapped = 1;
}

class CrashReportTest : public GameTest {};

TEST_F(CrashReportTest, NamesTheFailingFunctionAndTheScriptCallStack)
{
    Load(R"(
.code inner
    pushi.e 1
    conv.i.v
    call.i show_debug_message, 1
    popz.v
    exit.i
.script inner inner
.code outer
    call.i inner, 0
    popz.v
    exit.i
.script outer outer
.code main
    call.i outer, 0
    popz.v
.globalinit main
)");
    TempDir dir;
    const std::string dumps = (dir.Path() / "dumps").string();
    // The fault ends the process it happens in, so the replaced built-in and the crash handlers
    // are set up in a child only.
    ChildProcess child("the faulting copy of the test", [&] {
        ReplaceStateText(g_pMiniDumpDir, dumps.c_str());
        Function_Replace("show_debug_message", Fault);
        InstallCrashHandlers();
        // Runs main as global init, which calls outer, then inner, then Fault. Exit code 42 would
        // mean that no fault happened, so the expected 1 tells the two endings apart.
        Script_Prepare();
        _exit(42);
    });
    const ProcessResult ended = child.Wait();
    EXPECT_EQ(ended.exitCode, 1) << ended.err;
    const std::string& out = ended.out;
    EXPECT_NE(out.find("TQL stack frame is!\ninner\nouter\nmain\nFailing function is\ninner\n"), std::string::npos)
        << out;
}

} // namespace
