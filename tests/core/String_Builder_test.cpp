/*
 * These tests check a text builder that appends formatted text, grows as needed and returns to an
 * empty state when freed.
 */
#include "core/String_Builder.h"

#include <gtest/gtest.h>

#include <string>

TEST(StringBuilder, AppendsAndGrowsUntilTheTextFits)
{
    StringBuilder b;
    EXPECT_STREQ(StringBuilder_Printf(&b, "%d-%s", 12, "ab"), "12-ab");
    std::string longText(5000, 'x');
    const char* all = StringBuilder_Printf(&b, "[%s]", longText.c_str());
    EXPECT_EQ(std::string(all), "12-ab[" + longText + "]");
    // The first call left 5 characters and the second adds 5000 and two brackets; the terminating
    // zero is not counted.
    EXPECT_EQ(b.length, 5007u);
    EXPECT_GT(b.capacity, b.length);
    StringBuilder_Free(&b);
    EXPECT_EQ(b.text, nullptr);
    EXPECT_EQ(b.capacity, 0u);
    EXPECT_EQ(b.length, 0u);
}

TEST(StringBuilder, ReserveKeepsTheText)
{
    StringBuilder b;
    StringBuilder_Printf(&b, "abc");
    StringBuilder_Reserve(&b, 1000);
    // Reserve promises free room beyond the text, not a total capacity.
    EXPECT_GE(b.capacity - b.length, 1000u);
    EXPECT_STREQ(b.text, "abc");
    StringBuilder_Free(&b);
}
