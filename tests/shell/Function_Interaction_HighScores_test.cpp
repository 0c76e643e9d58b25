// The highscore built-ins reached through the registry: a script's name and score land in the
// table, places outside 1-10 read as an empty name and 0, and a clear restores the default names
// without marking the table for saving.
#include "vm/Builtin_Call.h"

#include "game/High_Score.h"
#include "shell/Function_Interaction.h"

namespace {

class HighScoreBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_Interaction_Init();
        HighScore_Clear();
        g_HighScoresChanged = false;
    }

    void TearDown() override
    {
        HighScore_Clear();
        g_HighScoresChanged = false;
        BuiltinTest::TearDown();
    }

    static std::string Name(double place) { return Str("highscore_name", {Number(place)}); }
    static double Value(double place) { return Num("highscore_value", {Number(place)}); }
};

TEST_F(HighScoreBuiltins, ScriptsAddReadAndClearTheTable)
{
    Held name(Text("b\xC3\xA9"));
    Act("highscore_add", {name.v, Number(120.7)});
    Act("highscore_add", {Number(42), Number(300)}); // a number as the name is its text
    EXPECT_TRUE(g_HighScoresChanged);
    EXPECT_EQ(Name(1), "42");
    EXPECT_EQ(Value(1), 300.0);
    EXPECT_EQ(Name(2), "b\xC3\xA9");
    EXPECT_EQ(Value(2), 120.0);
    EXPECT_EQ(Name(3), "<nobody>");
    for (const double outside : {0.0, 11.0, -1.0}) {
        EXPECT_EQ(Name(outside), "") << outside;
        EXPECT_EQ(Value(outside), 0.0) << outside;
    }
    g_HighScoresChanged = false;
    Act("highscore_clear", {});
    EXPECT_EQ(Name(1), "<nobody>");
    EXPECT_EQ(Value(1), 0.0);
    EXPECT_FALSE(g_HighScoresChanged);
}

} // namespace
