// A young collection's slot range can hold objects of older generations between its own, live and
// dead ones side by side in every word of the mark bitset. Collected in steps too small for one
// object's marking, or in one forced step, it frees exactly its own unreachable objects.
#include "GcFixture.h"

#include <vector>

namespace {

constexpr int kObjects = 1500;

enum Role { OLD_UNREACHABLE, YOUNG_KEPT, YOUNG_DROPPED };

struct Made {
    std::vector<CWeakRef*> watches;
    std::vector<Role> roles;
};

// Consecutive slots take turns: an unreachable object made while the game data is read (the
// oldest generation), a young object kept on a chain under the global object (so that marking it
// goes on over many steps, one link at a time), and a young object dropped at once. The watches
// go to the container first, so that the three kinds keep taking neighbouring slots.
Made MakeInterleaved()
{
    Made made;
    std::vector<ZqObjectBase*> objects;
    for (int i = 0; i < kObjects; ++i) {
        Role role = static_cast<Role>(i % 3);
        if (role == OLD_UNREACHABLE)
            GC_BeginGameDataLoad();
        objects.push_back(GcTest::NewStruct());
        if (role == OLD_UNREACHABLE)
            GC_EndGameDataLoad();
        made.roles.push_back(role);
    }
    ZqObjectBase* link = g_pGlobalObject;
    for (int i = 0; i < kObjects; ++i) {
        if (made.roles[static_cast<size_t>(i)] == YOUNG_KEPT) {
            GcTest::Store(link, link == g_pGlobalObject ? "chain" : "next", objects[static_cast<size_t>(i)]);
            link = objects[static_cast<size_t>(i)];
        }
        made.watches.push_back(Watch(objects[static_cast<size_t>(i)]));
    }
    return made;
}

void ExpectOnlyDroppedFreed(const Made& made, const char* how)
{
    GC_WaitForFreeingThread();
    GC_ProcessFreeLists();
    int freed = 0;
    for (size_t i = 0; i < made.watches.size(); ++i) {
        bool dropped = made.roles[i] == YOUNG_DROPPED;
        EXPECT_EQ(Freed(made.watches[i]), dropped) << how << ": object " << i << " of role " << made.roles[i];
        freed += Freed(made.watches[i]) ? 1 : 0;
    }
    EXPECT_EQ(freed, kObjects / 3) << how;
    EXPECT_EQ(g_GCGenerations[0].m_lastFreed, kObjects / 3) << how << ": nothing else was garbage";
}

} // namespace

TEST_F(GcTest, YoungCollectionFreesOnlyItsOwnDeadAmongOlderNeighbours)
{
    {
        Made made = MakeInterleaved();
        g_GCTargetFrameTime = 0;
        g_GCStepCap = kObjects / 30;  // whatever the time a step takes
        g_GCNextGeneration = 0;
        int steps = 0;
        do {
            GC_Step(-1);
            ++steps;
        } while (GC_CollectionInProgress() && steps < 100000);
        ASSERT_FALSE(GC_CollectionInProgress());
        EXPECT_EQ(g_GCLastCollectedGeneration, 0);
        EXPECT_GT(steps, 3) << "marking the chain went on over several steps";
        ExpectOnlyDroppedFreed(made, "stepped");
    }
    TearDown();
    SetUp();
    {
        Made made = MakeInterleaved();
        GC_Step(0);
        ASSERT_FALSE(GC_CollectionInProgress());
        ExpectOnlyDroppedFreed(made, "forced");
    }
}
