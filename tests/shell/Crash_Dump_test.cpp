/*
 * Checks what the crash handlers print and write when a process faults. CrashChild runs a fault in
 * a child process, so that the test itself survives, and gathers the exit code, the output and the
 * dump files. The three cases are a bad write, an exhausted stack and a dump folder that cannot be
 * made; each must end with exit code 1.
 */
#include "shell/CommandLine.h"
#include "shell/Crash_Dump.h"
#include "core/Runner_State.h"
#include "support/Child_Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

// A low address that no mapping covers (not null, which the undefined-behaviour checks catch first).
volatile int* volatile s_null = reinterpret_cast<volatile int*>(16);

// Volatile, so the compiler has to take the end of the recursion as possible and cannot treat it
// as endless.
volatile bool s_keepGoing = true;

int Recurse(int depth)
{
    // Adding pad[0] after the inner call keeps that call from becoming a jump, so each level holds
    // at least these 512 bytes until the stack runs out.
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    return s_keepGoing ? Recurse(depth + 1) + pad[0] : 0;
}

struct CrashResult {
    int exitCode = -1;
    std::string out;
    std::vector<std::filesystem::path> dumps;
};

// Runs fault in a child with the handlers installed and the dumps going to folder.
CrashResult CrashChild(const TempDir& dir, const std::string& folder, bool full, void (*fault)())
{
    ChildProcess child("the faulting copy of the test", [&] {
        ReplaceStateText(g_pMiniDumpDir, folder.c_str());
        g_FullMiniDump = full;
        InstallCrashHandlers();
        fault();
        // Reached only when the fault did not end the process; 42 tells that apart from the 1 of
        // the handlers.
        _exit(42);
    });
    const ProcessResult ended = child.Wait();
    CrashResult result;
    result.exitCode = ended.exitCode;
    result.out = ended.out;
    std::filesystem::path dumps = dir.Path() / "dumps";
    // The folder is missing when no dump could be written, and iterating over it would then throw.
    if (std::filesystem::exists(dumps))
        for (const auto& entry : std::filesystem::directory_iterator(dumps))
            result.dumps.push_back(entry.path());
    return result;
}

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(CrashDump, FaultWritesTheReportAndExitsWithOne)
{
    TempDir dir;
    // The folder ends in a separator: the dump lies directly in it.
    CrashResult result = CrashChild(dir, (dir.Path() / "dumps").string() + "/", false, [] { *s_null = 1; });
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.out.find("Exception detected during headless!\nTQL stack frame is!\n"), std::string::npos);
    EXPECT_EQ(result.out.find("Failing function is"), std::string::npos);
    EXPECT_NE(result.out.find("Minidump created.\n"), std::string::npos) << result.out;
    // Code 0x0b is signal 11, and 0x10 is the address 16 that s_null points to.
    EXPECT_NE(result.out.find("Exception happened code=0000000b address=0x10\n"), std::string::npos) << result.out;
    ASSERT_EQ(result.dumps.size(), 1u);
    std::string name = result.dumps[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}\\.dmp"))) << name;
    // The name without its extension has 8 + 3 * 5 + 1 + 12 = 36 characters.
    EXPECT_NE(result.out.find("minidump - " + name.substr(0, 36) + "\n"), std::string::npos);
    EXPECT_NE(result.out.find("Minidump filepath is " + result.dumps[0].string() + ".\n"), std::string::npos)
        << result.out;
    std::string report = Read(result.dumps[0]);
    EXPECT_NE(report.find("Signal: 11 (SIGSEGV)"), std::string::npos) << report;
    EXPECT_NE(report.find("Dump type: 0x5\n"), std::string::npos);
    EXPECT_NE(report.find("Native call stack:\n"), std::string::npos);
}

TEST(CrashDump, StackOverflowIsReportedToo)
{
    TempDir dir;
    // A signal handler cannot run on a stack that is used up, so this passes only when the handler
    // has another stack to run on. The full flag shows in the dump type below.
    CrashResult result = CrashChild(dir, (dir.Path() / "dumps").string(), true, [] { Recurse(0); });
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.out.find("Exception happened code=0000000b"), std::string::npos) << result.out;
    ASSERT_EQ(result.dumps.size(), 1u);
    EXPECT_NE(Read(result.dumps[0]).find("Dump type: 0x1a25\n"), std::string::npos);
}

TEST(CrashDump, UnwritableFolderIsReportedAndStillExitsWithOne)
{
    TempDir dir;
    // A plain file stands where a parent folder is needed, so making the folder fails whatever
    // rights the user has.
    dir.WriteFile("file", "x");
    CrashResult result = CrashChild(dir, (dir.Path() / "file/sub").string(), false, [] { *s_null = 1; });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("CreateFile " + (dir.Path() / "file/sub/").string()), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Exception happened"), std::string::npos);
}
