#include "GcFixture.h"

#include "core/Memory_Manager.h"
#include "vm/GC_Thread.h"
#include "vm/RefString.h"
#include "support/Deadline.h"

#include <chrono>
#include <thread>

TEST_F(GcTest, FreeingThreadPassesFollowTheSweeps)
{
    ASSERT_TRUE(GC_ThreadExists());
    int32_t requested = GC_PassesRequested();

    // A sweep that frees nothing does not wake the thread and zeroes its last work time.
    GC_Step(1);
    EXPECT_EQ(GC_PassesRequested(), requested);
    EXPECT_EQ(GC_LastWorkTime(), 0);

    // Dead strings and arrays reach the main thread's lists; the thread finishes the objects.
    for (int i = 0; i < 500; ++i) {
        ZqObjectBase* obj = NewStruct();
        SetVarString(obj, "name", "dropped", RVF_DEFAULT_MEMBER);
        RValue array;
        RValue_SetUndefined(&array);
        RValue number;
        RValue_SetReal(&number, i);
        RValue_SetIndexed(&array, &number, nullptr, 0);
        SetVarRValue(obj, "array", &array, RVF_DEFAULT_MEMBER);
        RValue_Free(&array);
    }
    GC_Step(1);
    EXPECT_EQ(GC_PassesRequested(), requested + 1);
    EXPECT_EQ(GC_DeadObjectCount(), 1000);
    GC_WaitForFreeingThread();
    EXPECT_EQ(GC_PassesDone(), requested + 1);
    GC_ProcessFreeLists();
    EXPECT_EQ(GC_DeadObjectCount(), 0);
    EXPECT_GE(ObjectPool_Count(OBJECT_KIND_STRUCT), 500);

    // A forced collection waits for a pass still running before it sweeps again.
    for (int i = 0; i < 500; ++i)
        NewStruct();
    GC_Step(1);
    for (int i = 0; i < 500; ++i)
        NewStruct();
    GC_Step(1);
    EXPECT_EQ(GC_PassesRequested(), requested + 3);
    EXPECT_GE(GC_PassesDone(), requested + 2);
    EXPECT_EQ(ObjectSlotTable_Count(), baseObjects);
}

TEST_F(GcTest, FreeingThreadLeavesStringCountsToTheMainThread)
{
    // String counts are plain integers: a pass that changed them would race with the main thread.
    RValue kept;
    RValue_SetUndefined(&kept);
    RValue_SetString(&kept, "shared");
    for (int i = 0; i < 200; ++i)
        SetVarRValue(NewStruct(), "text", &kept, RVF_DEFAULT_MEMBER);
    ASSERT_EQ(kept.pRefString->m_refCount, 201);
    GC_Step(1);
    GC_WaitForFreeingThread();
    EXPECT_EQ(kept.pRefString->m_refCount, 201);
    GC_ProcessFreeLists();
    EXPECT_EQ(kept.pRefString->m_refCount, 1);
    RValue_Free(&kept);
}

TEST_F(GcTest, MemoryFreedOnTheFreeingThreadComesBackToThePools)
{
    // As the runner has them from start-up: the thread frees property maps into its own cells.
    MemoryManager::Init();
    for (int i = 0; i < 2000; ++i)
        SetVarReal(NewStruct(), "n", i, RVF_DEFAULT_MEMBER);
    const int64_t before = MemoryManager::FreePoolBytes();
    GC_Step(1);
    GC_WaitForFreeingThread();
    GC_ProcessFreeLists();
#ifdef RUNNER_MM_LARGE_ONLY
    EXPECT_EQ(MemoryManager::FreePoolBytes(), before);
#else
    EXPECT_GT(MemoryManager::FreePoolBytes(), before);
#endif
    // Made again on this thread, the maps reuse cells the other thread gave back.
    for (int i = 0; i < 2000; ++i)
        SetVarReal(NewStruct(), "n", i, RVF_DEFAULT_MEMBER);
    GC_Step(1);
    GC_WaitForFreeingThread();
    GC_ProcessFreeLists();
}

TEST_F(GcTest, UnforcedStepRetriesWhileAPassIsRunning)
{
    for (int i = 0; i < 2000; ++i)
        NewStruct();
    GC_Step(1);
    ASSERT_TRUE(GC_FreeingPassPending() || GC_PassesDone() == GC_PassesRequested());
    for (int i = 0; i < 10; ++i)
        NewStruct();
    // Whatever the thread's timing, automatic steps end the collection once the pass is done.
    GC_Step(-1);
    EXPECT_TRUE(WaitUntil([] { return !GC_CollectionInProgress(); }, [] { GC_Step(-1); }));
    SettleFreeing();
    EXPECT_FALSE(GC_CollectionInProgress());
    EXPECT_EQ(GC_PassesDone(), GC_PassesRequested());
}
