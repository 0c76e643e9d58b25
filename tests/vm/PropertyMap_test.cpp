/*
 * Checks an integer-keyed RobinHoodMap through its public operations and its count, capacity and
 * threshold fields. Each test builds its own map with capacity 8, so growth and colliding runs
 * come early. The randomized test applies the same steps to a std::map and compares the two.
 */
#include "vm/PropertyMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {
using IdMap = RobinHoodMap<int32_t, intptr_t, PropertyMap_HashKey>;
}

TEST(PropertyMapTest, GrowsOnlyWhenTheCountPassesSixTenths)
{
    IdMap map(8);
    EXPECT_EQ(map.m_growThreshold, 4);
    for (int32_t k = 0; k < 5; ++k)
        map.Insert(100000 + k, k);
    EXPECT_EQ(map.m_capacity, 8);
    // The fifth key left the count at 5, above the threshold of 4, without growth: the count is
    // tested before a key is added. So this sixth insert doubles the table, and 16 * 0.6 = 9.6 is
    // cut to 9.
    map.Insert(100005, 5);
    EXPECT_EQ(map.m_capacity, 16);
    EXPECT_EQ(map.m_growThreshold, 9);
    for (int32_t k = 0; k < 6; ++k) {
        ASSERT_NE(map.Find(100000 + k), nullptr);
        EXPECT_EQ(*map.Find(100000 + k), k);
    }
}

TEST(PropertyMapTest, InsertingAnExistingKeyReplacesItsValueOnce)
{
    // Static, so the lambda can change it without a capture.
    static int replaced;
    replaced = 0;
    IdMap map(8);
    map.m_onReplace = [](int32_t, intptr_t) { ++replaced; };
    map.Insert(7, 1);
    map.Insert(7, 2);
    EXPECT_EQ(map.m_count, 1);
    EXPECT_EQ(*map.Find(7), 2);
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(map.Remove(7));
    // Removing a present key runs the replace callback too.
    EXPECT_EQ(replaced, 2);
    EXPECT_FALSE(map.Remove(7));
}

TEST(PropertyMapTest, RemovalsInsideCollidingRunsKeepEveryOtherKeyReachable)
{
    // Keys whose hashes share a home slot in a small map form long runs; backward-shift removal
    // must keep the rest of each run findable.
    IdMap map(8);
    std::map<int32_t, intptr_t> model;
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> key(100000, 100200);
    for (int step = 0; step < 20000; ++step) {
        int32_t k = key(rng);
        if (rng() % 3 == 0) {
            // erase returns 1 only for a key that was present, so Remove must report hits and
            // misses alike.
            EXPECT_EQ(map.Remove(k), model.erase(k) == 1);
        } else {
            map.Insert(k, step);
            model[k] = step;
        }
        if (step % 500 == 0) {
            ASSERT_EQ(map.m_count, static_cast<int32_t>(model.size()));
            for (const auto& [mk, mv] : model) {
                intptr_t* found = map.Find(mk);
                ASSERT_NE(found, nullptr) << mk;
                EXPECT_EQ(*found, mv);
            }
        }
    }
    // Next advances pos itself, starting from 0.
    int32_t pos = 0;
    int visited = 0;
    while (map.Next(&pos))
        ++visited;
    EXPECT_EQ(visited, static_cast<int>(model.size()));
}

TEST(PropertyMapTest, KeyWhoseFormulaGivesZeroIsStillFound)
{
    // (1 - k * 0x61C8864F) mod 2^32 is 0 for this key; 0 marks an empty entry.
    const int32_t zeroHashKey = static_cast<int32_t>(0xF174D0AFu);
    IdMap map(8);
    map.Insert(zeroHashKey, 42);
    map.Insert(3, 3);
    ASSERT_NE(map.Find(zeroHashKey), nullptr);
    EXPECT_EQ(*map.Find(zeroHashKey), 42);
    EXPECT_TRUE(map.Remove(zeroHashKey));
    EXPECT_NE(map.Find(3), nullptr);
}
