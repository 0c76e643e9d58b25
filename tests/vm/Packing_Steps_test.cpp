// After a collection of generation 3 the slot table is packed down over several steps, and the
// younger objects move up a generation as the packing reaches them. Script runs between those
// steps: what it stores into an object still waiting to move up must be remembered as for the
// generation that object is about to have, and an object freed meanwhile must leave no remembered
// set naming it.
#include "GcFixture.h"

#include <vector>

namespace {

constexpr int kPackedOld = 200000;
constexpr int kPackedYoung = 2000;
constexpr int kPackedFieldsPerHolder = 100;

struct PackingWorld {
    std::vector<ZqObjectBase*> old;    // kept ones, by number; null where dropped
    std::vector<ZqObjectBase*> young;  // young[k] is kept by old[2 * k] under "young"
};

// Old structs aged into generation 3, every other one then dropped, so that packing moves most of
// the survivors; young structs kept by old ones and moved up to generation 1.
PackingWorld BuildPackingWorld()
{
    PackingWorld world;
    ZqObjectBase* nursery = GcTest::NewStruct();
    GcTest::SetGlobal("nursery", nursery);
    std::vector<ZqObjectBase*> holders;
    for (int i = 0; i < kPackedOld; ++i) {
        if (i % kPackedFieldsPerHolder == 0) {
            holders.push_back(GcTest::NewStruct());
            GcTest::Store(nursery, Field(i / kPackedFieldsPerHolder), holders.back());
        }
        ZqObjectBase* obj = GcTest::NewStruct();
        SetVarReal(obj, "n", i, RVF_DEFAULT_MEMBER);
        GcTest::Store(holders.back(), Field(i % kPackedFieldsPerHolder), obj);
        world.old.push_back(obj);
    }
    for (int i = 0; i < 3; ++i)
        GC_Step(4);
    for (int i = 1; i < kPackedOld; i += 2) {
        GcTest::Drop(holders[static_cast<size_t>(i / kPackedFieldsPerHolder)], Field(i % kPackedFieldsPerHolder));
        world.old[static_cast<size_t>(i)] = nullptr;
    }
    for (int k = 0; k < kPackedYoung; ++k) {
        ZqObjectBase* young = GcTest::NewStruct();
        GcTest::Store(world.old[static_cast<size_t>(2 * k)], "young", young);
        world.young.push_back(young);
    }
    GC_Step(2);
    GcTest::SettleFreeing();
    return world;
}

// Steps until a collection of generation 3 packs the slots over the steps that follow.
bool StepUntilPacking()
{
    g_GCTargetFrameTime = 0;
    // Within a step's packing time a fast machine packs the whole range: a step packs this many,
    // as it would when its time ran out.
    g_GCStepCap = kPackedOld / 20;
    g_GCNextGeneration = 3;
    for (int steps = 0; !GC_Packing() && steps < 100000; ++steps)
        GC_Step(-1);
    return GC_Packing();
}

void StepToCollectionEnd()
{
    for (int steps = 0; GC_CollectionInProgress() && steps < 100000; ++steps)
        GC_Step(-1);
}

int g_packedDisposeCalls = 0;

void CountPackedDispose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ++g_packedDisposeCalls;
    RValue_SetUndefined(&result);
}

int32_t HighestOccupied()
{
    for (int32_t i = ObjectSlotTable_Capacity() - 1; i >= 0; --i) {
        if (ObjectSlotTable_Get(i))
            return i;
    }
    return -1;
}

}  // namespace

TEST_F(GcTest, PackingOverStepsPromotesWhatScriptStoresMeanwhile)
{
    PackingWorld world = BuildPackingWorld();
    for (ZqObjectBase* young : world.young)
        ASSERT_EQ(young->m_generation, 1);

    ASSERT_TRUE(StepUntilPacking()) << "the packing goes on after the step that ended the sweep";
    const int32_t capacity = ObjectSlotTable_Capacity();

    // The young objects lie above the old ones: the packing has not reached the last of them.
    ZqObjectBase* waiting = world.young.back();
    ASSERT_EQ(waiting->m_generation, 1);
    ASSERT_EQ(GC_Generation(waiting), 2) << "already of its new generation to the write barrier";
    ZqObjectBase* fresh = NewStruct();
    Store(waiting, "fresh", fresh);
    CWeakRef* freshWatch = Watch(fresh);

    // Another one, stored into an old object and then freed outside the collector.
    ZqObjectBase* freed = world.young[world.young.size() - 2];
    ZqObjectBase* owner = world.old[world.old.size() - 2];
    Store(owner, "other", freed);
    ASSERT_TRUE(g_GCGenerations[2].IsRemembered(freed));
    Drop(owner, "other");
    Drop(world.old[2 * (world.young.size() - 2)], "young");
    GC_FreeObject(freed, false);
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g)
        EXPECT_FALSE(g_GCGenerations[g].IsRemembered(freed)) << "generation " << g;
    world.young[world.young.size() - 2] = nullptr;

    int packingSteps = 0;
    while (GC_CollectionInProgress() && packingSteps < 100000) {
        // Made between packing steps, above the packed range.
        Store(fresh, Field(packingSteps % 8), NewStruct());
        GC_Step(-1);
        ++packingSteps;
    }
    ASSERT_FALSE(GC_CollectionInProgress());
    EXPECT_GT(packingSteps, 0);
    EXPECT_EQ(ObjectSlotTable_Capacity(), capacity) << "nothing made meanwhile grew the table";
    EXPECT_EQ(waiting->m_generation, 2);
    EXPECT_EQ(fresh->m_generation, 1) << "made while packing, moved up with the rest";
    EXPECT_EQ(g_GCGenerations[0].m_maxIndex, -1) << "generation 0 is left empty";
    EXPECT_LT(HighestOccupied(), ObjectSlotTable_Count() + 16) << "packed";

    // A collection of generation 1 finds the fresh object only through the waiting one's entry in
    // generation 1's remembered set.
    GC_Step(1);
    SettleFreeing();
    EXPECT_FALSE(Freed(freshWatch));
    RValue* kept = waiting->FindVarByName("fresh");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->pObj, fresh);
    for (size_t i = 0; i < world.old.size(); ++i) {
        if (ZqObjectBase* obj = world.old[i]) {
            ASSERT_TRUE(Alive(obj)) << "old object " << i;
            RValue* n = obj->FindVarByName("n");
            ASSERT_TRUE(n != nullptr && n->val == static_cast<double>(i)) << "old object " << i;
        }
    }
    for (ZqObjectBase* young : world.young)
        EXPECT_TRUE(young == nullptr || Alive(young));
}

// A struct with a dispose method made while the slots are packed, and taken by a global meanwhile,
// is remembered by generation 0's set and then moves up with the packed objects, its entry with
// it. Once the global lets it go, the collections of generation 1 still mark it through the stale
// entry, not as reached, and those of generation 2 find it unreachable: its method runs once and
// it is freed.
TEST_F(GcTest, DisposableStructPackedUpPastItsRememberedEntryIsDisposedOnceAndFreed)
{
    BuildPackingWorld();
    ASSERT_TRUE(StepUntilPacking());
    g_MainLoopRunning = 1;
    g_packedDisposeCalls = 0;
    ZqObjectBase* disposable = NewStruct();
    RValue method;
    CreateNativeFunction(&method, CountPackedDispose, "dispose", 0);
    SetVarRValue(disposable, "@@Dispose@@", &method, RVF_DEFAULT_MEMBER);
    SetGlobal("kept", disposable);
    SetGlobal("kept", NewStruct());
    CWeakRef* watch = Watch(disposable);
    StepToCollectionEnd();
    ASSERT_FALSE(GC_CollectionInProgress());
    ASSERT_EQ(disposable->m_generation, 1);
    ASSERT_FALSE(g_GCGenerations[0].IsRemembered(disposable));
    ASSERT_TRUE(g_GCGenerations[1].IsRemembered(disposable)) << "no set names a target older than its generation";

    for (int round = 0; round < 3; ++round) {
        GC_Step(0);
        GC_Step(1);
        GC_Step(2);
    }
    SettleFreeing();
    EXPECT_EQ(g_packedDisposeCalls, 1) << "the method ran once";
    EXPECT_TRUE(Freed(watch));
}
