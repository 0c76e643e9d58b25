/*
 * Checks that the environment reader gives no value for an unset variable or a null name, an empty
 * text for a variable set to nothing, and UTF-8 bytes unchanged.
 */
#include "core/Environment.h"

#include <cstdlib>

#include <gtest/gtest.h>

TEST(Environment, ReadsSetVariablesAndNothingForUnsetOnes)
{
    unsetenv("RUNNER_TEST_VARIABLE");
    EXPECT_FALSE(GetEnvironmentVariableUtf8("RUNNER_TEST_VARIABLE").has_value());
    EXPECT_FALSE(GetEnvironmentVariableUtf8(nullptr).has_value());

    setenv("RUNNER_TEST_VARIABLE", "caf\xC3\xA9 au lait", 1);
    EXPECT_EQ(GetEnvironmentVariableUtf8("RUNNER_TEST_VARIABLE"), "caf\xC3\xA9 au lait");
    setenv("RUNNER_TEST_VARIABLE", "", 1);
    EXPECT_EQ(GetEnvironmentVariableUtf8("RUNNER_TEST_VARIABLE"), "") << "set but empty is not unset";
    unsetenv("RUNNER_TEST_VARIABLE");
}
