/*
 * These tests pin down the shared random generator: its state at program start, how a seed fills
 * that state, the draws that follow, and the integer and real ranges made from them. All of them
 * work on one global state, so each test that expects certain draws first seeds it or restores a
 * saved state. GetRandomState and SetRandomState copy that state out and back, which lets a test
 * compare raw draws with the values derived from them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "core/Random_Numbers.h"

namespace
{

// Taken while the test program's statics are made, before any test draws or seeds.
const RandomState g_StateAtLoad = [] {
    RandomState r{};
    GetRandomState(&r);
    return r;
}();

// Expected values were computed outside the engine from the published WELL512a steps and the
// seeding step v = (v * 214013 + 2531011) >> 16.
struct SeedCase
{
    uint32_t seed;
    // A zero ends a list that has fewer than five known draws; the test stops comparing there.
    uint32_t draws[5];
};
const SeedCase kSeedCases[] = {
    {0u, {0xcf0c5fecu, 0xe6e40fceu, 0x4d8d590eu, 0xee447205u, 0x8ca676e8u}},
    {12345u, {0x9f2e1bc8u, 0xea6d9b00u, 0x3610b680u, 0x57740f7fu, 0x855f164bu}},
    {0xFFFFFFFFu, {0x012963b2u, 0xd56008e0u, 0xa3ed13c4u, 0, 0}},
};

TEST(RandomNumbers, StateAtLoadIsSeedZeroWithSeedReadingZero)
{
    EXPECT_EQ(g_StateAtLoad.seed, 0u);
    EXPECT_EQ(g_StateAtLoad.index, 0u);
    // The seeding step from 0 gives 2531011 >> 16 = 38, and from 38 it gives 10663505 >> 16 = 162.
    EXPECT_EQ(g_StateAtLoad.state[0], 38u);
    EXPECT_EQ(g_StateAtLoad.state[1], 162u);

    SetRandomSeed(0);
    RandomState seeded{};
    GetRandomState(&seeded);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g_StateAtLoad.state[i], seeded.state[i]) << "word " << i;
}

TEST(RandomNumbers, SeedingFillsWordsFromTheStepAndKeepsTheSeed)
{
    EXPECT_EQ(SetRandomSeed(12345u), 12345u);
    RandomState r{};
    GetRandomState(&r);
    EXPECT_EQ(r.seed, 12345u);
    EXPECT_EQ(r.index, 0u);
    uint32_t v = 12345u;
    for (int i = 0; i < 16; ++i)
    {
        // The sum is kept to 32 bits before the shift, and the shifted value feeds the next step.
        // Seed 12345 gives 2644521496 >> 16 = 40352 as the first word.
        v = (v * 214013u + 2531011u) >> 16;
        EXPECT_EQ(r.state[i], v) << "word " << i;
        if (i > 0)
        {
            EXPECT_LT(r.state[i], 65536u);
        }
    }
}

TEST(RandomNumbers, FirstDrawsAfterSeedMatchReference)
{
    for (const SeedCase& c : kSeedCases)
    {
        SetRandomSeed(c.seed);
        for (uint32_t expected : c.draws)
        {
            if (expected == 0)
                break;
            EXPECT_EQ(RandomNext(), expected) << "seed " << c.seed;
        }
    }
}

TEST(RandomNumbers, SaveAndRestoreReplaysTheSameDraws)
{
    SetRandomSeed(777u);
    // Some draws are made first, so that the state is saved from a generator in use and not one
    // just seeded.
    for (int i = 0; i < 7; ++i)
        RandomNext();
    RandomState saved{};
    GetRandomState(&saved);
    uint32_t first[10];
    for (uint32_t& v : first)
        v = RandomNext();

    SetRandomSeed(1u); // disturb everything, including the kept seed
    SetRandomState(&saved);
    for (uint32_t v : first)
        EXPECT_EQ(RandomNext(), v);

    RandomState after{};
    // The replay above moved the state on, so it is restored again before the seed and index are
    // compared.
    SetRandomState(&saved);
    GetRandomState(&after);
    EXPECT_EQ(after.seed, 777u);
    EXPECT_EQ(after.index, saved.index);
}

TEST(RandomNumbers, RestoredIndexOutsideTheStateStaysInside)
{
    RandomState bad{};
    GetRandomState(&bad);
    bad.index = 0xFFFFFF03u;
    SetRandomState(&bad);
    RandomState r{};
    GetRandomState(&r);
    EXPECT_LT(r.index, 16u);
    RandomNext(); // must not read outside the state (sanitizers watch)
}

TEST(RandomNumbers, RandomIntIsUnsignedRemainderOfAbsoluteValue)
{
    SetRandomSeed(42u);
    RandomState saved{};
    GetRandomState(&saved);
    uint32_t raw[50];
    for (uint32_t& v : raw)
        v = RandomNext();

    SetRandomState(&saved);
    std::set<int32_t> seen;
    for (uint32_t v : raw)
    {
        // Each call must use up exactly one draw, or the results would fall out of step with the
        // raw values.
        const int32_t r = RandomInt(-6);
        EXPECT_EQ(r, static_cast<int32_t>(v % 6u));
        seen.insert(r);
    }
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 5);

    // The most negative bound is 2^31 as an unsigned magnitude; 0 is answered without a fault.
    const int32_t wide = RandomInt(INT32_MIN);
    EXPECT_GE(wide, 0);
    EXPECT_EQ(RandomInt(0), 0);
}

TEST(RandomNumbers, RandomRealScalesTheUnitDraw)
{
    SetRandomSeed(0);
    // This is the first draw for seed 0 divided by 2^32, about 0.8088. As a draw is at most 2^32 -
    // 1, the quotient stays below 1.
    const double expected = 0xcf0c5fecu / 4294967296.0;
    EXPECT_DOUBLE_EQ(RandomReal(1.0), expected);
    SetRandomSeed(0);
    EXPECT_DOUBLE_EQ(RandomReal(10.0), expected * 10.0);

    for (int i = 0; i < 20000; ++i)
    {
        const double r = RandomReal(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

} // namespace
