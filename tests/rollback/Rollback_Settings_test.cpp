// Address parsing, user tokens, the log's environment settings and the assertion report.
#include "Rollback_Fixture.h"

#include "rollback/Rollback_Address.h"
#include "rollback/Rollback_Input_Queue.h"
#include "rollback/Rollback_Log.h"
#include "support/RunProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>

namespace {

// Writes two lowercase digits per byte, keeping the leading zero (0x0a gives "0a"), so the 16
// bytes of a token always give 32 characters and can be compared with Python's bytes.hex().
std::string Hex(const uint8_t* bytes, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Runs in a fresh process (the settings are read once per process): exits 3 when a log line
// reached the standard output, 4 when none did.
void ProbeLogSetting(const char* value)
{
    // Both variables must be settled before the first RollbackLog call, which is when the process
    // reads them.
    setenv("rollback_log", value, 1);
    unsetenv("rollback_log_file");
    CapturedStream out(1);
    RollbackLog("probe %d\n", 42);
    // Stop() puts the real stream back and returns the captured text. The codes 3 and 4 differ
    // from 0 and from the 1 of a failed assertion, so neither a normal exit nor an assertion
    // passes for a result.
    std::_Exit(out.Stop().find("probe 42") != std::string::npos ? 3 : 4);
}

} // namespace

TEST(RollbackAddress, DottedAddressesAndNamesResolveAndAnEmptyTextFails)
{
    uint32_t address = 0;
    ASSERT_TRUE(ParseAddress("10.0.0.1", &address));
    // inet_addr gives network byte order, so the address must lie in memory as the bytes 10, 0, 0,
    // 1 whatever the host's order.
    EXPECT_EQ(address, inet_addr("10.0.0.1"));
    ASSERT_TRUE(ParseAddress("localhost", &address));
    EXPECT_EQ(address, inet_addr("127.0.0.1"));
    EXPECT_FALSE(ParseAddress("", &address));
}

TEST(RollbackUserToken, TheBytesAreThoseOfTheUuidAndRefusalsLeaveTheTokenOut)
{
    // The second text mixes upper and lower case, and both must be accepted.
    const char* const valid[] = {"123e4567-e89b-12d3-a456-426614174000", "FFFFFFFF-0000-ABCD-ef01-23456789abcd"};
    for (const char* text : valid) {
        uint8_t token[16] = {};
        ASSERT_TRUE(ValidateUserToken(text, token)) << text;
        // Python's uuid module is the independent reference for the byte order; print ends its
        // line, hence the newline added to the expected text.
        const ProcessResult python =
            RunProcess("/usr/bin/python3", {"-c", "import sys, uuid; print(uuid.UUID(sys.argv[1]).bytes.hex())", text});
        EXPECT_EQ(Hex(token, sizeof token) + "\n", python.out) << text;
    }

    struct Refused
    {
        const char* text;
        const char* message;
    } refused[] = {
        {"123e4567e89b12d3a456426614174000abcd", "Wrong format"}, // 36 digits, no dashes: 18 bytes
        {"123e4567-e89b-12d3-a456-42661417400g", "wrong symbols or has invalid length"},
        {"123e4567-e89b-12d3-a456-4266141740", "wrong symbols or has invalid length"},
    };
    // The second text has the right length but a "g" in it; the third has only hexadecimal digits
    // but is two short.
    for (const Refused& r : refused) {
        uint8_t token[16] = {};
        CapturedStream out(1);
        EXPECT_FALSE(ValidateUserToken(r.text, token)) << r.text;
        const std::string text = out.Stop();
        EXPECT_NE(text.find(r.message), std::string::npos) << text;
        EXPECT_EQ(text.find(r.text), std::string::npos) << "the refused token is printed: " << text;
    }
}

TEST(RollbackLogDeathTest, TheLogIsOnForTrueInAnyCaseAndNonZeroNumbersOnly)
{
    // The threadsafe style runs the test program anew for each statement, so each probe reads its
    // own value instead of inheriting settings already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ProbeLogSetting("TRUE"), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(ProbeLogSetting("1"), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(ProbeLogSetting("0"), ::testing::ExitedWithCode(4), "");
    EXPECT_EXIT(ProbeLogSetting("yes"), ::testing::ExitedWithCode(4), "");
}

TEST(RollbackAssertDeathTest, ABrokenInvariantIsReportedAndEndsTheProcessWithCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto skipFrames = [] {
        InputQueue queue;
        queue.Prepare(0, 1);
        GameInput input(nullptr, 1);
        input.generation = 0;
        input.frame = 0;
        // Frame 0 is accepted as the first input. The next one jumps to frame 5 where 1 would
        // follow, and only that push may fail.
        queue.PushUserInput(input);
        input.frame = 5; // a user input must follow the last one
        queue.PushUserInput(input);
    };
    // The pattern is matched against the child's standard error. It leaves the line and process
    // numbers open but pins the condition's text and the source file's name, so renaming either
    // breaks the test.
    EXPECT_EXIT(skipFrames(), ::testing::ExitedWithCode(1),
                "Assertion: input.generation != _last_user_added_frame_generation .* @ "
                ".*Rollback_Input_Queue.cpp:[0-9]+ \\(pid:[0-9]+\\)");
}
