/*
 * Drives the error, debug and trace consoles through Printf and compares what reaches standard
 * output, standard error and the log files. The consoles are process-wide and steered by global
 * state: two log file paths, the data version flag and the debugger echo flag. Each fixture test
 * sets the state it needs, prints inside a capture, then reads back the streams and any log in its
 * own temporary folder. The last test covers the bounded formatter on its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/CommandLine.h"
#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "core/Runner_State.h"
#include "support/TempDir.h"

namespace
{
class ConsoleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ReplaceStateText(g_pOutputLogFile, nullptr);
        ReplaceStateText(g_pDebugOutputLogFile, nullptr);
        g_IsVersion2Data = true;
        g_OutputDebugString = false;
    }
    // The same reset runs after each test, so no flag or log path leaks into the next one, and the
    // paths are dropped before the folder they point into is destroyed.
    void TearDown() override { SetUp(); }

    // Runs print with both output streams captured.
    template <typename Print> void Capture(Print print)
    {
        // Both captures start before print runs, and out and err are replaced on each call, so
        // they hold only the text of the latest Capture.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        print();
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }

    TempDir dir;
    std::string out;
    std::string err;
};

TEST_F(ConsoleTest, LongTextIsCutToTheBufferOnVersion2Data)
{
    ReplaceStateText(g_pDebugOutputLogFile, (dir / "debug.log").c_str());
    // 5000 characters overrun the console's buffer; the expected length is one below its size,
    // which leaves room for the terminator.
    std::string text(5000, 'x');
    Capture([&] { g_pDebugConsole->Printf("%s", text.c_str()); });
    EXPECT_EQ(out, std::string(CONSOLE_TEXT_SIZE - 1, 'x'));
    EXPECT_EQ(ReadWholeFile(dir / "debug.log"), std::string(CONSOLE_TEXT_SIZE - 1, 'x'));
}

TEST_F(ConsoleTest, OlderDataGetsTheWholeTextOnStandardOutput)
{
    g_IsVersion2Data = false;
    std::string text(5000, 'x');
    Capture([&] { g_pDebugConsole->Printf("%s\r\n", text.c_str()); });
    EXPECT_EQ(out, text + "\r\n");
}

TEST_F(ConsoleTest, LineEndsAreMadeSingleOnOutputButNotInTheLog)
{
    ReplaceStateText(g_pDebugOutputLogFile, (dir / "debug.log").c_str());
    // "\r\n" after a and "\n\r" after b each become one "\n", the lone "\r" after c stays, and the
    // closing "\r\n\r\n" gives two line ends.
    Capture([&] { g_pDebugConsole->Printf("a\r\nb\n\rc\rd\ne\r\n\r\n"); });
    EXPECT_EQ(out, "a\nb\nc\rd\ne\n\n");
    EXPECT_EQ(ReadWholeFile(dir / "debug.log"), "a\r\nb\n\rc\rd\ne\r\n\r\n");
}

TEST_F(ConsoleTest, NormaliseLineEndsPairsOnlyMixedNeighbours)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Pairs are taken from the left and each character is used once: in "\n\r\n" the first two
    // make one "\n" and the last stands alone, while "\r\n\r" leaves its final "\r" unpaired.
    const Case cases[] = {{"", ""},           {"\r\n", "\n"},      {"\n\r", "\n"},   {"\n\n", "\n\n"},
                          {"\r\r", "\r\r"},   {"\n\r\n", "\n\n"},  {"x\r", "x\r"},   {"\r\n\r", "\n\r"}};
    for (const Case& c : cases)
    {
        char buffer[16];
        size_t length = NormaliseLineEnds(c.in, buffer);
        EXPECT_STREQ(buffer, c.out);
        EXPECT_EQ(length, std::string(c.out).size());
    }
}

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnLogFile)
{
    ReplaceStateText(g_pOutputLogFile, (dir / "errors.log").c_str());
    // Text already in the file must survive, which shows that the log is appended to and not
    // truncated.
    dir.WriteFile("errors.log", "earlier\n");
    Capture([&] {
        g_pErrorConsole->Printf("error %d\n", 1);
        g_pDebugConsole->Printf("diagnostic\n");
        g_pErrorConsole->Printf("100%% done\n");
    });
    EXPECT_EQ(ReadWholeFile(dir / "errors.log"), "earlier\nerror 1\n100% done\n");

    // With the paths swapped, "error 2" must reach neither file: the error console does not fall
    // back to the debug log.
    ReplaceStateText(g_pOutputLogFile, nullptr);
    ReplaceStateText(g_pDebugOutputLogFile, (dir / "debug.log").c_str());
    Capture([&] {
        g_pErrorConsole->Printf("error 2\n");
        g_pDebugConsole->Printf("diagnostic\n");
    });
    EXPECT_EQ(ReadWholeFile(dir / "debug.log"), "diagnostic\n");
    EXPECT_EQ(ReadWholeFile(dir / "errors.log"), "earlier\nerror 1\n100% done\n");
}

TEST_F(ConsoleTest, ErrorConsoleWritesToStandardError)
{
    Capture([&] {
        g_pErrorConsole->Printf("Unable to find game!!: %s", "missing.win");
        g_pDebugConsole->Printf("diagnostic");
    });
    EXPECT_EQ(err, "Unable to find game!!: missing.win");
    EXPECT_EQ(out, "diagnostic");
}

TEST_F(ConsoleTest, UnopenableLogFileLosesNoOtherOutput)
{
    // A folder cannot be opened for writing as a file, so the log write fails while standard
    // output must still get the text.
    ReplaceStateText(g_pDebugOutputLogFile, dir.Path().c_str()); // a folder
    Capture([&] { g_pDebugConsole->Printf("still here\n"); });
    EXPECT_EQ(out, "still here\n");
}

TEST_F(ConsoleTest, DebuggerOutputEchoesToStandardError)
{
    g_OutputDebugString = true;
    Capture([&] {
        g_pDebugConsole->Printf("diagnostic\n");
        g_pErrorConsole->Printf("error\n");
    });
    EXPECT_EQ(out, "diagnostic\n");
    // The error console is on standard error already: its text is not doubled there.
    EXPECT_EQ(err, "diagnostic\nerror\n");
}

TEST_F(ConsoleTest, DummyAndNullFormatWriteNothing)
{
    DummyConsole dummy;
    const char* noFormat = nullptr;
    ReplaceStateText(g_pDebugOutputLogFile, (dir / "debug.log").c_str());
    Capture([&] {
        dummy.Printf("dropped\n");
        // A null format has to return before the log is opened, since the file must not even exist
        // afterwards.
        g_pDebugConsole->Printf(noFormat);
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(dummy.Output("x"));
    EXPECT_TRUE(g_pDebugConsole->Output("x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "debug.log"));
}

// The only test that gives "-debugoutput": the trace console stays full for the rest of the process.
TEST_F(ConsoleTest, DebugOutputMakesTheTraceConsoleFullInPlace)
{
    tagIConsole* trace = g_pTraceConsole;
    Capture([&] { trace->Printf("Create Window\n"); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    // The file name contains a space, so it needs the quotes to be parsed as one argument.
    std::string commandLine = "runner -debugoutput \"" + (dir / "trace log.txt").string() + "\"";
    ParseCommandLine(commandLine.c_str());
    // The console is switched behind an unchanged pointer, so code that took g_pTraceConsole
    // earlier also gets the full output.
    EXPECT_EQ(g_pTraceConsole, trace);
    Capture([&] {
        g_pTraceConsole->Printf("Init Graphics\n");
        g_pDebugConsole->Printf("diagnostic\n");
        g_pErrorConsole->Printf("error\n");
    });
    EXPECT_EQ(out, "Init Graphics\ndiagnostic\n");
    // The named file collects trace and debug text alike, but not the error console's line.
    EXPECT_EQ(ReadWholeFile(dir / "trace log.txt"), "Init Graphics\ndiagnostic\n");
    ParseCommandLine("runner");
}

TEST(FormatTextSafe, CutsTerminatesAndReturnsTheStoredLength)
{
    char buffer[8];
    EXPECT_EQ(FormatTextSafe(buffer, sizeof(buffer), "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
    // Eight bytes hold seven characters and the terminator, and the result is the stored 7, not
    // the 10 that snprintf would return.
    EXPECT_EQ(FormatTextSafe(buffer, sizeof(buffer), "%s", "abcdefghij"), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(FormatTextSafe(buffer, 0, "%s", "abc"), 0);
}
} // namespace
