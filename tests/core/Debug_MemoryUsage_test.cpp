#include "core/Debug_MemoryUsage.h"
#include "core/Memory_Heap.h"
#include "core/Memory_Manager.h"
#include "core/Memory_Spans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace
{
int64_t UsageHeapBytes()
{
    int64_t heap = 0;
    GetMemoryUsage(&heap, nullptr);
    return heap;
}

void* UsageManagerTake(size_t bytes)
{
    return MM_ALLOC(bytes, false);
}

void UsageManagerGive(void* p)
{
    MM_FREE(p);
}

// Blocks of 64 MB lie past the sizes from which the C library and the memory manager map a block on
// its own: the figure counts them while they live (their pages need not be written), whoever maps
// them.
TEST(DebugMemoryUsage, LargeBlocksCountWhileTheyLive)
{
    constexpr size_t kBlockBytes = size_t{64} << 20;
    constexpr int kBlockCount = 4;
    constexpr int64_t kAllBlocks = int64_t{kBlockCount} * int64_t(kBlockBytes);
    struct Way
    {
        const char* name;
        void* (*take)(size_t);
        void (*give)(void*);
        bool managerMaps; // the memory manager maps its largest blocks itself, as the runner's does
    };
    const Way ways[] = {
        {"malloc", std::malloc, std::free, false},
        {"memory manager's own spans", UsageManagerTake, UsageManagerGive, true},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        const bool wasMapping = HeapBlock_MapLargeBlocks(way.managerMaps);
        const int64_t before = UsageHeapBytes();
        void* blocks[kBlockCount];
        for (void*& p : blocks)
            p = way.take(kBlockBytes);
        const int64_t during = UsageHeapBytes();
        for (void* p : blocks)
            way.give(p);
        const int64_t after = UsageHeapBytes();
        HeapBlock_MapLargeBlocks(wasMapping);
        for (void* p : blocks)
            ASSERT_NE(p, nullptr);
        EXPECT_GE(during - before, kAllBlocks);
        EXPECT_GE(during - after, kAllBlocks);
    }
}

// A block the system extends or moves as it grows counts at its new span, and not at all once freed.
TEST(DebugMemoryUsage, AMappedBlockCountsAtTheSpanItGrowsTo)
{
    constexpr size_t kGrownBytes = size_t{64} << 20;
    const bool wasMapping = HeapBlock_MapLargeBlocks(true);
    // No kept span to grow into: the system extends the block's own.
    Span_DropKept();
    const int64_t before = HeapBlock_MappedBytes();
    void* p = MM_ALLOC(kMappedBlockBytes, false);
    void* pGrown = p != nullptr ? MM_REALLOC(p, kGrownBytes) : nullptr;
    const int64_t grown = HeapBlock_MappedBytes();
    MM_FREE(pGrown != nullptr ? pGrown : p);
    const int64_t after = HeapBlock_MappedBytes();
    Span_DropKept();
    HeapBlock_MapLargeBlocks(wasMapping);
    ASSERT_NE(pGrown, nullptr);
    EXPECT_GE(grown - before, int64_t(kGrownBytes));
    EXPECT_EQ(after, before);
}
} // namespace
