// Applying the settings of "options.ini".
#include "game/Options_Ini.h"
#include "shell/CommandLine.h"
#include "data/IniFile.h"
#include "vm/Remote_Debugger.h"
#include "core/Timing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class OptionsIniTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // Sets the globals checked below to known values. It runs before and after each test because
    // they outlive it. The sleep margin of 10 is the value that shows an ignored key.
    static void Reset()
    {
        g_SleepMargin = 10;
        g_SleepMarginFromCommandLine = false;
        g_DebugMode = false;
        g_DebugOverlayFlags = 0;
        g_PhysicsChecksToErrorReport = false;
        g_VMTrace = false;
        g_DebuggerUseNewConnection = 0;
        g_DebuggerHost.clear();
        g_DebuggerIpPort = 0;
    }

    static void Apply(const char* text)
    {
        std::unique_ptr<IniFile> ini(IniFile::FromText(text, std::strlen(text)));
        Options_ApplyIni(*ini);
    }
};

} // namespace

TEST_F(OptionsIniTest, SleepMarginIsReadUnlessTheCommandLineGaveIt)
{
    // A negative margin is raised to 0. The last two rows keep 10: the command line wins over the
    // file, and the key counts under [Windows], not [DEFAULT].
    const struct
    {
        const char* text;
        bool fromCommandLine;
        int32_t expected;
    } cases[] = {
        {"[Windows]\nSleepMargin=4\n", false, 4},
        {"[Windows]\nSleepMargin=-3\n", false, 0},
        {"[Windows]\nSleepMargin=0\n", false, 0},
        {"[Windows]\nSleepMargin=4\n", true, 10},
        {"[DEFAULT]\nSleepMargin=4\n", false, 10},
    };
    for (const auto& c : cases) {
        // Without this, a value from the previous row could pass for this row's result.
        Reset();
        g_SleepMarginFromCommandLine = c.fromCommandLine;
        Apply(c.text);
        EXPECT_EQ(g_SleepMargin, c.expected) << c.text;
    }
}

TEST_F(OptionsIniTest, DebugTraceAndDebuggerKeysSwitchTheirModes)
{
    Apply("[DEFAULT]\nDebug=1\nTrace=1\nNewDebugger=0\nOrientPortrait=True\n");
    EXPECT_TRUE(g_DebugMode);
    EXPECT_EQ(g_DebugOverlayFlags, 2);
    EXPECT_TRUE(g_PhysicsChecksToErrorReport);
    EXPECT_TRUE(g_VMTrace);
    EXPECT_EQ(g_DebuggerUseNewConnection, 0);

    Reset();
    Apply("[DEFAULT]\nDebug=0\nNewDebugger=1\n");
    EXPECT_FALSE(g_DebugMode);
    EXPECT_EQ(g_DebuggerUseNewConnection, 1);
}

// The host fe80::1 contains colons itself, so splitting at the first one would give "fe80".
TEST_F(OptionsIniTest, DebugIpSplitsAtTheLastColon)
{
    Apply("[DEFAULT]\ndebugIP=fe80::1:6509\n");
    EXPECT_EQ(g_DebuggerHost, "fe80::1");
    EXPECT_EQ(g_DebuggerIpPort, 6509);
    // Naming a debugger host turns the new connection on without a NewDebugger key.
    EXPECT_EQ(g_DebuggerUseNewConnection, 1);

    Reset();
    // With no colon the whole value is the host and the port stays 0.
    Apply("[DEFAULT]\ndebugIP=host.example\n");
    EXPECT_EQ(g_DebuggerHost, "host.example");
    EXPECT_EQ(g_DebuggerIpPort, 0);
}
