/*
 * Exercises the fixed-size cell pools, the registry that finds a page from an address, and a
 * stand-alone pool that owns its blocks. The pool set tests each begin with a fresh set, so the
 * expected counters are exact figures and not differences. Their usual path is to take a cell by
 * size, look up its pool from the bare pointer, and compare the pool's counters with what was
 * taken and given back. The registry tests feed in made-up addresses that serve as plain numbers.
 */
#include "core/Memory_Bucket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace
{
class PoolSet : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may rely on a set that
    // is ready.
    void SetUp() override { ASSERT_TRUE(m_Pools.SetUp()); }
    CMemoryPools m_Pools;
};

// Turns a pointer into a number, so that alignment and the distance between two cells can be
// computed without pointer arithmetic across separate objects.
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}
} // namespace

TEST_F(PoolSet, EachSizeComesFromTheSmallestCellThatHoldsIt)
{
    struct Case
    {
        size_t size;
        int cellSize;
    };
    // The sizes sit on both sides of the class borders: 16 still fits a 16-byte cell, while 17
    // moves up to 32. After 512 the next class is 16384, which takes that one size alone.
    const Case cases[] = {{1, 8},     {8, 8},     {9, 16},    {16, 16},   {17, 32},      {32, 32},
                          {33, 64},   {64, 64},   {65, 128},  {128, 128}, {129, 256},    {256, 256},
                          {257, 512}, {512, 512}, {16384, 16384}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        void* p = m_Pools.Alloc(c.size, false);
        ASSERT_NE(p, nullptr);
        CBucketBase* pOwner = m_Pools.Owner(p);
        ASSERT_NE(pOwner, nullptr);
        EXPECT_EQ(pOwner->CellSize(), c.cellSize);
        // A cell is aligned to its own size, so a request for 17 bytes gives an address divisible
        // by 32.
        EXPECT_EQ(Address(p) % static_cast<uintptr_t>(c.cellSize), 0u);
    }
}

TEST_F(PoolSet, OtherSizesAreNotForThePools)
{
    // Zero, the first size past the small cells, both neighbours of 16384, and 1 MiB.
    for (size_t size : {size_t{0}, size_t{513}, size_t{16383}, size_t{16385}, size_t{1} << 20})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(CMemoryPools::PoolIndex(size), -1);
        EXPECT_EQ(m_Pools.Alloc(size, false), nullptr);
    }
}

TEST(PoolSetNotSetUp, GivesNoCells)
{
    // SetUp is left out on purpose; a set in this state must answer with null.
    CMemoryPools pools;
    EXPECT_EQ(pools.Alloc(8, false), nullptr);
}

TEST_F(PoolSet, CellsOfANewPageComeLastFirstAndFreedCellsReturnFirst)
{
    void* pFirst = m_Pools.Alloc(8, false);
    void* pSecond = m_Pools.Alloc(8, false);
    // The first cell lies 8 bytes above the second, so a new page is handed out from its high end
    // down. In the opposite order the unsigned difference would wrap to a huge number and fail.
    EXPECT_EQ(Address(pFirst) - Address(pSecond), 8u);

    CBucketBase& pool = *m_Pools.Owner(pFirst);
    EXPECT_EQ(pool.UsedCount(), 2);
    EXPECT_EQ(pool.FreeCount(), static_cast<int64_t>(CBucket<8, 131072, 1>::kCellsPerPage) - 2);

    EXPECT_TRUE(m_Pools.Free(pFirst));
    EXPECT_EQ(pool.UsedCount(), 1);
    // The free list is last in, first out: the cell just freed is the next one given.
    EXPECT_EQ(m_Pools.Alloc(8, false), pFirst);
}

TEST_F(PoolSet, ClearedCellIsZeroForTheWholeCell)
{
    // Both 100 and 70 fall in the 128-byte class, so the second request gets the same cell back.
    // Filling all 128 bytes dirties the part beyond either request.
    unsigned char* p = static_cast<unsigned char*>(m_Pools.Alloc(100, false));
    std::fill(p, p + 128, 0xab);
    m_Pools.Free(p);
    unsigned char* pAgain = static_cast<unsigned char*>(m_Pools.Alloc(70, true));
    ASSERT_EQ(pAgain, p);
    EXPECT_EQ(std::count(pAgain, pAgain + 128, 0), 128);
}

TEST_F(PoolSet, GrowsByPagesAndKnowsEveryCell)
{
    using Pool512 = CBucket<512, 2097152, 1>;
    std::vector<void*> cells;
    // One cell more than a page holds forces a second page; 300 bytes are served from the 512-byte
    // pool.
    for (size_t i = 0; i < Pool512::kCellsPerPage + 1; ++i)
        cells.push_back(m_Pools.Alloc(300, false));
    // The set drops duplicates, so equal sizes mean that no cell was handed out twice.
    EXPECT_EQ(std::set<void*>(cells.begin(), cells.end()).size(), cells.size());
    EXPECT_EQ(std::count(cells.begin(), cells.end(), nullptr), 0);

    CBucketBase& pool = *m_Pools.Owner(cells.front());
    for (void* p : cells)
        ASSERT_EQ(m_Pools.Owner(p), &pool);
    // The second page holds one cell in use; the rest of it is free.
    EXPECT_EQ(pool.FreeCount(), static_cast<int64_t>(Pool512::kCellsPerPage) - 1);
    // The total for the whole set equals this one pool's share because the test has used no other
    // pool.
    EXPECT_EQ(m_Pools.FreeBytes(), pool.FreeCount() * 512);

    for (void* p : cells)
        m_Pools.Free(p);
    EXPECT_EQ(pool.UsedCount(), 0);
    // Emptied pages are kept: both still count as free once the last cell is back.
    EXPECT_EQ(m_Pools.FreeBytes(), static_cast<int64_t>(2 * Pool512::kCellsPerPage * 512));
}

TEST_F(PoolSet, PointersOutsideEveryPageHaveNoOwner)
{
    int local = 0;
    std::vector<char> heap(64);
    EXPECT_EQ(m_Pools.Owner(&local), nullptr);
    EXPECT_EQ(m_Pools.Owner(heap.data()), nullptr);
    EXPECT_FALSE(m_Pools.Free(heap.data()));
}

TEST_F(PoolSet, CheckFreeListStopsOnAStrayCell)
{
    void* p = m_Pools.Alloc(16, false);
    CBucketBase& pool = *m_Pools.Owner(p);
    pool.CheckFreeList();
    // Static, because the pool's free list still links to this cell when the fixture is destroyed
    // after the test body.
    alignas(16) static char stray[16];
    pool.FreeCell(stray);
    // The death check runs in a child process, so the stop does not end the test program.
    EXPECT_DEATH(pool.CheckFreeList(), "");
}

TEST(PageRegistry, FindsPagesByInclusiveRangesWhateverTheInsertOrder)
{
    CPageRegistry registry;
    ASSERT_TRUE(registry.Create());
    // The smallest pool page; pages 8 bytes apart, so that granules hold the end of one page and
    // the start of the next, and one page across the boundary of two tables. Out of order.
    constexpr uintptr_t kBlock = 131072 + 16 + 8;
    std::vector<uintptr_t> starts;
    // 17 and 40 share no factor, so i * 17 % 40 visits each slot once, in the order 0, 17, 34, 11
    // and so on. The step of 131104 bytes is a multiple of 16, which keeps the starts aligned as
    // Insert requires.
    for (uintptr_t i = 0; i < 40; ++i)
        starts.push_back(0x10000000 + ((i * 17) % 40) * (kBlock + 8));
    // Only 0x8000 bytes of this page lie below the boundary; the other 98328 lie above it.
    starts.push_back((uintptr_t{1} << CPageRegistry::kRegionBits) - 0x8000);
    for (size_t i = 0; i < starts.size(); ++i)
        ASSERT_TRUE(registry.Insert(starts[i], starts[i] + kBlock - 1, static_cast<unsigned>(i % 8)));
    EXPECT_EQ(registry.Count(), starts.size());

    for (size_t i = 0; i < starts.size(); ++i)
    {
        const uintptr_t start = starts[i];
        SCOPED_TRACE(start);
        // 99 is outside the inserted tags 0 to 7, so a lookup that failed to write the tag would
        // show.
        unsigned tag = 99;
        // The start address itself does not count as inside the page; the first match is one byte
        // later, and the last is the inclusive end.
        EXPECT_EQ(registry.FindPage(reinterpret_cast<void*>(start)), 0u);
        EXPECT_EQ(registry.FindPage(reinterpret_cast<void*>(start + 1), &tag), start);
        EXPECT_EQ(tag, i % 8);
        EXPECT_EQ(registry.FindPage(reinterpret_cast<void*>(start + kBlock / 2)), start);
        EXPECT_EQ(registry.FindPage(reinterpret_cast<void*>(start + kBlock - 1)), start);
        EXPECT_EQ(registry.FindPage(reinterpret_cast<void*>(start + kBlock)), 0u);
    }
    EXPECT_EQ(registry.FindPage(reinterpret_cast<void*>(0x10)), 0u);
    EXPECT_EQ(registry.FindPage(reinterpret_cast<void*>(0x200000)), 0u);
    EXPECT_EQ(registry.FindPage(reinterpret_cast<void*>(uintptr_t{1} << 50)), 0u);
}

TEST(PageRegistry, RefusesRangesItCannotHold)
{
    CPageRegistry registry;
    EXPECT_EQ(registry.FindPage(&registry), 0u);
    EXPECT_FALSE(registry.Insert(0x100000, 0x140000));  // not created
    ASSERT_TRUE(registry.Create());
    EXPECT_FALSE(registry.Insert(0x100008, 0x140000));                     // start not 16-aligned
    EXPECT_FALSE(registry.Insert(0x100000, 0x100000 + 0x1000));            // shorter than a granule
    EXPECT_FALSE(registry.Insert(0x100000, 0x140000, 16));                 // tag too wide
    EXPECT_FALSE(registry.Insert(uintptr_t{1} << 48, (uintptr_t{1} << 48) + 0x40000));
    // A refused range leaves nothing behind, neither in the count nor for an address inside it.
    EXPECT_EQ(registry.Count(), 0u);
    EXPECT_EQ(registry.FindPage(reinterpret_cast<void*>(0x100010)), 0u);
}

TEST(OwnPagePool, TakesCellsFromItsBlocksAndRefusesOthers)
{
    using ChunkPool = CBucket<32768, 1048576, 0>;
    ChunkPool pool;
    pool.Init();
    std::vector<void*> cells;
    // Uses up exactly one block. 1048576 / 32768 would be 32, but a block yields 31 cells, and a
    // free count of 0 shows that no second block was made.
    for (size_t i = 0; i < ChunkPool::kCellsPerPage; ++i)
        cells.push_back(pool.Alloc(false));
    EXPECT_EQ(ChunkPool::kCellsPerPage, 31u);
    EXPECT_EQ(pool.FreeCount(), 0);
    for (void* p : cells)
        EXPECT_EQ(Address(p) % 32768, 0u);

    alignas(16) static char stray[64];
    // Unlike the 16-byte pool above, this one checks that the cell lies in its blocks and refuses
    // a stray.
    EXPECT_FALSE(pool.FreeCell(stray));
    EXPECT_TRUE(pool.FreeCell(cells[3]));
    EXPECT_EQ(pool.UsedCount(), 30);
    EXPECT_EQ(pool.Alloc(false), cells[3]);
    // All 31 cells are in use again, so a stray that had been linked in would be what this walk
    // finds.
    pool.CheckFreeList();
}
