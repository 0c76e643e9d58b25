#include "core/Memory_Block.h"
#include "core/Memory_Bucket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
class Blocks : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Pools.SetUp()); }

    // The cell size of p's pool, or 0 for a heap block.
    int CellOf(const void* p) { return static_cast<int>(m_Pools.CellSizeOf(p)); }

    CMemoryPools m_Pools;
};
} // namespace

TEST_F(Blocks, SizesOutsideThePoolsBecomeHeapBlocks)
{
    void* pCell = Block_Alloc(m_Pools, 512, false);
    void* pHeap = Block_Alloc(m_Pools, 513, false);
    void* pPage = Block_Alloc(m_Pools, 16384, false);
    void* pLarge = Block_Alloc(m_Pools, 16385, false);
    EXPECT_EQ(CellOf(pCell), 512);
    EXPECT_EQ(CellOf(pPage), 16384);
    EXPECT_FALSE(Block_IsHeap(m_Pools, pCell));
    EXPECT_FALSE(Block_IsHeap(m_Pools, pPage));
    EXPECT_TRUE(Block_IsHeap(m_Pools, pHeap));
    EXPECT_TRUE(Block_IsHeap(m_Pools, pLarge));
    for (void* p : {pCell, pHeap, pPage, pLarge})
        EXPECT_TRUE(Block_Free(m_Pools, p));
}

TEST_F(Blocks, AnUnsetPoolSetServesEverythingFromTheHeap)
{
    CMemoryPools unset;
    void* p = Block_Alloc(unset, 8, true);
    EXPECT_TRUE(Block_IsHeap(unset, p));
    // Still freed correctly once the set is in use.
    ASSERT_TRUE(unset.SetUp());
    EXPECT_TRUE(Block_Free(unset, p));
}

TEST_F(Blocks, ReallocMovesAcrossPoolsKeepingContentsAndZeroingGrowth)
{
    struct Step
    {
        size_t size;
        int cell;  // 0: heap block
    };
    const Step steps[] = {{16, 16},   {40, 64},      {100, 128},   {300, 512}, {16384, 16384},
                          {20000, 0}, {513, 0},      {200, 256},   {12, 16},   {3, 8}};
    size_t oldSize = 16;
    unsigned char* p = static_cast<unsigned char*>(Block_Alloc(m_Pools, oldSize, true));
    for (size_t i = 0; i < oldSize; ++i)
        p[i] = static_cast<unsigned char>(i + 1);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.size);
        bool foreign = true;
        unsigned char* pNew = static_cast<unsigned char*>(Block_Realloc(m_Pools, p, step.size, &foreign));
        ASSERT_FALSE(foreign);
        ASSERT_NE(pNew, nullptr);
        EXPECT_EQ(CellOf(pNew), step.cell);
        const size_t kept = std::min(oldSize, step.size);
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(pNew[i], static_cast<unsigned char>(i + 1)) << "byte " << i;
        for (size_t i = kept; i < step.size; ++i)
            ASSERT_EQ(pNew[i], 0) << "byte " << i;
        // Refill the whole block so that the next step has a known pattern to keep.
        for (size_t i = 0; i < step.size; ++i)
            pNew[i] = static_cast<unsigned char>(i + 1);
        p = pNew;
        oldSize = step.size;
    }
    Block_Free(m_Pools, p);
}

TEST_F(Blocks, ReallocToTheSameSizeKeepsTheBlockAndToZeroFreesIt)
{
    void* pCell = Block_Alloc(m_Pools, 10, false);
    CBucketBase& pool = *m_Pools.Owner(pCell);
    bool foreign = true;
    EXPECT_EQ(Block_Realloc(m_Pools, pCell, 16, &foreign), pCell);
    EXPECT_EQ(Block_Realloc(m_Pools, pCell, 0, &foreign), nullptr);
    EXPECT_FALSE(foreign);
    EXPECT_EQ(pool.UsedCount(), 0);

    void* pHeap = Block_Alloc(m_Pools, 1000, false);
    EXPECT_EQ(Block_Realloc(m_Pools, pHeap, 1000, &foreign), pHeap);
    Block_Free(m_Pools, pHeap);
}

TEST_F(Blocks, ForeignPointersAreNotBlocks)
{
    // Straight from the C library: not through the replaced operator new.
    void* pForeign = std::malloc(100);
    bool foreign = false;
    EXPECT_EQ(Block_Realloc(m_Pools, pForeign, 200, &foreign), nullptr);
    EXPECT_TRUE(foreign);
    EXPECT_FALSE(Block_Free(m_Pools, pForeign));
    size_t size = 0;
    EXPECT_FALSE(Block_Size(m_Pools, pForeign, &size));
    std::free(pForeign);
}
