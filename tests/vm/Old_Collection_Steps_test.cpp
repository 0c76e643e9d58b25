// A collection of an old generation spread over many small steps (marking a large remembered set,
// then sweeping) ends as the same collection done in one forced step: the same objects freed,
// promoted and kept in place, the same statistics.
#include "GcFixture.h"

#include <vector>

namespace {

constexpr int kOld = 20000;
constexpr int kYoung = 20000;
constexpr int kFieldsPerHolder = 100;
constexpr int kCollected = 3;

struct World {
    std::vector<CWeakRef*> watched;
};

// Old structs aged into generation 3, then half of them kept by generation-4 holders (so that
// generation 3's remembered set holds every one of those) and the other half dropped; young structs
// stored into the old ones (large young remembered sets) or dropped. Every 7th object is watched.
World BuildWorld(GcTest& test)
{
    World world;
    GC_BeginGameDataLoad();
    std::vector<ZqObjectBase*> holders;
    for (int h = 0; h < kOld / kFieldsPerHolder; ++h) {
        holders.push_back(GcTest::NewStruct());
        GcTest::SetGlobal(Field(h), holders.back());
    }
    GC_EndGameDataLoad();

    ZqObjectBase* nursery = GcTest::NewStruct();
    GcTest::SetGlobal("nursery", nursery);
    std::vector<ZqObjectBase*> old;
    for (int i = 0; i < kOld; ++i) {
        old.push_back(GcTest::NewStruct());
        GcTest::Store(nursery, Field(i), old.back());
        if (i % 7 == 0)
            world.watched.push_back(Watch(old.back()));
    }
    for (int i = 0; i < 3; ++i)
        GC_Step(4);
    for (int i = 1; i < kOld; i += 2)
        GcTest::Store(holders[static_cast<size_t>(i / kFieldsPerHolder)], Field(i % kFieldsPerHolder), old[static_cast<size_t>(i)]);
    GcTest::Drop(g_pGlobalObject, "nursery");

    for (int i = 0; i < kYoung; ++i) {
        ZqObjectBase* young = GcTest::NewStruct();
        if (i % 3 != 0)
            GcTest::Store(old[static_cast<size_t>(i % kOld)], "young", young);
        if (i % 7 == 0)
            world.watched.push_back(Watch(young));
    }
    GC_WaitForFreeingThread();
    GC_ProcessFreeLists();
    return world;
}

struct Outcome {
    std::vector<int> generations;  // of every watched object; -1 when freed
    int32_t marked = 0;
    int32_t freed = 0;
    int32_t live = 0;
    int steps = 0;
};

Outcome Observe(const World& world, int steps)
{
    GC_WaitForFreeingThread();
    GC_ProcessFreeLists();
    Outcome outcome;
    for (CWeakRef* ref : world.watched) {
        outcome.generations.push_back(ref->m_target ? ref->m_target->m_generation : -1);
        if (ref->m_target) {
            EXPECT_EQ(ObjectSlotTable_Get(ref->m_target->m_slotIndex), ref->m_target) << "its slot names it";
            const GCGeneration& gen = g_GCGenerations[ref->m_target->m_generation];
            EXPECT_GE(ref->m_target->m_slotIndex, gen.m_minIndex) << "inside its generation's range";
            EXPECT_LE(ref->m_target->m_slotIndex, gen.m_maxIndex) << "inside its generation's range";
        }
    }
    outcome.marked = g_GCGenerations[kCollected].m_lastTouched;
    outcome.freed = g_GCGenerations[kCollected].m_lastFreed;
    outcome.live = ObjectSlotTable_Count();
    outcome.steps = steps;
    return outcome;
}

} // namespace

TEST_F(GcTest, OldCollectionInTinyStepsEndsAsOneForcedCollection)
{
    World world = BuildWorld(*this);
    ASSERT_GT(g_GCGenerations[kCollected].m_remembered.m_count, kOld / 4);
    GC_ForgetPace();  // the world was made in one go: the steps owe what frames that make little do
    g_GCTargetFrameTime = 0;
    g_GCStepCap = kOld / 8;  // whatever the time a step takes
    g_GCNextGeneration = kCollected;
    int markingSteps = 0;  // ended with marking still to do
    int steps = 0;
    do {
        GC_Step(-1);
        markingSteps += GC_CollectionInProgress() && !GC_Sweeping() ? 1 : 0;
        ++steps;
    } while (GC_CollectionInProgress() && steps < 100000);
    ASSERT_FALSE(GC_CollectionInProgress());
    EXPECT_EQ(g_GCLastCollectedGeneration, kCollected);
    const Outcome stepped = Observe(world, steps);

    TearDown();
    SetUp();
    world = BuildWorld(*this);
    GC_Step(kCollected);
    ASSERT_FALSE(GC_CollectionInProgress());
    const Outcome forced = Observe(world, 1);

    EXPECT_GT(stepped.steps, 3) << "the budget was not kept";
    EXPECT_GT(markingSteps, 1) << "marking the remembered set went on over several steps";
    EXPECT_EQ(stepped.generations, forced.generations) << "the same objects freed and promoted";
    EXPECT_EQ(stepped.marked, forced.marked);
    EXPECT_EQ(stepped.freed, forced.freed);
    EXPECT_EQ(stepped.live, forced.live);
    EXPECT_GT(forced.freed, kOld / 2) << "the fixture drops old and young objects";
}

// A burst of allocation is paid over the steps after it: with no time to spare, the old collection
// that starts right after a frame that made (and keeps, in an array a global holds) many times
// what the world holds marks them over several steps, each owing a part of the burst, not all of
// it, and ends as the forced one does.
TEST_F(GcTest, ACollectionAfterABurstGoesOnOverStepsAndEndsAsTheForcedOne)
{
    constexpr int kBurst = 250000;
    auto collectYoungThenBurst = [] {
        while (GC_CollectionInProgress())
            GC_Step(-1);
        RValue burst;
        RValue_SetUndefined(&burst);
        for (int i = 0; i < kBurst; ++i) {
            RValue element = ObjectValue(GcTest::NewStruct());
            RValue_SetIndexed(&burst, &element, nullptr, i);
        }
        SetVarRValue(g_pGlobalObject, "burst", &burst, RVF_DEFAULT_MEMBER);
        RValue_Free(&burst);
    };
    World world = BuildWorld(*this);
    g_GCTargetFrameTime = 0;
    g_GCNextGeneration = 0;
    GC_Step(-1);
    collectYoungThenBurst();
    g_GCStepCap = 1;
    g_GCNextGeneration = kCollected;
    GC_Step(-1);
    ASSERT_TRUE(GC_CollectionInProgress()) << "the burst is not paid in one step";
    int steps = 1;
    while (GC_CollectionInProgress() && steps < 100000) {
        GC_Step(-1);
        ++steps;
    }
    ASSERT_FALSE(GC_CollectionInProgress());
    EXPECT_LE(steps, 64) << "the steps after the burst pay for it";
    const Outcome stepped = Observe(world, steps);

    TearDown();
    SetUp();
    world = BuildWorld(*this);
    GC_Step(0);
    collectYoungThenBurst();
    GC_Step(kCollected);
    const Outcome forced = Observe(world, 1);

    EXPECT_EQ(stepped.generations, forced.generations) << "the same objects freed and promoted";
    EXPECT_EQ(stepped.marked, forced.marked);
    EXPECT_EQ(stepped.freed, forced.freed);
    EXPECT_EQ(stepped.live, forced.live);
}
