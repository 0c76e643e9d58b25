// A large sweep goes on over several steps: it frees exactly what marking found unreachable,
// never what is made or stored meanwhile, and a weak reference to an object it has still to free
// already reads as dead; yet it keeps pace with what the frames make.
#include "GcFixture.h"

#include <algorithm>

namespace {

// Enough dropped structs that sweeping them takes longer than one step's sweep budget.
constexpr int kDropped = 100000;

void DropMany(int count)
{
    for (int i = 0; i < count; ++i)
        NewPlainStruct();
}

// A frame step with automatic collection off. The objects made before it are then no later
// frame's own: nothing makes a step sweep them past its time budget, which spreads their sweep
// over several steps.
void StepWithCollectionOff()
{
    g_GarbageCollection = false;
    GC_Step(-1);
    g_GarbageCollection = true;
}

// Unforced steps until marking has ended and the sweep is left for later steps.
bool StepIntoSweep()
{
    StepWithCollectionOff();
    for (int i = 0; i < 10000; ++i) {
        GC_Step(-1);
        if (GC_Sweeping())
            return true;
    }
    return false;
}

} // namespace

TEST_F(GcTest, SweepOverSeveralStepsFreesOnlyWhatMarkingFoundDead)
{
    ZqObjectBase* kept = NewStruct();
    SetGlobal("kept", kept);
    CWeakRef* keptWatch = Watch(kept);
    DropMany(kDropped);
    ZqObjectBase* doomed = NewStruct();
    CWeakRef* doomedWatch = Watch(doomed);

    g_GCTargetFrameTime = 0;
    // Within a step's sweep time a fast machine sweeps them all: a step sweeps this many, as it
    // would when its time ran out.
    g_GCStepCap = kDropped / 10;
    g_GCNextGeneration = 0;
    ASSERT_TRUE(StepIntoSweep());
    EXPECT_EQ(doomedWatch->LiveTarget(), nullptr) << "found dead, so not handed out again";
    EXPECT_EQ(keptWatch->LiveTarget(), kept);

    // Script runs between the sweep's steps.
    ZqObjectBase* fresh = NewStruct();
    Store(kept, "fresh", fresh);
    CWeakRef* freshWatch = Watch(fresh);
    CWeakRef* strayWatch = Watch(NewStruct());
    EXPECT_EQ(strayWatch->LiveTarget(), strayWatch->m_target) << "made after marking, not condemned";

    int steps = 1;
    while (GC_CollectionInProgress() && steps < 100000) {
        GC_Step(-1);
        ++steps;
    }
    ASSERT_FALSE(GC_CollectionInProgress());
    EXPECT_GT(steps, 1);
    SettleFreeing();
    EXPECT_TRUE(Freed(doomedWatch));
    EXPECT_FALSE(Freed(keptWatch));
    EXPECT_FALSE(Freed(freshWatch)) << "stored into a live object during the sweep";
    EXPECT_FALSE(Freed(strayWatch)) << "made during the sweep, which never looks at it";
    EXPECT_LT(ObjectSlotTable_Count(), baseObjects + 100) << "every dropped struct is freed";

    // A forced step in the middle of a sweep finishes it, then collects as asked.
    DropMany(kDropped);
    g_GCNextGeneration = 0;
    ASSERT_TRUE(StepIntoSweep());
    Drop(kept, "fresh");
    GC_Collect();
    EXPECT_FALSE(GC_CollectionInProgress());
    EXPECT_TRUE(Freed(freshWatch));
    EXPECT_TRUE(Freed(strayWatch));
    EXPECT_FALSE(Freed(keptWatch));
    EXPECT_LT(ObjectSlotTable_Count(), baseObjects + 100);
}

// Without the freeing thread the sweep frees its dead objects itself, over steps too, dead
// arrays that hold dead arrays included.
TEST_F(GcTest, SweepWithoutTheFreeingThreadFreesOverSeveralSteps)
{
    g_GCThreadedFreeing = g_GCThreadedFreeingSetting = false;
    DropMany(kDropped);
    for (int i = 0; i < 200; ++i) {
        RValue inner;
        RValue_SetUndefined(&inner);
        RValue outer;
        RValue_SetUndefined(&outer);
        RValue number;
        RValue_SetReal(&number, i);
        RValue_SetIndexed(&inner, &number, nullptr, 0);
        RValue_SetIndexed(&outer, &inner, nullptr, 0);
        ZqObjectBase* holder = NewStruct();
        SetVarRValue(holder, "inner", &inner, RVF_DEFAULT_MEMBER);
        SetVarRValue(holder, "outer", &outer, RVF_DEFAULT_MEMBER);
        RValue_Free(&inner);
        RValue_Free(&outer);
    }
    ZqObjectBase* kept = NewStruct();
    SetGlobal("kept", kept);
    CWeakRef* doomedWatch = Watch(NewStruct());

    g_GCTargetFrameTime = 0;
    // Within a step's time a fast machine frees them all: a step frees this many, as it would
    // when its time ran out.
    g_GCStepCap = kDropped / 10;
    g_GCNextGeneration = 1;  // generation 0 keeps what array stores remembered
    StepWithCollectionOff();
    int stepsThatFreed = 0;
    int steps = 0;
    do {
        int32_t before = ObjectSlotTable_Count();
        GC_Step(-1);
        stepsThatFreed += ObjectSlotTable_Count() < before ? 1 : 0;
        ++steps;
    } while (GC_CollectionInProgress() && steps < 100000);
    ASSERT_FALSE(GC_CollectionInProgress());
    EXPECT_FALSE(g_GCThreadedFreeing);
    EXPECT_GT(stepsThatFreed, 1);
    EXPECT_TRUE(Freed(doomedWatch));
    EXPECT_FALSE(Freed(Watch(kept)));
    EXPECT_LT(ObjectSlotTable_Count(), baseObjects + 100) << "every dropped object is freed";
}

// Frames that each make far more objects than a step sweeps in its time budget (a script that
// catches thousands of errors a frame makes as many): the steps get through more than the frames
// make, whether the freeing thread or the sweep frees the dead and whether the collections pack
// the slot table after their sweep, so the live count stays within a few frames' objects
// instead of growing frame after frame.
TEST_F(GcTest, SweepsKeepPaceWithWhatEachFrameMakes)
{
    constexpr int kPerFrame = 100000;
    constexpr int kFrames = 24;
    const struct {
        const char* name;
        bool threaded;
        int32_t generation;
    } cases[] = {
        {"young collections", true, 0},
        {"young collections without the freeing thread", false, 0},
        {"collections that pack", true, 2},
    };
    for (const auto& c : cases) {
        g_GCThreadedFreeing = g_GCThreadedFreeingSetting = c.threaded;
        int32_t most = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            DropMany(kPerFrame);
            if (!GC_CollectionInProgress())
                g_GCNextGeneration = c.generation;
            // A frame long enough for the freeing thread's pass, so that no step waits for it
            // and the count follows the steps alone, however busy the machine.
            GC_WaitForFreeingThread();
            GC_Step(-1);
            if (frame >= kFrames / 2)
                most = std::max(most, ObjectSlotTable_Count() - baseObjects);
        }
        EXPECT_LT(most, 4 * kPerFrame) << c.name << ": objects alive over the last frames";
        GC_Collect();
    }
}
