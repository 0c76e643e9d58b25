// Built-ins of other platforms: fixed answers, the Windows 8 and UWP notices, and the analytics,
// cloud and shop routines that check their arguments and do nothing.
#include "vm/Builtin_Call.h"

#include "data/File_Fixture.h"
#include "net/Async_Events.h"
#include "shell/Orvo_Functions.h"
#include "shell/Unsupported_Builtins.h"
#include "support/Recording_Console.h"

#include <fstream>

namespace {

// Calls built-ins by name and compares their answers, the errors they raise and what they print to
// the console. The fixture joins the built-in call helpers with a game's folders, so a case can
// also put a real file where a built-in will look for it. Two cases work differently: one walks
// the function table itself and counts entries by routine, and another checks that a shared
// request counter stays put.
class OtherPlatforms : public BuiltinTest, protected GameFolders {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        GameFolders::SetUp();
        Orvo_Functions_Init();
    }

    void TearDown() override
    {
        GameFolders::TearDown();
        BuiltinTest::TearDown();
    }

    // Builds the value by hand so that its kind is VALUE_INT32, which the analytics check tells
    // apart from what Number gives.
    static RValue Int32(int32_t i)
    {
        RValue v{};
        v.v32 = i;
        v.kind = VALUE_INT32;
        return v;
    }
};

TEST_F(OtherPlatforms, FixedAnswersWhateverTheArguments)
{
    Held text(Text("x"));
    EXPECT_EQ(Num("psn_tick", {}), -1);
    EXPECT_EQ(Num("psn_tick", {text, Number(3)}), -1);
    EXPECT_EQ(Num("switch_controller_get_default joycon_assignment", {}), -1);
    EXPECT_EQ(Num("achievement_login", {}), 0);
    EXPECT_EQ(Num("achievement_login", {text}), 0);
    EXPECT_EQ(Num("extension_stubfunc_real", {}), 0);
    EXPECT_EQ(Str("extension_stubfunc_string", {Number(1)}), "");

    RecordingConsole console;
    Held a(Text("a")), b(Text("b")), c(Text("c"));
    EXPECT_EQ(Num("win8_share_text", {a, b, c}), 0);
    // The repeat is deliberate: the notice is printed on each call, not just the first, so the
    // expected text holds it twice.
    EXPECT_EQ(Num("win8_share_text", {a, b, c}), 0);
    EXPECT_EQ(Num("uwp_appbar_enable", {Number(1)}), 0);
    EXPECT_EQ(console.text, "Windows8 functionality not supported\nWindows8 functionality not supported\n"
                            "Windows UWP functionality not supported\n");
}

TEST_F(OtherPlatforms, EveryNameOfTheFamilyHasItsAnswer)
{
    // The count runs from this name's id to the end of the table, so entries with lower ids are
    // left out of the totals.
    int32_t first = -1;
    ASSERT_TRUE(Function_Find("Orvo_AddVirtualKey", &first));
    int minusOne = 0, zero = 0, win8 = 0, uwp = 0, accountIds = 0;
    for (int32_t id = first; id < g_BuiltinCount; ++id) {
        const char* name = nullptr;
        TRoutine routine = nullptr;
        int32_t count = 0;
        Function_GetByIndex(id, &name, &routine, &count);
        minusOne += routine == UnsupportedStub;
        zero += routine == UnsupportedStubZero;
        win8 += routine == Win8_NotSupported;
        uwp += routine == UWP_NotSupported;
        // The name stands in the table twice, and walking by id sees both entries. Both are also
        // part of the 360.
        accountIds += std::string(name) == "psn_account_id_for_pad" && routine == UnsupportedStub;
    }
    EXPECT_EQ(minusOne, 360);
    EXPECT_EQ(zero, 51);
    EXPECT_EQ(win8, 33);
    EXPECT_EQ(uwp, 21);
    EXPECT_EQ(accountIds, 2);
    // Every routine offered found its name: none is misspelt.
    EXPECT_TRUE(Function_UnplacedRoutines().empty());
}

TEST_F(OtherPlatforms, AnalyticsParametersComeInStringNumberPairs)
{
    Held name(Text("level_done")), key(Text("score")), value(Text("high"));
    const std::string malformed = "malformed analytics parameter must be string, number pair";
    EXPECT_EQ(Error("analytics_event_ext", {name, key, Number(3)}), "");
    EXPECT_EQ(Error("analytics_event_ext", {name, key}), "") << "no complete pair";
    // Pairs start after the event name: key and 3 fill the first, which leaves the last key
    // without a partner.
    EXPECT_EQ(Error("analytics_event_ext", {name, key, Number(3), key}), "") << "the unpaired last is ignored";
    EXPECT_EQ(Error("analytics_event_ext", {name, key, value}), malformed);
    EXPECT_EQ(Error("analytics_event_ext", {name, key, Int32(3)}), malformed) << "an int32 is not a number";
    EXPECT_EQ(Error("analytics_event_ext", {name, Number(1), Number(3)}), malformed);
    // A sound second pair does not make up for a bad first one.
    EXPECT_EQ(Error("analytics_event_ext", {name, key, value, key, Number(3)}), malformed);
    Act("analytics_event", {name});
    Act("shop_leave_rating", {name, key, value, name});
}

TEST_F(OtherPlatforms, CloudSavesAnswerTheRequestCounterWithoutTakingAnId)
{
    // Read once, before any call: had the first call taken an id, the second would answer counter
    // + 1.
    const int32_t counter = g_NextRequestId;
    EXPECT_EQ(Num("cloud_synchronise", {}), counter);
    EXPECT_EQ(Num("cloud_synchronise", {}), counter);
    Held text(Text("state")), description(Text("d"));
    EXPECT_EQ(Num("cloud_string_save", {text, description}), counter);
    // A number passes as the first argument; the second must be text, so two numbers are refused
    // below.
    EXPECT_EQ(Num("cloud_string_save", {Number(1), description}), counter);
    EXPECT_EQ(Error("cloud_string_save", {text}), "Illegal argument count");
    EXPECT_EQ(Error("cloud_string_save", {Number(1), Number(2)}), "Illegal argument type");
    EXPECT_EQ(Error("cloud_file_save", {text, description, description}), "Illegal argument count");

    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the save looks for them.
    std::ofstream(m_game + "/shipped.txt") << "abc";
    Held shipped(Text("shipped.txt")), missing(Text("missing.txt"));
    EXPECT_EQ(Num("cloud_file_save", {shipped, description}), counter);
    RecordingConsole console;
    // A failed open answers 0 instead of the counter, and the message gives the name as passed,
    // without its folder.
    EXPECT_EQ(Num("cloud_file_save", {missing, description}), 0);
    EXPECT_EQ(console.text, "ERROR!!! :: Failed to open file: missing.txt\n");
    EXPECT_EQ(g_NextRequestId, counter);
}

} // namespace
