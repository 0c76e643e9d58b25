/*
 * Checks how a command-line text becomes a parameter list and a set of global settings.
 * ParseCommandLine cuts the text into tokens, keeps them for GetParameter and acts on known
 * switches as it meets them, so their order can matter. Each pass resets some flags but leaves
 * others and the text slots standing, and the fixture clears those between tests.
 * BuildCommandLineFromArgv goes the other way and joins an argument array into a text that the
 * same parser splits again.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "shell/CommandLine.h"
#include "core/Folders.h"
#include "core/Runner_State.h"

namespace
{
std::vector<std::string> Parameters()
{
    std::vector<std::string> list;
    for (int i = 0; i < GetParameterCount(); ++i)
        list.push_back(GetParameter(i));
    return list;
}

// Keeps an unset slot apart from an empty one: a -game without a value leaves an empty text, not
// null.
std::string TextOf(const char* slot)
{
    return slot == nullptr ? "<none>" : slot;
}

class CommandLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what a pass leaves standing. Flags that ParseCommandLine resets itself, such as
        // g_DebugMode and g_AudioOff, are not listed here.
        for (char** slot : {&g_pGameFileName, &g_pMiniDumpDir, &g_pExitGameFileName, &g_pDirParameter,
                            &g_pZqDebugPath, &g_pInputRecordFile, &g_pOutputLogFile, &g_pDebugOutputLogFile,
                            &g_pProfileDumpFile})
            ReplaceStateText(*slot, nullptr);
        g_VMTrace = g_CrashHandlers = g_FullMiniDump = g_NetworkDebug = g_Headless = false;
        g_NoDirectInput = g_PhysicsChecksToErrorReport = g_SleepMarginFromCommandLine = false;
        // These two start on because switches turn them off; starting them off would hide a switch
        // that did nothing.
        g_ShowErrorDialogs = g_GarbageCollection = true;
        g_SleepMargin = 10;
        g_ProfileDumpSeconds = 0;
    }
};

TEST_F(CommandLineTest, SplitsTokensAtSeparatorsOutsideQuotes)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Quotes are dropped and do not end a token, so a quoted part glued to letters on both sides
    // stays one token with its space. An empty pair of quotes still makes a token, while blanks
    // alone make none.
    const Case cases[] = {
        {"runner -game \"/my games/a b.win\"", {"runner", "-game", "/my games/a b.win"}},
        {"a\"b c\"d", {"ab cd"}},
        {"  runner\t\r\n-trace   ", {"runner", "-trace"}},
        {"runner \"\" x", {"runner", "", "x"}},
        // The bytes of a non-ASCII letter separate and belong to neither side.
        {"runner caf\xc3\xa9s", {"runner", "caf", "s"}},
        {"runner \"caf\xc3\xa9s\"", {"runner", "caf\xc3\xa9s"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
    {
        ParseCommandLine(c.text);
        EXPECT_EQ(Parameters(), c.tokens) << c.text;
    }
}

TEST_F(CommandLineTest, TokenStopsBeforeItsSeparatorAndEndAppendsNothing)
{
    // Empties the parameter list, so that the tokens read one by one below are the only ones in
    // it.
    ParseCommandLine("");
    const char* text = "ab  cd";
    // The result is the index where the next call goes on. In the text, ab ends at 2; the call
    // from 2 skips both spaces and ends after cd at 6; at the end the index stays 6, the token is
    // empty and the list does not grow. A null text gives the start index back.
    EXPECT_EQ(NextCommandLineToken(0, text), 2u);
    EXPECT_STREQ(g_CommandLineToken, "ab");
    EXPECT_EQ(NextCommandLineToken(2, text), 6u);
    EXPECT_STREQ(g_CommandLineToken, "cd");
    EXPECT_EQ(NextCommandLineToken(6, text), 6u);
    EXPECT_STREQ(g_CommandLineToken, "");
    EXPECT_EQ(NextCommandLineToken(3, nullptr), 3u);
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"ab", "cd"}));
}

TEST_F(CommandLineTest, GameValueInQuotesKeepsItsSpace)
{
    ParseCommandLine("runner -game \"/my games/a b.win\"");
    EXPECT_EQ(TextOf(g_pGameFileName), "/my games/a b.win");
}

TEST_F(CommandLineTest, QuoteGluedToSwitchMakesOneUnknownToken)
{
    ParseCommandLine("runner -game\"/x y.win\"");
    EXPECT_EQ(g_pGameFileName, nullptr);
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"runner", "-game/x y.win"}));
}

// The game path is made absolute and its "." and ".." applied, so that the game's folder cut from
// it is a real folder; the parameter list keeps the value as given.
TEST_F(CommandLineTest, TheGamePathIsMadeAbsoluteAndNormalised)
{
    const std::string here = GetCurrentDirectoryUtf8();
    const std::string parent = here.substr(0, here.find_last_of('/'));
    // In the second line the leading dot goes, the double slash counts as one, and run is
    // cancelled by the two dots after it, which leaves my games/g.win under the current folder.
    const struct
    {
        const char* line;
        std::string path;
    } cases[] = {
        {"runner -game ../game.win", parent + "/game.win"},
        {"runner -game \"./my games//run/../g.win\"", here + "/my games/g.win"},
        {"runner -game /a/b/../c.win", "/a/c.win"},
    };
    for (const auto& c : cases) {
        ParseCommandLine(c.line);
        EXPECT_EQ(TextOf(g_pGameFileName), c.path) << c.line;
        // The slot outlives a pass, so without this a line that set nothing would be compared with
        // the path of the line before.
        ReplaceStateText(g_pGameFileName, nullptr);
    }
    ParseCommandLine("runner -game ../game.win");
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"runner", "-game", "../game.win"}));
    ReplaceStateText(g_pGameFileName, nullptr);
}

TEST_F(CommandLineTest, DebugIsTakenOnlyWhileNoGameFileIsKnown)
{
    // The switches are taken from left to right: here -debug comes before any game file is known
    // and counts, while in the reverse order below it is ignored.
    ParseCommandLine("runner -debug -game a.win");
    EXPECT_TRUE(g_DebugMode);
    EXPECT_EQ(g_DebugOverlayFlags, 2);
    EXPECT_TRUE(g_PhysicsChecksToErrorReport);
    EXPECT_EQ(TextOf(g_pGameFileName), GetCurrentDirectoryUtf8() + "/a.win");

    // The game name from the first pass would make the next one start with a known file, so it is
    // cleared by hand, as is the physics flag, which the pass does not reset.
    ReplaceStateText(g_pGameFileName, nullptr);
    g_PhysicsChecksToErrorReport = false;
    ParseCommandLine("runner -game a.win -debug");
    EXPECT_FALSE(g_DebugMode);
    EXPECT_EQ(g_DebugOverlayFlags, 0);
    EXPECT_FALSE(g_PhysicsChecksToErrorReport);

    // data.win beside the executable counts as a known game file.
    ReplaceStateText(g_pGameFileName, "/opt/game/data.win");
    ParseCommandLine("runner -debug");
    EXPECT_FALSE(g_DebugMode);
}

TEST_F(CommandLineTest, MissingValuesReadEmptyOrZero)
{
    ParseCommandLine("runner -game");
    // A missing value is read as an empty token, which sets the slot to an empty text but adds
    // nothing to the list.
    EXPECT_EQ(TextOf(g_pGameFileName), "");
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"runner", "-game"}));

    ParseCommandLine("runner -profiledump dump.txt");
    EXPECT_EQ(TextOf(g_pProfileDumpFile), "dump.txt");
    // The switch takes a file and then a number; with the number missing, the seconds read 0.
    EXPECT_EQ(g_ProfileDumpSeconds, 0);
}

TEST_F(CommandLineTest, RecordThenPlaybackSetsBothWithTheSecondFile)
{
    ParseCommandLine("runner -record one.rec -playback two.rec");
    EXPECT_TRUE(g_InputRecord);
    EXPECT_TRUE(g_InputPlayback);
    // Both switches write the same slot, so the later file replaces the earlier one while both
    // flags stay set.
    EXPECT_EQ(TextOf(g_pInputRecordFile), "two.rec");
}

TEST_F(CommandLineTest, OneTokenResetsPerPassStateAndKeepsTheRest)
{
    // Everything is set to the opposite of its reset value first, so that the pass has to change
    // the per-pass flags and visibly keeps the others.
    g_DebugMode = g_NativeCallsOff = g_InputRecord = g_InputPlayback = true;
    g_CodeExecutionOff = g_AudioOff = g_StartInAWindow = true;
    g_DebugOverlayFlags = 0x12;
    g_VMTrace = g_Headless = true;
    ReplaceStateText(g_pExitGameFileName, "next.win");

    ParseCommandLine("/usr/bin/runner");

    EXPECT_FALSE(g_DebugMode || g_NativeCallsOff || g_InputRecord || g_InputPlayback);
    EXPECT_FALSE(g_CodeExecutionOff || g_AudioOff || g_StartInAWindow);
    EXPECT_EQ(g_DebugOverlayFlags, 0);
    EXPECT_TRUE(g_VMTrace && g_Headless);
    EXPECT_EQ(TextOf(g_pExitGameFileName), "next.win");
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"/usr/bin/runner"}));
}

TEST_F(CommandLineTest, NoTextDoesNothingAtAll)
{
    ParseCommandLine("runner -noaudio");
    ParseCommandLine(nullptr);
    // A null text leaves even the per-pass flags and the list as they were, whereas an empty text
    // empties the list.
    EXPECT_TRUE(g_AudioOff);
    EXPECT_EQ(GetParameterCount(), 2);
}

TEST_F(CommandLineTest, FlagSwitchesSetTheirState)
{
    struct Case
    {
        const char* text;
        const bool* flag;
        bool expected;
    };
    const Case cases[] = {
        {"-trace", &g_VMTrace, true},
        {"-ext", &g_NativeCallsOff, true},
        {"-noerrors", &g_ShowErrorDialogs, false},
        {"-oldexec", &g_CodeExecutionOff, true},
        {"-noaudio", &g_AudioOff, true},
        {"-inawindow", &g_StartInAWindow, true},
        {"-minidump", &g_CrashHandlers, true},
        {"-fullminidump", &g_FullMiniDump, true},
        {"-networkdebug", &g_NetworkDebug, true},
        {"-nodirectinput", &g_NoDirectInput, true},
        {"-headless", &g_Headless, true},
        {"-headless", &g_CrashHandlers, true},
        {"-headless", &g_GarbageCollection, false},
    };
    for (const Case& c : cases)
    {
        // Flags kept from one case could satisfy a later one: -minidump sets g_CrashHandlers,
        // which the -headless case checks too. So the state is reset by hand for each row.
        SetUp();
        std::string text = std::string("runner ") + c.text;
        ParseCommandLine(text.c_str());
        EXPECT_EQ(*c.flag, c.expected) << c.text;
    }
    SetUp();
    ParseCommandLine("runner -minidump");
    EXPECT_FALSE(g_FullMiniDump);
    // Switches match exactly and case-sensitively.
    ParseCommandLine("runner -NOAUDIO -noaudiox");
    EXPECT_FALSE(g_AudioOff);
}

TEST_F(CommandLineTest, ValueSwitchesKeepTheirValueAndTheLaterOneWins)
{
    ParseCommandLine("runner -minidumpdir /tmp/d -exit b.win -dir x -zqdebugpath y -output o1 -output o2 "
                     "-profiledump p.txt 30 -sleepmargin 4 -game a.win -game c.win");
    EXPECT_EQ(TextOf(g_pMiniDumpDir), "/tmp/d");
    EXPECT_EQ(TextOf(g_pExitGameFileName), "b.win");
    EXPECT_EQ(TextOf(g_pDirParameter), "x");
    EXPECT_EQ(TextOf(g_pZqDebugPath), "y");
    EXPECT_EQ(TextOf(g_pOutputLogFile), "o2");
    EXPECT_EQ(TextOf(g_pProfileDumpFile), "p.txt");
    EXPECT_EQ(g_ProfileDumpSeconds, 30);
    EXPECT_EQ(g_SleepMargin, 4);
    EXPECT_TRUE(g_SleepMarginFromCommandLine);
    EXPECT_EQ(TextOf(g_pGameFileName), GetCurrentDirectoryUtf8() + "/c.win");
    // Values are kept in the parameter list too.
    EXPECT_EQ(GetParameterCount(), 22);
}

TEST_F(CommandLineTest, NumbersReadLikeAtolWithoutOverflow)
{
    struct Case
    {
        const char* value;
        int expected;
    };
    // Reading stops at the first character that is no digit, so 12ms gives 12 and abc gives 0.
    // Numbers beyond the range of int are held at its limits instead of wrapping.
    const Case cases[] = {{"12ms", 12}, {"abc", 0}, {"-3", -3}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
    for (const Case& c : cases)
    {
        std::string text = std::string("runner -sleepmargin ") + c.value;
        ParseCommandLine(text.c_str());
        EXPECT_EQ(g_SleepMargin, c.expected) << c.value;
    }
}

TEST_F(CommandLineTest, DebugOverlayFlagsCombine)
{
    ParseCommandLine("runner -debug -audiodebug");
    // The flags are joined bit by bit: 2 from -debug and 0x10 from -audiodebug give 0x12. Giving
    // -audiodebug twice still leaves 0x10, and the 2 from the earlier pass is gone.
    EXPECT_EQ(g_DebugOverlayFlags, 0x12);
    ParseCommandLine("runner -audiodebug -audiodebug");
    EXPECT_EQ(g_DebugOverlayFlags, 0x10);
}

TEST_F(CommandLineTest, LongTokenIsCutAndItsRestSkipped)
{
    std::string text = "runner " + std::string(5000, 'a') + " -trace";
    ParseCommandLine(text.c_str());
    ASSERT_EQ(GetParameterCount(), 3);
    // One byte of the buffer is left for the terminator. The letters cut off must not come back as
    // a second token, which is why the count is 3.
    EXPECT_EQ(std::string(GetParameter(1)), std::string(COMMAND_LINE_TOKEN_SIZE - 1, 'a'));
    EXPECT_TRUE(g_VMTrace);
}

TEST_F(CommandLineTest, TokensBeyondTheListAreActedOnButNotKept)
{
    // This makes 1 + 149 + 1 = 151 tokens. The program name takes index 0, so t99 sits at index
    // 99, the last one kept, and -noaudio lies far beyond the list yet still works.
    std::string text = "runner";
    for (int i = 1; i < 150; ++i)
        text += " t" + std::to_string(i);
    text += " -noaudio";
    ParseCommandLine(text.c_str());
    EXPECT_EQ(GetParameterCount(), COMMAND_LINE_MAX_PARAMETERS);
    EXPECT_STREQ(GetParameter(99), "t99");
    EXPECT_EQ(GetParameter(100), nullptr);
    EXPECT_EQ(GetParameter(-1), nullptr);
    EXPECT_TRUE(g_AudioOff);
}

TEST_F(CommandLineTest, ArgvJoinsWithQuotesWhereTheTokenizerWouldSplit)
{
    // A space, a tab, an empty argument and a non-ASCII letter each need quotes, because the
    // tokenizer would split at them or lose the argument.
    const char* argv[] = {"/usr/bin/runner", "-game", "my game.win", "", "caf\xc3\xa9", "tab\there", "plain"};
    EXPECT_EQ(BuildCommandLineFromArgv(7, argv),
              "/usr/bin/runner -game \"my game.win\" \"\" \"caf\xc3\xa9\" \"tab\there\" plain");
}

TEST_F(CommandLineTest, ArgvRoundTripsThroughTheParser)
{
    const std::vector<std::vector<const char*>> vectors = {
        {"runner"},
        {"runner", "-game", "/home/me/My Games/x.win", "-dir", ""},
        {"runner", "\xe6\x97\xa5\xe6\x9c\xac", "a b\tc", "-noaudio"},
        {"runner", "-output", "log.txt", " leading", "trailing "},
    };
    for (const auto& argv : vectors)
    {
        std::string text = BuildCommandLineFromArgv(static_cast<int>(argv.size()), argv.data());
        ParseCommandLine(text.c_str());
        EXPECT_EQ(Parameters(), std::vector<std::string>(argv.begin(), argv.end())) << text;
    }
}

TEST_F(CommandLineTest, ArgvQuoteCannotPassSoTheArgumentStaysOneTokenWithout)
{
    const char* argv[] = {"runner", "say \"hi\" now", "\"", "x\"y"};
    // A quote has no escape in this syntax, so it is dropped. The argument that was only a quote
    // stays as an empty token and keeps its place in the list.
    ParseCommandLine(BuildCommandLineFromArgv(4, argv).c_str());
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"runner", "say hi now", "", "xy"}));
}
} // namespace
