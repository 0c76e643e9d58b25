/*
 * These tests check the string hash against known outputs, then the map from C strings to integers
 * that uses names as keys. Lookup gives -1 for a name that was not inserted, and the capacity
 * doubles when the load passes 0.6.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Hash_String.h"
#include "core/NameHashMap.h"

namespace {

TEST(HashString, MatchesMurmur3ReferenceValues)
{
    // Reference outputs of MurmurHash3_x86_32 with seed 0.
    EXPECT_EQ(Hash_String(""), 0u);
    EXPECT_EQ(Hash_String("hello"), 0x248bfa47u);
    EXPECT_EQ(Hash_String("Hello, world!"), 0xc0363e43u);
    EXPECT_EQ(Hash_String("The quick brown fox jumps over the lazy dog"), 0x2e4ff723u);
}

TEST(NameHashMap, InsertFindReplaceAndGrowth)
{
    NameHashMap map(128);
    // All the keys are built before the first insertion, so the vector no longer reallocates and
    // each c_str pointer stays valid while keys lives.
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i)
        keys.push_back("name_" + std::to_string(i));
    for (int i = 0; i < 1000; ++i)
        map.Insert(keys[size_t(i)].c_str(), i);
    EXPECT_EQ(map.Count(), 1000);
    EXPECT_GE(map.Capacity(), 1024);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(map.Lookup(keys[size_t(i)].c_str()), i);
    EXPECT_EQ(map.Lookup("name_1000"), -1);
    EXPECT_EQ(map.Lookup(""), -1);

    // Same key again replaces the value and keeps the count.
    const std::string again = "name_7";
    // again has its own buffer, so the entry must be matched by its text and not by its address.
    map.Insert(again.c_str(), 77);
    EXPECT_EQ(map.Count(), 1000);
    EXPECT_EQ(map.Lookup("name_7"), 77);
}

TEST(NameHashMap, GrowsOnlyPastSixTenths)
{
    NameHashMap map(128);
    std::vector<std::string> keys;
    for (int i = 0; i < 78; ++i)
        keys.push_back("k" + std::to_string(i));
    for (int i = 0; i < 77; ++i)
        map.Insert(keys[size_t(i)].c_str(), i);
    EXPECT_EQ(map.Capacity(), 128); // 77 entries: the count reached 77 only with this insertion
    // This insertion finds 77 entries, above 0.6 * 128 = 76.8, so the table doubles; the one
    // before found only 76.
    map.Insert(keys[77].c_str(), 77);
    EXPECT_EQ(map.Capacity(), 256);
}

} // namespace
