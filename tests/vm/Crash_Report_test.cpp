// A fault inside a built-in that scripts called: the crash report names the running function and
// lists the script call stack from the interpreter's frames.
#include "Game_Fixture.h"

#include "core/CommandLine_Switches.h"
#include "shell/Crash_Dump.h"
#include "core/Runner_State.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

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
    const std::string outPath = (dir.Path() / "stdout.txt").string();
    const std::string dumps = (dir.Path() / "dumps").string();
    pid_t child = fork();
    if (child == 0) {
        int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        ReplaceStateText(g_pMiniDumpDir, dumps.c_str());
        Function_Replace("show_debug_message", Fault);
        InstallCrashHandlers();
        Script_Prepare();
        _exit(42);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(outPath);
    const std::string out{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(out.find("TQL stack frame is!\ninner\nouter\nmain\nFailing function is\ninner\n"), std::string::npos)
        << out;
}

} // namespace
