// The built-in variable registry: the fixed order of both groups, lookups by name and id, the
// 500-entry limit, and names (not only their hashes) deciding a lookup.
#include "vm/Variable_Builtin.h"

#include "core/NameHashMap.h"

#include <gtest/gtest.h>

namespace {

// Checks the registry through its lookups and through the table and count it shares with the whole
// process. Two tests change that table, one by filling it and one by emptying it, so the fixture
// calls InitBuiltinVariables on both sides of each test. Without that, results would depend on the
// order in which the tests run.
class BuiltinVariables : public testing::Test
{
protected:
    void SetUp() override { InitBuiltinVariables(); }
    void TearDown() override { InitBuiltinVariables(); }
};

TEST_F(BuiltinVariables, GroupsAndArgumentsStandInTheirFixedOrder)
{
    EXPECT_EQ(FindBuiltinVariable("x"), 0);
    // The first group takes ids 0 to 88 and the second starts at 89, so this name must get 88.
    EXPECT_EQ(FindBuiltinVariable("sequence_instance"), g_FirstGlobalBuiltinVariable - 1);
    EXPECT_EQ(g_FirstGlobalBuiltinVariable, 89);
    EXPECT_EQ(FindBuiltinVariable("argument_relative"), g_FirstGlobalBuiltinVariable);
    EXPECT_EQ(FindBuiltinVariable("argument"), g_FirstGlobalBuiltinVariable + 1);
    // The 2 steps over argument_relative and argument: 89 + 2 + 15 = 106.
    EXPECT_EQ(FindBuiltinVariable("argument15"), g_FirstGlobalBuiltinVariable + 2 + 15);
    EXPECT_NE(FindBuiltinVariable("background_colour"), FindBuiltinVariable("background_color"));
    EXPECT_EQ(FindBuiltinVariable("rollback_api_server"), g_BuiltinVariableCount - 1);
    EXPECT_EQ(FindBuiltinVariable("font_texture_page_size") + 13, g_BuiltinVariableCount);
}

TEST_F(BuiltinVariables, UnknownNamesAndIdsAnswerPlainly)
{
    EXPECT_EQ(FindBuiltinVariable("not_a_builtin"), -1);
    EXPECT_EQ(FindBuiltinVariable(""), -1);
    EXPECT_STREQ(GetBuiltinVariableName(-1), "<unknown built-in variable>");
    // Valid ids end at the count minus one, so the count itself is the first id past the end.
    EXPECT_STREQ(GetBuiltinVariableName(g_BuiltinVariableCount), "<unknown built-in variable>");
    EXPECT_STREQ(GetBuiltinVariableName(0), "x");
}

TEST_F(BuiltinVariables, ReadOnlyVariablesHaveNoSetter)
{
    const BuiltinVariableEntry& id = g_BuiltinVariables[FindBuiltinVariable("id")];
    EXPECT_FALSE(id.canSet);
    EXPECT_EQ(id.setter, nullptr);
    EXPECT_NE(id.getter, nullptr);
    EXPECT_TRUE(g_BuiltinVariables[FindBuiltinVariable("x")].canSet);
    EXPECT_FALSE(g_BuiltinVariables[FindBuiltinVariable("os_type")].canSet);
}

TEST_F(BuiltinVariables, TheTableStopsAt500)
{
    // Filling starts at the current count, so the loop asks for exactly the free slots, and
    // ASSERT_GE ends the test at the first refusal.
    for (int i = g_BuiltinVariableCount; i < MAX_BUILTIN_VARIABLES; ++i)
        ASSERT_GE(RegisterBuiltinVariable(("filler" + std::to_string(i)).c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(RegisterBuiltinVariable("one_too_many", nullptr, nullptr), -1);
    EXPECT_EQ(g_BuiltinVariableCount, MAX_BUILTIN_VARIABLES);
    EXPECT_EQ(FindBuiltinVariable("one_too_many"), -1);
}

TEST_F(BuiltinVariables, ANameWithTheSameMaskedHashDoesNotFindABuiltin)
{
    // These two names share their masked hash; only a name comparison tells them apart.
    ASSERT_EQ(NameHashMap::HashOf("v26295"), NameHashMap::HashOf("v101645"));
    // With the built-ins gone, v26295 is the only entry, so v101645 could find something only
    // through the shared hash.
    FreeBuiltinVariables();
    const int id = RegisterBuiltinVariable("v26295", nullptr, nullptr);
    EXPECT_EQ(FindBuiltinVariable("v26295"), id);
    EXPECT_EQ(FindBuiltinVariable("v101645"), -1);
}

} // namespace
