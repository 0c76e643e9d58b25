// The asynchronous dialogs end to end through a stand-in dialog program on PATH: one dialog on
// screen at a time, each answer delivered as a Dialog event with its map, the next dialog shown
// in the frame that delivers the previous one's event.
#include "net/Async_Fixture.h"

#include "core/Game_Data_Reader.h"
#include "shell/Dialogs.h"
#include "support/Deadline.h"
#include "support/TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

class AsyncDialogs : public AsyncTest {
protected:
    void SetUp() override
    {
        AsyncTest::SetUp();
        m_oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
        const char* display = getenv("DISPLAY");
        m_oldDisplay = display != nullptr ? display : "";
        m_hadDisplay = display != nullptr;
        const std::string script = (m_bin / "zenity").string();
        // Each start writes its arguments to argsN and answers with outN and codeN, when given.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "d=$(dirname \"$0\"); n=$(cat \"$d/count\" 2>/dev/null || echo 0); n=$((n+1))\n"
                                 "printf '%s\\n' \"$@\" > \"$d/args$n\"; echo $n > \"$d/count\"\n"
                                 "[ -f \"$d/out$n\" ] && cat \"$d/out$n\"\n"
                                 "exit $(cat \"$d/code$n\" 2>/dev/null || echo 0)\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (m_bin.Path().string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("DISPLAY", ":77", 1);
        m_wasVersion2 = g_IsVersion2Data;
    }

    void TearDown() override
    {
        Dialogs_Reset();
        setenv("PATH", m_oldPath.c_str(), 1);
        if (m_hadDisplay)
            setenv("DISPLAY", m_oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
        g_IsVersion2Data = m_wasVersion2;
        AsyncTest::TearDown();
    }

    // The answer of the n-th start of the program.
    void Script(int n, const std::string& out, int code)
    {
        std::ofstream(m_bin / ("out" + std::to_string(n))) << out;
        std::ofstream(m_bin / ("code" + std::to_string(n))) << code;
    }

    int Count() const
    {
        std::ifstream in(m_bin / "count");
        int count = 0;
        in >> count;
        return count;
    }

    // The program runs on its own: how many times it has started, once the expected number
    // have had time to.
    int Starts(int expected) const
    {
        WaitUntil([&] { return Count() >= expected; });
        return Count();
    }

    std::string Args(int n) const { return ReadWholeFile(m_bin / ("args" + std::to_string(n))); }

    // Pumps until the dialog on screen has been closed and its answer stored.
    void PumpUntilAnswered()
    {
        const size_t before = Seen().size();
        const bool answered = WaitUntil([] {
            Dialogs_Poll();
            bool done = false;
            for (HTTP_REQ_CONTEXT* record = g_HttpRequests; record != nullptr; record = record->m_pNext)
                done = done || record->m_state.load() == HTTP_STATE_DONE;
            return done;
        });
        if (!answered)
            ADD_FAILURE() << "no dialog was answered; events seen " << before;
    }

    TempDir m_bin;
    std::string m_oldPath, m_oldDisplay;
    bool m_hadDisplay = false;
    bool m_wasVersion2 = false;
};

TEST_F(AsyncDialogs, QueuedMessagesShowOneAtATime)
{
    Script(1, "", 0);
    Script(2, "", 0);
    double first = -1, second = -1;
    EXPECT_EQ(CallBuiltin("show_message_async", {Text("one")}, &first), "");
    EXPECT_EQ(CallBuiltin("show_message_async", {Text("two")}, &second), "");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Starts(1), 1);
    PumpUntilAnswered();
    EXPECT_EQ(Starts(1), 1); // answered, but its event has not been delivered yet
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].subtype, 63);
    EXPECT_EQ(Seen()[0].values, (std::map<std::string, std::string>{{"id", std::to_string(int(first))},
                                                                     {"status", "1"}}));
    EXPECT_EQ(Starts(2), 2);
    EXPECT_NE(Args(2).find("--text=two\n"), std::string::npos) << Args(2);
    PumpUntilAnswered();
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 2u);
    EXPECT_EQ(Seen()[1].values.at("id"), std::to_string(int(second)));
}

TEST_F(AsyncDialogs, InputAndLoginAnswersReachTheirMaps)
{
    using Map = std::map<std::string, std::string>;
    struct Case {
        const char* builtin;
        std::string out;
        int code;
        Map expected; // without "id"
    } cases[] = {
        {"get_string_async", "12abc\n", 0, {{"result", "12abc"}, {"value", "12"}, {"status", "1"}}},
        {"get_integer_async", "", 1, {{"result", ""}, {"value", "0"}, {"status", "0"}}},
        {"show_question_async", "", 0, {{"result", "1"}, {"value", "1"}, {"status", "1"}}},
        {"show_question_async", "", 1, {{"result", ""}, {"value", "0"}, {"status", "0"}}},
        {"get_login_async", "abc|pw\n", 0, {{"username", "abc"}, {"password", "pw"}, {"status", "4"}}},
        {"get_login_async", "|pw\n", 0, {{"username", ""}, {"password", "pw"}, {"status", "0"}}},
        {"get_login_async", "", 1, {{"username", ""}, {"password", ""}, {"status", "0"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        Script(++n, c.out, c.code);
        double id = -1;
        const bool login = std::string(c.builtin) == "get_login_async";
        std::vector<RValue> args = {Text(login ? "user" : "prompt")};
        if (std::string(c.builtin) != "show_question_async")
            args.push_back(Text(login ? "default-pw" : "default"));
        EXPECT_EQ(CallBuiltin(c.builtin, args, &id), "");
        PumpUntilAnswered();
        ProcessAsyncEvents();
        ASSERT_EQ(Seen().size(), size_t(n)) << c.builtin;
        Map expected = c.expected;
        expected["id"] = std::to_string(int(id));
        EXPECT_EQ(Seen().back().values, expected) << c.builtin << " answered " << c.out;
        // A default password never reaches the program's command line.
        EXPECT_EQ(Args(n).find("default-pw"), std::string::npos);
    }
}

TEST_F(AsyncDialogs, AHashInTheDefaultIsALineBreakInOldGamesOnly)
{
    Script(1, "", 1);
    Script(2, "", 1);
    g_IsVersion2Data = false;
    EXPECT_EQ(CallBuiltin("get_string_async", {Text("p"), Text("a#b")}), "");
    ASSERT_EQ(Starts(1), 1);
    EXPECT_NE(Args(1).find("--entry-text=a\nb\n"), std::string::npos) << Args(1);
    PumpUntilAnswered();
    ProcessAsyncEvents();
    g_IsVersion2Data = true;
    EXPECT_EQ(CallBuiltin("get_string_async", {Text("p"), Text("a#b")}), "");
    ASSERT_EQ(Starts(2), 2);
    EXPECT_NE(Args(2).find("--entry-text=a#b\n"), std::string::npos) << Args(2);
}

} // namespace
