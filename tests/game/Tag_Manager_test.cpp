// Asset tags changed at run time: interning, no duplicates, removal order, and the empty cases.
#include "game/Tag_Manager.h"

#include <gtest/gtest.h>

namespace {

// Every case changes the tag table through Tags_Add, Tags_Remove or Tags_Clear and then reads it
// back with Tags_Find or a query. The table outlives a case, and several cases use the same asset,
// so the reset before each one keeps their lists apart.
class Tags : public testing::Test
{
protected:
    void SetUp() override { Tags_Reset(); }
};

TEST_F(Tags, AddingTwiceKeepsOneEntryAndReportsNothingNew)
{
    const char* enemy[] = {"enemy"};
    EXPECT_TRUE(Tags_Add(1, 1, enemy, 1));
    // The return value says whether the list grew, so repeating a tag that is already listed gives
    // false.
    EXPECT_FALSE(Tags_Add(1, 1, enemy, 1));
    ASSERT_NE(Tags_Find(1, 1), nullptr);
    EXPECT_EQ(Tags_Find(1, 1)->tags.size(), 1u);
}

TEST_F(Tags, TextsAreInternedOnce)
{
    // Two strings hold equal text at different addresses, so the equal pointers checked at the end
    // can only come from interning.
    std::string first = "boss";
    std::string second = "boss";
    const char* a[] = {first.c_str()};
    const char* b[] = {second.c_str()};
    Tags_Add(1, 1, a, 1);
    Tags_Add(2, 1, b, 1);
    EXPECT_EQ(Tags_Find(1, 1)->tags[0], Tags_Find(2, 1)->tags[0]);
}

TEST_F(Tags, EmptyTextsAddNothingButMakeTheList)
{
    const char* empty[] = {""};
    // The empty text is skipped after the asset's list has been made, so Tags_Find gives a list of
    // size 0, not null.
    EXPECT_FALSE(Tags_Add(4, 0, empty, 1));
    ASSERT_NE(Tags_Find(4, 0), nullptr);
    EXPECT_TRUE(Tags_Find(4, 0)->tags.empty());
}

TEST_F(Tags, RemovingTheFirstOfThreeMovesTheLastIntoItsPlace)
{
    const char* three[] = {"a", "b", "c"};
    const char* first[] = {"a"};
    Tags_Add(1, 2, three, 3);
    // The last entry fills the hole instead of the rest shifting down: a, b, c becomes c, b. Code
    // that reads tags by position can't rely on the order they were added in.
    EXPECT_TRUE(Tags_Remove(1, 2, first, 1));
    ASSERT_EQ(Tags_Find(1, 2)->tags.size(), 2u);
    EXPECT_STREQ(Tags_Find(1, 2)->tags[0], "c");
    EXPECT_STREQ(Tags_Find(1, 2)->tags[1], "b");
}

TEST_F(Tags, ClearingAnUntaggedAssetCreatesNothing)
{
    EXPECT_FALSE(Tags_Clear(3, 3));
    EXPECT_EQ(Tags_Find(3, 3), nullptr);
    const char* x[] = {"x"};
    // The text is a usable one, so the false comes from the negative id.
    EXPECT_FALSE(Tags_Add(-1, 3, x, 1));
}

TEST_F(Tags, AllQueriesFailOnAnUnknownTextAndAnyQueriesIgnoreIt)
{
    const char* known[] = {"red", "blue"};
    Tags_Add(7, 1, known, 2);
    const char* query[] = {"red", "never"};
    // "red" matches but "never" was not added to anything, which is enough to fail the all-query;
    // the any-query holds on "red" alone.
    EXPECT_FALSE(Tags_HasTags(7, 1, query, 2, true));
    EXPECT_TRUE(Tags_HasTags(7, 1, query, 2, false));
    EXPECT_TRUE(Tags_HasTags(7, 1, known, 2, true));
    EXPECT_TRUE(Tags_HasTags(7, 1, nullptr, 0, true)) << "an empty all-query holds";
    EXPECT_EQ(Tags_GetAssetIds(query, 1, 2), std::vector<int32_t>{7});
    EXPECT_TRUE(Tags_GetAssetIds(query, 2, 2).empty());
}

} // namespace
