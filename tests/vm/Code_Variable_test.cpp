/*
 * Checks how variable names become ids and how ids turn back into names. Built-in names take ids
 * from 0 in the order they are registered, while other instance names count up from 100000. The
 * fixture sets the process's tables aside and gives each test fresh ones with two built-ins, x as
 * 0 and score as 1. The ids a test expects therefore depend on the order of its own calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "vm/Code_Variable.h"
#include "vm/Variable_Builtin.h"

namespace {

class VariableNameTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = Variable_DetachTables();
        FreeBuiltinVariables();
        RegisterBuiltinVariable("x", nullptr, nullptr);
        RegisterBuiltinVariable("score", nullptr, nullptr);
        g_NewCodeFormat = true;
        // The small sizes matter: the growth test needs a list that is full after two names.
        Variable_InitTables(2, 2);
    }
    void TearDown() override
    {
        FreeBuiltinVariables();
        g_NewCodeFormat = true;
        Variable_AttachTables(m_saved);
    }

private:
    VariableTables* m_saved = nullptr;
};

TEST_F(VariableNameTables, DefinedIdsTurnBackIntoNames)
{
    const int hp = Variable_DefineInstance("hp");
    const int speed = Variable_DefineInstance("max_speed");
    EXPECT_EQ(hp, 100000);
    EXPECT_EQ(speed, 100001);
    EXPECT_EQ(Variable_DefineInstance("hp"), hp); // second definition comes from the hash
    EXPECT_STREQ(Variable_GetName(hp), "hp");
    EXPECT_STREQ(Variable_GetName(speed), "max_speed");
    EXPECT_EQ(Variable_DefineInstance("x"), 0);
    EXPECT_STREQ(Variable_GetName(0), "x");
    EXPECT_STREQ(Variable_GetName(1), "score");
}

TEST_F(VariableNameTables, GlobalNameWinsOverBuiltin)
{
    Variable_AddGlobalName("lives");
    Variable_AddGlobalName("score");
    EXPECT_EQ(Variable_DefineInstance("score"), 1);
    // No built-in is called lives, yet it gets 0, its place among the global names, and not an id
    // from 100000.
    EXPECT_EQ(Variable_DefineInstance("lives"), 0);
}

TEST_F(VariableNameTables, RunTimeNamesGrowAFullListByEight)
{
    EXPECT_EQ(Variable_FindId("a"), 100000);
    EXPECT_EQ(Variable_FindId("b"), 100001);
    ASSERT_EQ(Variable_NameListCapacity(), 2);
    // The third name does not fit into the 2 places, so the list grows to 2 + 8 = 10, and earlier
    // ids stay valid.
    EXPECT_EQ(Variable_FindId("c"), 100002);
    EXPECT_EQ(Variable_NameListCapacity(), 10);
    EXPECT_EQ(Variable_FindId("b"), 100001);
    EXPECT_EQ(Variable_FindId("score"), 1);
    EXPECT_STREQ(Variable_GetName(100002), "c");
}

TEST_F(VariableNameTables, LookupsNeverCreate)
{
    EXPECT_EQ(Variable_HashLookup("nobody"), -1);
    EXPECT_EQ(Variable_Lookup("nobody"), -1);
    EXPECT_EQ(Variable_NameListCount(), 0);
    // The first id is still free, which confirms that the failed lookups took none.
    Variable_FindId("somebody");
    EXPECT_EQ(Variable_Lookup("somebody"), 100000);
}

TEST_F(VariableNameTables, UnknownIdsHaveFixedNames)
{
    EXPECT_STREQ(Variable_GetName(2), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_GetName(-5), "<unknown built-in variable>");
    Variable_DefineInstance("only");
    EXPECT_STREQ(Variable_GetName(100001), "<unknown variable>");
}

TEST_F(VariableNameTables, IdsFixedByTheGameDataAreFoundByWalkingTheHash)
{
    // The offset 50 lies far beyond the two-place list, so the name has to come from the hash.
    Variable_AddToHash("fixed", 100050);
    EXPECT_EQ(Variable_HashLookup("fixed"), 100050);
    EXPECT_STREQ(Variable_GetName(100050), "fixed");
    EXPECT_EQ(Variable_DefineInstance("fixed"), 100050);
}

TEST_F(VariableNameTables, OlderFormatPlainListKeepsFirstId)
{
    // TearDown sets the flag back to true for later tests.
    g_NewCodeFormat = false;
    EXPECT_EQ(Variable_FindGlobal("a"), 100000);
    EXPECT_EQ(Variable_FindGlobal("b"), 100001);
    EXPECT_EQ(Variable_FindGlobal("a"), 100000);
    EXPECT_EQ(Variable_FindGlobal("x"), 0);
    EXPECT_STREQ(Variable_GetName(100001), "b");
    EXPECT_STREQ(Variable_GetName(100002), "<unknown variable>");
}

TEST_F(VariableNameTables, DebuggerLookupDependsOnScopeKind)
{
    Variable_FindId("watch");
    EXPECT_EQ(Variable_FindForDebugger("x", 7), 0);
    for (int kind : {0, 1, 2, 4})
        EXPECT_EQ(Variable_FindForDebugger("watch", kind), 100000) << kind;
    // Of the kinds tried, 3 alone does not find the instance name.
    EXPECT_EQ(Variable_FindForDebugger("watch", 3), -1);
    EXPECT_EQ(Variable_FindForDebugger("missing", 0), -1);
}

} // namespace
