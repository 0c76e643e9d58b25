// The interpreter's stack chunks: 31 to a block, a second block on the 32nd nested entry, and
// chunks that are not the pool's going back to the memory manager.
#include "vm/VM_Stack_Pool.h"

#include "core/Memory_Bucket.h"
#include "core/Memory_Manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(VMStackPool, BlocksHold31ChunksAndTheNextEntryGrowsThePool)
{
    VMStack_ResetPool();
    const int64_t usedBefore = g_StackChunkPool.UsedCount();
    const int64_t freeBefore = g_StackChunkPool.FreeCount();
    std::vector<void*> chunks;
    // Take every free chunk first, so that the next take makes a fresh block.
    for (int64_t i = 0; i < freeBefore; ++i)
        chunks.push_back(VMStack_TakeChunk());
    chunks.push_back(VMStack_TakeChunk());
    EXPECT_EQ(g_StackChunkPool.FreeCount(), 30) << "a fresh block yields exactly 31 chunks";
    for (int i = 0; i < 30; ++i)
        chunks.push_back(VMStack_TakeChunk());
    EXPECT_EQ(g_StackChunkPool.FreeCount(), 0);
    chunks.push_back(VMStack_TakeChunk());
    EXPECT_EQ(g_StackChunkPool.FreeCount(), 30) << "the 32nd nested entry grows a second block";
    for (void* chunk : chunks) {
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(chunk) % VM_STACK_CHUNK_SIZE, 0u);
    }
    for (void* chunk : chunks)
        VMStack_ReturnChunk(chunk);
    EXPECT_EQ(g_StackChunkPool.UsedCount(), usedBefore);
}

TEST(VMStackPool, AChunkReplacedByAHeapBlockGoesBackToTheMemoryManager)
{
    void* grown = MM_ALLOC(2 * VM_STACK_CHUNK_SIZE, false);
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(g_StackChunkPool.FreeCell(grown));
    const int64_t freeBefore = g_StackChunkPool.FreeCount();
    VMStack_ReturnChunk(grown); // freed by the memory manager; the sanitizer sees no leak or double free
    EXPECT_EQ(g_StackChunkPool.FreeCount(), freeBefore);
}
