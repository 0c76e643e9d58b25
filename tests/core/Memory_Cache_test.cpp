#include "core/Memory_Cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
using Pool64 = CBucket<64, 524288, 1>;
constexpr int64_t kPage64Bytes = static_cast<int64_t>(Pool64::kCellsPerPage) * 64;

// A cache that closes when its thread ends, as the memory manager's are, for the test's own set.
constinit thread_local CCellCache t_TestCells{true};

class CellCaches : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Pools.SetUp()); }

    CBucketBase& PoolOf(void* p) { return *m_Pools.Owner(p); }

    CMemoryPools m_Pools;
};
} // namespace

TEST_F(CellCaches, CellsFreedOnAnotherThreadAreReusedThereAndReturnWhenItsCacheCloses)
{
    CCellCache mine;
    std::vector<void*> cells;
    for (int i = 0; i < 1000; ++i)
        cells.push_back(mine.Alloc(m_Pools, 50, false));
    ASSERT_EQ(std::count(cells.begin(), cells.end(), nullptr), 0);
    CBucketBase& pool = PoolOf(cells.front());
    // Cells a cache holds are free; the one page less the cells in use.
    EXPECT_EQ(m_Pools.FreeBytes(), kPage64Bytes - 1000 * 64);

    // The other thread frees everything while this one watches the statistics.
    std::atomic<bool> done{false};
    std::thread other([&] {
        CCellCache theirs;
        for (void* p : cells)
            EXPECT_TRUE(theirs.Free(m_Pools, p));
        // Reused where they were freed: the last one freed comes back first.
        void* pAgain = theirs.Alloc(m_Pools, 64, true);
        EXPECT_EQ(pAgain, cells.back());
        EXPECT_EQ(*static_cast<uint64_t*>(pAgain), 0u);
        theirs.Free(m_Pools, pAgain);
        EXPECT_GT(theirs.HeldBytes(), 0);
        theirs.Close();
        EXPECT_EQ(theirs.HeldBytes(), 0);
        done = true;
    });
    while (!done)
    {
        const int64_t bytes = m_Pools.FreeBytes();
        EXPECT_GE(bytes, kPage64Bytes - 1000 * 64);
        EXPECT_LE(bytes, kPage64Bytes);
    }
    other.join();
    EXPECT_EQ(m_Pools.FreeBytes(), kPage64Bytes);
    // What this thread's cache still holds was never handed out.
    EXPECT_EQ(pool.UsedCount() * 64, mine.HeldBytes());
    mine.Close();
    EXPECT_EQ(pool.UsedCount(), 0);
    EXPECT_EQ(pool.FreeCount(), static_cast<int64_t>(Pool64::kCellsPerPage));
}

TEST_F(CellCaches, AThreadsCacheGoesBackWhenTheThreadEnds)
{
    std::thread worker([this] {
        std::vector<void*> cells;
        for (int i = 0; i < 300; ++i)
            cells.push_back(t_TestCells.Alloc(m_Pools, 32, false));
        for (void* p : cells)
            t_TestCells.Free(m_Pools, p);
        EXPECT_GT(t_TestCells.HeldBytes(), 0);
    });
    worker.join();
    CBucketBase& pool = *m_Pools.Owner(m_Pools.Alloc(32, false));
    EXPECT_EQ(pool.UsedCount(), 1);
    EXPECT_EQ(m_Pools.FreeBytes(), pool.FreeCount() * 32);
}

TEST_F(CellCaches, AClosedCacheGoesStraightToThePools)
{
    CCellCache cache;
    cache.Close();
    void* p = cache.Alloc(m_Pools, 16, false);
    ASSERT_NE(p, nullptr);
    CBucketBase& pool = PoolOf(p);
    EXPECT_EQ(pool.UsedCount(), 1);
    EXPECT_TRUE(cache.Free(m_Pools, p));
    EXPECT_EQ(pool.UsedCount(), 0);
    EXPECT_EQ(cache.HeldBytes(), 0);
}

TEST_F(CellCaches, ClearedCellsAreWholeAndOtherPointersAreNotTaken)
{
    CCellCache cache;
    unsigned char* p = static_cast<unsigned char*>(cache.Alloc(m_Pools, 200, false));
    std::fill(p, p + 256, 0xab);
    cache.Free(m_Pools, p);
    unsigned char* pAgain = static_cast<unsigned char*>(cache.Alloc(m_Pools, 129, true));
    ASSERT_EQ(pAgain, p);
    EXPECT_EQ(std::count(pAgain, pAgain + 256, 0), 256);
    cache.Free(m_Pools, pAgain);

    int local = 0;
    std::vector<char> heap(64);
    CMemoryPools other;
    ASSERT_TRUE(other.SetUp());
    void* pOtherCell = other.Alloc(64, false);
    EXPECT_FALSE(cache.Free(m_Pools, &local));
    EXPECT_FALSE(cache.Free(m_Pools, heap.data()));
    EXPECT_FALSE(cache.Free(m_Pools, pOtherCell));
    EXPECT_EQ(cache.Alloc(m_Pools, 513, false), nullptr);
    // A cell of another set is given straight back to that set.
    EXPECT_TRUE(cache.Free(other, pOtherCell));
    EXPECT_EQ(other.Owner(pOtherCell)->UsedCount(), 0);
    cache.Close();
}

TEST_F(CellCaches, CellsGivenBackInBatchesAreAllHandedOutAgainBeforeANewPage)
{
    constexpr size_t kCells = Pool64::kCellsPerPage;
    // Refills of 64 cells that use up the page and no more.
    constexpr size_t kUsed = kCells / 64 * 64;
    CCellCache first;
    std::vector<void*> cells;
    for (size_t i = 0; i < kUsed; ++i)
        cells.push_back(first.Alloc(m_Pools, 64, false));
    CBucketBase& pool = PoolOf(cells.front());
    // Freed in a different order from the one they were made in, so the batches are mixed.
    std::reverse(cells.begin() + static_cast<std::ptrdiff_t>(kUsed / 3), cells.end());
    for (void* p : cells)
        first.Free(m_Pools, p);
    first.Close();
    pool.CheckFreeList(); // stops the process when a free cell is not the pool's
    EXPECT_EQ(pool.FreeCount(), static_cast<int64_t>(kCells));
    EXPECT_EQ(m_Pools.FreeBytes(), kPage64Bytes);

    // A cache refilling in whole batches and the pool itself take every cell again.
    CCellCache second;
    std::vector<void*> again;
    for (size_t i = 0; i < 4096; ++i)
        again.push_back(second.Alloc(m_Pools, 64, false));
    EXPECT_EQ(second.HeldBytes(), 0);
    while (again.size() < kCells)
        again.push_back(m_Pools.Alloc(64, false));
    EXPECT_EQ(pool.FreeCount(), 0);
    std::sort(cells.begin(), cells.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(std::unique(again.begin(), again.end()), again.end());
    EXPECT_TRUE(std::includes(again.begin(), again.end(), cells.begin(), cells.end()));
    second.Close();
}
