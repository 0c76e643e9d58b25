// A sparse remembered set is queued and rebuilt at a smaller capacity over several steps. Members
// added and freed while that is under way (enough additions to have grown the set) must leave the
// same objects alive and the same set as when the work is done in one forced step.
#include "GcFixture.h"

#include <string>
#include <vector>

namespace {

constexpr int kOwners = 100;
constexpr int kKids = 20000;
constexpr int kKeptEvery = 20;   // 1,000 kids kept, in a set grown to 65,536 entries
constexpr int kAdded = 1500;     // past the smaller table's grow threshold
constexpr int kFreedEvery = 10;  // of the kept kids
// Entries a step copies into a table being rebuilt (and marks, sweeps): within a step's time a
// fast machine copies a whole set, and these tests need the rebuild still under way after a step.
constexpr int32_t kRebuildStepCap = 1024;

std::string Field(const char* prefix, int i) { return prefix + std::to_string(i); }

struct RememberedWorld {
    std::vector<ZqObjectBase*> owners;
    std::vector<ZqObjectBase*> kept;  // kids still stored in their owners
    std::vector<CWeakRef*> watched;
};

// Generation-4 owners (a game's data) holding young kids, so that generation 0's set holds every
// kid. A generation-2 collection empties that set at its capacity; the kids then kept leave it
// sparse.
RememberedWorld BuildRememberedWorld()
{
    RememberedWorld world;
    GC_BeginGameDataLoad();
    for (int i = 0; i < kOwners; ++i) {
        world.owners.push_back(GcTest::NewStruct());
        GcTest::SetGlobal(Field("h", i).c_str(), world.owners.back());
    }
    GC_EndGameDataLoad();
    for (int i = 0; i < kKids; ++i)
        GcTest::Store(world.owners[static_cast<size_t>(i % kOwners)], Field("k", i / kOwners).c_str(), GcTest::NewStruct());
    for (int i = 0; i < kKids; ++i)
        GcTest::Drop(world.owners[static_cast<size_t>(i % kOwners)], Field("k", i / kOwners).c_str());
    GC_Step(2);
    for (int i = 0; i < kKids / kKeptEvery; ++i) {
        ZqObjectBase* kid = GcTest::NewStruct();
        GcTest::Store(world.owners[static_cast<size_t>(i % kOwners)], Field("k", i / kOwners).c_str(), kid);
        world.kept.push_back(kid);
        world.watched.push_back(Watch(kid));
    }
    GcTest::SettleFreeing();
    return world;
}

// New kids stored into the owners, and some kept kids dropped and freed at once; in two parts.
void Mutate(RememberedWorld& world, int part)
{
    for (int i = part; i < kAdded; i += 2) {
        ZqObjectBase* kid = GcTest::NewStruct();
        GcTest::Store(world.owners[static_cast<size_t>(i % kOwners)], Field("n", i / kOwners).c_str(), kid);
        world.watched.push_back(Watch(kid));
    }
    for (size_t j = static_cast<size_t>(part) * kFreedEvery / 2; j < world.kept.size(); j += kFreedEvery) {
        int i = static_cast<int>(j);
        GcTest::Drop(world.owners[static_cast<size_t>(i % kOwners)], Field("k", i / kOwners).c_str());
        GC_FreeObject(world.kept[j], false);
    }
}

// How many of the kept kids still alive this collection has marked.
int Walked(const RememberedWorld& world)
{
    int walked = 0;
    for (size_t j = 0; j < world.kept.size(); ++j) {
        const CWeakRef* ref = world.watched[j];
        walked += !Freed(ref) && ref->m_target->m_markEpoch == g_GCEpoch ? 1 : 0;
    }
    return walked;
}

struct RememberedOutcome {
    std::vector<bool> alive;       // of every watched kid
    std::vector<bool> remembered;  // of every watched kid still alive
    int32_t count = 0;
    int32_t capacity = 0;
};

RememberedOutcome ObserveRemembered(const RememberedWorld& world)
{
    GcTest::SettleFreeing();
    RememberedOutcome outcome;
    const GCGeneration& young = g_GCGenerations[0];
    EXPECT_FALSE(young.Held());
    for (CWeakRef* ref : world.watched) {
        outcome.alive.push_back(!Freed(ref));
        if (!Freed(ref))
            outcome.remembered.push_back(young.m_remembered.Find(ref->m_target) != nullptr);
    }
    outcome.count = young.m_remembered.m_count;
    outcome.capacity = young.m_remembered.m_capacity;
    return outcome;
}

}  // namespace

TEST_F(GcTest, RememberedSetChangedWhileQueuedAndRebuiltEndsAsInOneForcedStep)
{
    RememberedWorld world = BuildRememberedWorld();
    const GCGeneration& young = g_GCGenerations[0];
    ASSERT_GT(young.m_remembered.m_capacity, 16 * young.m_remembered.m_count) << "a sparse set";

    // A generation-1 collection starts the rebuild of generation 0's set and is then finished at
    // once; the generation-0 collection after it queues the set while the rebuild may still copy
    // it. The set changes while it is rebuilt and while it is queued.
    g_GCTargetFrameTime = 0;
    g_GCStepCap = kRebuildStepCap;
    g_GCNextGeneration = 1;
    GC_Step(-1);
    ASSERT_NE(young.m_rebuilt, nullptr);
    ASSERT_GT(young.m_rebuildCursor, 0);
    ASSERT_LT(young.m_rebuildCursor, young.m_remembered.m_capacity) << "the rebuild goes on over steps";
    Mutate(world, 0);
    while (GC_CollectionInProgress())
        GC_CollectStep(1, g_GCFrame, true);
    GC_ForgetPace();  // the kids were made in one go: the steps owe what frames that make little do
    g_GCNextGeneration = 0;
    int steps = 0;
    do {
        GC_Step(-1);
        ++steps;
    } while (Walked(world) == 0 && steps < 1000);
    ASSERT_TRUE(GC_CollectionInProgress() && !GC_Sweeping()) << "marking goes on over steps";
    ASSERT_GT(Walked(world), 0);
    ASSERT_LT(Walked(world), static_cast<int>(world.kept.size() - world.kept.size() / kFreedEvery)) << "the set is queued in part";
    Mutate(world, 1);
    // A collection that ends before the rebuild does is followed by young ones only: an older
    // one would promote the kids out of the set that the forced young collection keeps them in.
    while ((GC_CollectionInProgress() || young.Held()) && steps < 100000) {
        g_GCNextGeneration = 0;
        GC_Step(-1);
        ++steps;
    }
    const RememberedOutcome stepped = ObserveRemembered(world);

    TearDown();
    SetUp();
    world = BuildRememberedWorld();
    GC_Step(1);
    Mutate(world, 0);
    Mutate(world, 1);
    GC_Step(0);
    const RememberedOutcome forced = ObserveRemembered(world);

    EXPECT_EQ(stepped.alive, forced.alive) << "the same kids kept and freed";
    EXPECT_EQ(stepped.remembered, forced.remembered) << "the same members";
    EXPECT_EQ(stepped.count, forced.count);
    EXPECT_EQ(stepped.capacity, forced.capacity);
    for (bool member : stepped.remembered)
        EXPECT_TRUE(member) << "every live kid stays remembered";
    // The live kids and the weak references watching them (young members of the container).
    EXPECT_EQ(stepped.count, static_cast<int32_t>(stepped.remembered.size() + world.watched.size()));
}

// The end of a generation-2 collection empties generation 0's set; a rebuild of it still under
// way ends with it, at the smaller capacity, and keeps nothing of the old entries.
TEST_F(GcTest, RememberedSetEmptiedMidRebuildKeepsNoEntries)
{
    RememberedWorld world = BuildRememberedWorld();
    const GCGeneration& young = g_GCGenerations[0];
    g_GCTargetFrameTime = 0;
    g_GCStepCap = kRebuildStepCap;
    g_GCNextGeneration = 2;
    GC_Step(-1);
    ASSERT_NE(young.m_rebuilt, nullptr);
    while (GC_CollectionInProgress())
        GC_CollectStep(2, g_GCFrame, true);
    EXPECT_EQ(young.m_rebuilt, nullptr);
    EXPECT_FALSE(young.Held());
    EXPECT_EQ(young.m_remembered.m_count, 0);
    const int32_t stepped = young.m_remembered.m_capacity;
    // A kid freed now is looked up in a set that must not name it.
    GcTest::Drop(world.owners[0], "k0");
    GC_FreeObject(world.kept[0], false);
    EXPECT_EQ(young.m_remembered.Find(world.kept[1]), nullptr);

    TearDown();
    SetUp();
    world = BuildRememberedWorld();
    GC_Step(2);
    EXPECT_EQ(young.m_remembered.m_count, 0);
    EXPECT_EQ(stepped, young.m_remembered.m_capacity);
}

// Members remembered while a large set is queued wait aside; when they need a larger table, the
// set grows by a rebuild over steps. A collection that starts before the rebuild ends keeps every
// one of them, and the set ends as inserting them one at a time leaves it.
TEST_F(GcTest, RememberedSetGrownOverStepsKeepsEveryMember)
{
    GC_BeginGameDataLoad();
    ZqObjectBase* owner = NewStruct();
    SetGlobal("owner", owner);
    GC_EndGameDataLoad();
    const GCGeneration& young = g_GCGenerations[0];
    std::vector<CWeakRef*> watched;
    std::vector<ZqObjectBase*> kids;
    auto addKids = [&](int count) {  // each kid and its weak reference: two members
        for (int i = 0; i < count; ++i) {
            kids.push_back(NewStruct());
            Store(owner, Field("k", static_cast<int>(kids.size())).c_str(), kids.back());
            watched.push_back(Watch(kids.back()));
        }
    };
    addKids(4000);
    ASSERT_EQ(young.m_remembered.m_capacity, 16384);
    GC_ForgetPace();  // the kids were made in one go: the steps owe what frames that make little do

    g_GCTargetFrameTime = 0;
    g_GCStepCap = kRebuildStepCap;
    g_GCNextGeneration = 0;
    GC_Step(-1);
    ASSERT_TRUE(young.Held()) << "the set is queued over steps";
    addKids(1000);  // 10,000 members: past 9,830 of 16,384
    int steps = 0;
    while (!young.m_rebuilt && steps < 100000) {
        GC_Step(-1);
        ++steps;
    }
    ASSERT_NE(young.m_rebuilt, nullptr) << "the set grows over steps once it is queued";
    EXPECT_EQ(young.m_rebuilt->m_capacity, 32768);
    // The collection ends at once; the next one starts while the rebuild still copies.
    while (GC_CollectionInProgress())
        GC_CollectStep(0, g_GCFrame, true);
    g_GCNextGeneration = 0;
    GC_Step(-1);
    ASSERT_TRUE(GC_CollectionInProgress());
    ASSERT_TRUE(young.m_rebuilt && !young.m_rebuildCopied);
    // A collection that ends before the rebuild does is followed by young ones only: an older
    // one would promote the kids out of the set that the forced young collection keeps them in.
    while ((GC_CollectionInProgress() || young.Held()) && steps < 100000) {
        g_GCNextGeneration = 0;
        GC_Step(-1);
        ++steps;
    }
    SettleFreeing();
    for (size_t i = 0; i < kids.size(); ++i) {
        ASSERT_FALSE(Freed(watched[i])) << "kid " << i;
        EXPECT_NE(young.m_remembered.Find(kids[i]), nullptr) << "kid " << i;
    }
    EXPECT_EQ(young.m_remembered.m_count, 10000);
    EXPECT_EQ(young.m_remembered.m_capacity, 32768) << "as inserting one at a time grows it";
}
