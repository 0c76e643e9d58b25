/*
 * Tests the process-wide memory manager through its macros, its static functions and global new
 * and delete. Small sizes and 16384 go to pool cells and other sizes to heap blocks with a header,
 * unless RUNNER_MM_LARGE_ONLY makes each block a heap block. The manager's state outlives a single
 * test, so statistics are read first and compared as differences. Pool pages count as heap blocks
 * too, which is why some tests warm up the pools before they take the starting count. Failure
 * paths are checked through null results, a recorded handler text, captured standard error and
 * child processes that must die.
 */
#include "core/Memory_Bucket.h"
#include "core/Memory_Manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Made while the program's static objects are constructed, before the pools are allowed.
void* const g_pBeforeEntry = MemoryManager::Alloc(8, __FILE__, __LINE__, false);

// Reads a header word that lies the given number of bytes before the block. Use it only on heap
// blocks, since a pool cell has other cells or page data there. The copy avoids any demand on
// alignment.
uint32_t WordBefore(const void* p, size_t back)
{
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(p) - back, sizeof(word));
    return word;
}

bool AllZero(const void* p, size_t size)
{
    const uint8_t* pBytes = static_cast<const uint8_t*>(p);
    return std::all_of(pBytes, pBytes + size, [](uint8_t b) { return b == 0; });
}

class MemoryManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { MemoryManager::Init(); }
    // The handler is global, so it is removed here to keep one test's recorder from catching the
    // failures of the next.
    void TearDown() override { MemoryManager::SetOutOfMemoryHandler(nullptr); }
};

// The handler is a plain function without user data, so the texts land in a global that a test
// must clear before use.
std::vector<std::string> g_OutOfMemoryTexts;
void RecordOutOfMemory(const char* pText)
{
    g_OutOfMemoryTexts.emplace_back(pText);
}
} // namespace

TEST_F(MemoryManagerTest, BlocksMadeBeforeThePoolsAreAllowedAreHeapBlocksAndFreeLater)
{
    ASSERT_NE(g_pBeforeEntry, nullptr);
    EXPECT_TRUE(MemoryManager::IsAllocated(g_pBeforeEntry));
    // Taken before the count is read: if this is the first small request, it may create a pool
    // page, which would itself count as a heap block.
    void* pAfter = MM_ALLOC(8, false);
    const int64_t count = MemoryManager::HeapBlockCount();
    MemoryManager::Free(g_pBeforeEntry);
    // Eight bytes would be a pool cell today, yet the count drops by one, so Free goes by where
    // the block came from and not by its size.
    EXPECT_EQ(MemoryManager::HeapBlockCount(), count - 1);
    MemoryManager::Free(pAfter);
}

TEST_F(MemoryManagerTest, LargeBlockCarriesItsHeaderAndCountsInTheStatistics)
{
    const int64_t count = MemoryManager::HeapBlockCount();
    const int64_t bytes = MemoryManager::HeapBytes();
    void* p = MM_ALLOC(513, false);
    ASSERT_NE(p, nullptr);
    // The two marker words sit 24 and 20 bytes before the address the caller gets.
    EXPECT_EQ(WordBefore(p, 24), 0xdeadc0deu);
    EXPECT_EQ(WordBefore(p, 20), 0xbaadb00bu);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    EXPECT_EQ(MemoryManager::HeapBlockCount(), count + 1);
    // The statistics add the 513 bytes asked for, without the header.
    EXPECT_EQ(MemoryManager::HeapBytes(), bytes + 513);
    MemoryManager::Free(p);
    EXPECT_EQ(MemoryManager::HeapBlockCount(), count);
    EXPECT_EQ(MemoryManager::HeapBytes(), bytes);
}

TEST_F(MemoryManagerTest, SizesAreRoutedByTheBuild)
{
    void* pSmall = MM_ALLOC(8, false);
    void* pSmall2 = MM_ALLOC(8, false);
    void* pPage = MM_ALLOC(16384, false);
    void* pLarge = MM_ALLOC(16385, false);
    EXPECT_NE(pSmall, pSmall2);
    EXPECT_TRUE(MemoryManager::IsAllocated(pLarge));
#ifdef RUNNER_MM_LARGE_ONLY
    // Every block stands alone for the address sanitizer.
    EXPECT_TRUE(MemoryManager::IsAllocated(pSmall));
    EXPECT_TRUE(MemoryManager::IsAllocated(pPage));
#else
    // IsAllocated answers for heap blocks only, so a live pool cell gives false.
    EXPECT_FALSE(MemoryManager::IsAllocated(pSmall));
    EXPECT_FALSE(MemoryManager::IsAllocated(pSmall2));
    EXPECT_FALSE(MemoryManager::IsAllocated(pPage));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pPage) % 16384, 0u);
#endif
    for (void* p : {pSmall, pSmall2, pPage, pLarge})
        MemoryManager::Free(p);
}

// A block's room: a cell's whole size, a heap block's size as asked, as the block grows; nothing
// for a pointer the manager did not hand out.
TEST_F(MemoryManagerTest, BlockSizeIsTheRoomABlockMayUse)
{
    void* pSmall = MM_ALLOC(20, false);
    void* pLarge = MM_ALLOC(5000, false);
#ifdef RUNNER_MM_LARGE_ONLY
    EXPECT_EQ(MemoryManager::BlockSize(pSmall), 20u);
#else
    // A request for 20 bytes gets a 32-byte cell, and all of it may be used.
    EXPECT_EQ(MemoryManager::BlockSize(pSmall), 32u);
#endif
    EXPECT_EQ(MemoryManager::BlockSize(pLarge), 5000u);
    pLarge = MM_RESIZE(pLarge, 9000);
    EXPECT_EQ(MemoryManager::BlockSize(pLarge), 9000u);
    // Comes from the C library, so the manager knows no size for it and answers 0, the same as for
    // null.
    void* pForeign = std::malloc(64);
    EXPECT_EQ(MemoryManager::BlockSize(pForeign), 0u);
    EXPECT_EQ(MemoryManager::BlockSize(nullptr), 0u);
    std::free(pForeign);
    for (void* p : {pSmall, pLarge})
        MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, ZeroSizeAndNullAreNothing)
{
    const int64_t count = MemoryManager::HeapBlockCount();
    EXPECT_EQ(MM_ALLOC(0, true), nullptr);
    MemoryManager::Free(nullptr);
    EXPECT_EQ(MM_ALLOC_ALIGNED(0, 64, true), nullptr);
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
    // None of the calls above may leave a heap block behind, the aligned request of size 0
    // included.
    EXPECT_EQ(MemoryManager::HeapBlockCount(), count);
}

TEST_F(MemoryManagerTest, ClearedBlocksAreZeroEvenWhenReused)
{
    // Covers both routes: 8, 100, 512 and 16384 are pool sizes, while 513 and 100000 go to the
    // heap.
    for (size_t size : {size_t{8}, size_t{100}, size_t{512}, size_t{513}, size_t{16384}, size_t{100000}})
    {
        SCOPED_TRACE(size);
        void* pDirty = MM_ALLOC(size, false);
        // Leaves a pattern in the block before it is freed, so that memory handed out again
        // without clearing would show 0xcd.
        std::memset(pDirty, 0xcd, size);
        MemoryManager::Free(pDirty);
        void* p = MM_ALLOC(size, true);
        EXPECT_TRUE(AllZero(p, size));
        MemoryManager::Free(p);
    }
}

TEST_F(MemoryManagerTest, ReallocKeepsContentsAndZeroesGrowth)
{
    // With a null pointer the call acts as a zero-filled allocation.
    uint8_t* p = static_cast<uint8_t*>(MM_REALLOC(nullptr, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 16));
    std::memset(p, 0x5a, 16);
    // Growing from 16 to 40 bytes changes the cell class from 16 to 64. The 16 old bytes must be
    // copied and the 24 new ones cleared.
    p = static_cast<uint8_t*>(MM_REALLOC(p, 40));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::count(p, p + 16, 0x5a), 16);
    EXPECT_TRUE(AllZero(p + 16, 24));
    // In the pool build this moves from a 64-byte cell to a heap block. The zero check also covers
    // bytes 40 to 63, which belonged to the old cell but were never asked for.
    p = static_cast<uint8_t*>(MM_REALLOC(p, 5000));
    EXPECT_EQ(std::count(p, p + 16, 0x5a), 16);
    EXPECT_TRUE(AllZero(p + 16, 5000 - 16));
    // Size 0 ends the block's life, so p is not freed afterwards.
    EXPECT_EQ(MM_REALLOC(p, 0), nullptr);
}

TEST_F(MemoryManagerTest, ReallocIntoStoresTheBlockAndKeepsItWhenTheRequestFails)
{
    int* pValues = nullptr;
    ASSERT_NE(MM_REALLOC_INTO(&pValues, 4 * sizeof(int)), nullptr);
    ASSERT_NE(pValues, nullptr);
    pValues[3] = 42;
    int* const pBefore = pValues;
    // The request cannot be met. Null is returned, but the caller's pointer keeps the old block,
    // which assigning the result of a plain realloc would have lost.
    EXPECT_EQ(MM_REALLOC_INTO(&pValues, SIZE_MAX - 8), nullptr);
    EXPECT_EQ(pValues, pBefore);
    EXPECT_EQ(pValues[3], 42);
    // Size 0 also returns null but stores null as well. The return value alone therefore does not
    // tell a failure from a release; the stored pointer does.
    EXPECT_EQ(MM_REALLOC_INTO(&pValues, 0), nullptr);
    EXPECT_EQ(pValues, nullptr);
}

TEST_F(MemoryManagerTest, ReallocOfAForeignBlockStopsTheProcess)
{
    void* pForeign = std::malloc(64);
    // The call runs in a child process, so the parent still owns the block and frees it below.
    EXPECT_DEATH(MM_REALLOC(pForeign, 128), "");
    std::free(pForeign);
}

// Free takes foreign blocks that realloc refuses. 24 is a pool size and 1 MiB a heap size, so the
// owner must be found from the address and not from the size.
TEST_F(MemoryManagerTest, FreeHandsForeignBlocksToTheCLibrary)
{
    // The sanitizer build reports a wrong free; the others would crash on one.
    for (size_t size : {size_t{1}, size_t{24}, size_t{4096}, size_t{1} << 20})
        MemoryManager::Free(std::malloc(size));
}

TEST_F(MemoryManagerTest, ForeignPointerAtAPageStartWithNothingBeforeItIsNotOurs)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    uint8_t* pMap = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pMap, MAP_FAILED);
    // With the first page closed to access, reading a header in front of the second page would
    // crash the test.
    ASSERT_EQ(mprotect(pMap, page, PROT_NONE), 0);
    EXPECT_FALSE(MemoryManager::IsAllocated(pMap + page));
    // Eight bytes into the page, a header word 24 bytes back would still lie 16 bytes inside the
    // closed page.
    EXPECT_FALSE(MemoryManager::IsAllocated(pMap + page + 8));
    munmap(pMap, 2 * page);
}

TEST_F(MemoryManagerTest, AlignedBlocksAreAlignedAndFreeTheirHeapBlock)
{
    for (size_t alignment : {size_t{8}, size_t{16}, size_t{64}, size_t{128}, size_t{4096}})
    {
        for (size_t size : {size_t{8}, size_t{100}, size_t{1000}})
        {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << " size " << size);
            // Pool pages are heap blocks that stay once made: the pools this takes get theirs first.
            MemoryManager::Free(MM_REALLOC(MM_ALLOC_ALIGNED(size, alignment, true), size * 2));
            // Read after the warm-up, so a change from here on comes from the blocks themselves
            // and not from new pool pages.
            const int64_t count = MemoryManager::HeapBlockCount();
            uint8_t* p = static_cast<uint8_t*>(MM_ALLOC_ALIGNED(size, alignment, true));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            EXPECT_TRUE(AllZero(p, size));
            std::memset(p, 0x33, size);
            // The aligned address goes straight into realloc, which must find the block behind it
            // and carry over its contents. The new block is not asked to keep the alignment.
            uint8_t* pMoved = static_cast<uint8_t*>(MM_REALLOC(p, size * 2));
            ASSERT_NE(pMoved, nullptr);
            EXPECT_EQ(std::count(pMoved, pMoved + size, 0x33), static_cast<std::ptrdiff_t>(size));
            MemoryManager::Free(pMoved);
            // Back at the starting count, so both the aligned block and the one that replaced it
            // are gone.
            EXPECT_EQ(MemoryManager::HeapBlockCount(), count);
        }
    }
    // 48 is a multiple of 16 but not a power of two, and is refused.
    EXPECT_EQ(MM_ALLOC_ALIGNED(100, 48, false), nullptr);
}

TEST_F(MemoryManagerTest, OutOfMemoryReportsToTheHandlerAndGivesNull)
{
    g_OutOfMemoryTexts.clear();
    // Adding just the 24 bytes that the header markers reach back would wrap this size to 15, so
    // an unchecked sum would pass for a small request. No handler is set yet, so null is the only
    // answer.
    EXPECT_EQ(MM_ALLOC(SIZE_MAX - 8, false), nullptr);
    EXPECT_TRUE(g_OutOfMemoryTexts.empty());

    MemoryManager::SetOutOfMemoryHandler(RecordOutOfMemory);
    testing::internal::CaptureStderr(); // the error console writes to standard error
    EXPECT_EQ(MM_ALLOC(SIZE_MAX - 8, true), nullptr);
    EXPECT_EQ(MM_ALLOC_ALIGNED(SIZE_MAX - 8, 64, true), nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, testing::HasSubstr("Total memory used = "));
    // The text names the size the caller asked for, for the aligned request too, without padding
    // or header.
    const std::string expected =
        "Memory allocation failed: Attempting to allocate " + std::to_string(SIZE_MAX - 8) + " bytes\n";
    // Two entries, one for each failing call made after the handler was set.
    EXPECT_THAT(g_OutOfMemoryTexts, testing::ElementsAre(expected, expected));
}

TEST_F(MemoryManagerTest, GlobalNewGoesThroughTheManagerZeroFilledAndAligned)
{
    // Has no constructor or initialisers, so a plain new leaves its members as the allocation gave
    // them; the zeros checked below come from operator new.
    struct Record
    {
        int count;
        double weight;
        char name[40];
    };
    // An alignment of 128 is above the default for new, so the compiler calls the overloads that
    // take std::align_val_t.
    struct alignas(128) Wide
    {
        char bytes[200];
    };
    // Pool pages are heap blocks that stay once made: the pools this takes get theirs first.
    for (size_t size = 1; size <= 600; size += 8)
        ::operator delete(::operator new(size));
    ::operator delete(::operator new(sizeof(Wide), std::align_val_t{alignof(Wide)}), std::align_val_t{alignof(Wide)});
    const int64_t count = MemoryManager::HeapBlockCount();
    Record* pRecord = new Record;
    EXPECT_EQ(pRecord->count, 0);
    EXPECT_EQ(pRecord->weight, 0.0);
    EXPECT_TRUE(AllZero(pRecord->name, sizeof(pRecord->name)));
    Wide* pWide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pWide) % 128, 0u);
    // The language requires a non-null pointer even for an empty array, although the manager's own
    // allocation gives null for size 0.
    char* pEmpty = new char[0];
    EXPECT_NE(pEmpty, nullptr);
    // Any object of 16 bytes or more may need the fundamental alignment.
    for (size_t size = 16; size <= 600; size += 8)
    {
        void* p = ::operator new(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
        ::operator delete(p);
    }
    delete[] pEmpty;
    delete pWide;
    delete pRecord;
    EXPECT_EQ(MemoryManager::HeapBlockCount(), count);

    // Kept from the compiler, which refuses such a size when it can see it.
    volatile size_t huge = SIZE_MAX - 8;
    // The exception leaves the expression before operator delete is reached.
    EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
}

TEST_F(MemoryManagerTest, DumpTotalPrintsAndCallsBack)
{
    struct Seen
    {
        // The empty key and the -1 below are values that the callback must replace, so the checks
        // fail if it is not called.
        std::string key;
        int64_t value = -1;
    } seen;
    testing::internal::CaptureStderr(); // the error console writes to standard error
    MemoryManager::DumpTotal(
        [](void* pUserData, const char* pKey, int64_t value) {
            // The lambda captures nothing, so it can pass as a plain function pointer; its results
            // travel through the user data pointer.
            Seen* pSeen = static_cast<Seen*>(pUserData);
            pSeen->key = pKey;
            pSeen->value = value;
        },
        &seen);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen.key, "totalUsed");
    EXPECT_GE(seen.value, 0);
    // The pattern must match the whole output, so exactly one line is allowed: the total in
    // decimal, in hexadecimal and in megabytes with two decimals.
    EXPECT_THAT(printed, testing::MatchesRegex("Total memory used = [0-9]+\\(0x[0-9a-f]+\\) bytes [0-9]+\\.[0-9][0-9]MB\n"));
}

TEST_F(MemoryManagerTest, FreePoolBytesCountTheInterpretersChunkPool)
{
    const int64_t before = MemoryManager::FreePoolBytes();
    // May add a whole new block to the pool, so the free bytes can rise here even though a cell is
    // taken. The exact difference of 32768 is therefore measured only around FreeCell, and the
    // starting value serves as a lower bound.
    void* pChunk = g_StackChunkPool.Alloc(false);
    ASSERT_NE(pChunk, nullptr);
    const int64_t taken = MemoryManager::FreePoolBytes();
    ASSERT_TRUE(g_StackChunkPool.FreeCell(pChunk));
    EXPECT_EQ(MemoryManager::FreePoolBytes() - taken, 32768);
    EXPECT_GE(MemoryManager::FreePoolBytes(), before);
}

TEST_F(MemoryManagerTest, ReportCorruptionSetsTheFlag)
{
    MemoryManager::ReportCorruption();
    EXPECT_TRUE(MemoryManager::IsCorrupted());
}

TEST_F(MemoryManagerTest, ThreadsAllocateAndFreeConcurrently)
{
    auto work = [](unsigned seed) {
        std::vector<std::pair<uint8_t*, size_t>> blocks;
        for (int round = 0; round < 2000; ++round)
        {
            // Unsigned overflow wraps by definition, so each seed gives its own repeatable
            // sequence.
            seed = seed * 1103515245u + 12345u;
            // Sizes run from 1 to 700, which mixes pool cells with heap blocks from 513 up. The
            // shift skips the low bits, which repeat quickly in a generator of this kind.
            const size_t size = 1 + (seed >> 8) % 700;
            uint8_t* p = static_cast<uint8_t*>(MM_ALLOC(size, false));
            // The fill byte comes from the size, for example 0x2c for 300, so a block that another
            // one overlaps is likely to fail the count below.
            std::memset(p, static_cast<int>(size & 0xff), size);
            blocks.emplace_back(p, size);
            if (blocks.size() > 50)
            {
                // Copies the pair, so the address and size stay valid when the slot is
                // overwritten.
                auto [pOld, oldSize] = blocks[seed % blocks.size()];
                if (std::count(pOld, pOld + oldSize, static_cast<uint8_t>(oldSize & 0xff)) != static_cast<std::ptrdiff_t>(oldSize))
                    return false;
                MemoryManager::Free(pOld);
                // Fills the gap with the last entry and drops the end, which also works when the
                // chosen entry is the last one.
                blocks[seed % blocks.size()] = blocks.back();
                blocks.pop_back();
            }
        }
        for (auto [p, size] : blocks)
            MemoryManager::Free(p);
        return true;
    };
    // Each thread writes only its own slot, and the slots are read after all threads are joined.
    bool results[4] = {};
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { results[i] = work(i + 1); });
    for (std::thread& thread : threads)
        thread.join();
    for (bool ok : results)
        EXPECT_TRUE(ok);
}

TEST_F(MemoryManagerTest, BlocksFreedOnAnotherThreadCountAsFreeAgain)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(MM_ALLOC(48, false));
    // Read after the allocations, so pages made for them are already included and only the frees
    // can change the figure.
    const int64_t before = MemoryManager::FreePoolBytes();
    std::thread([&blocks] {
        for (void* p : blocks)
            MemoryManager::Free(p);
    }).join();
#ifdef RUNNER_MM_LARGE_ONLY
    // Blocks that stand alone never touch the pools, so freeing them adds nothing to the pool
    // bytes.
    const int64_t freed = 0;
#else
    // Each 48-byte request holds a 64-byte cell, and the whole cell counts: 128000 bytes, wherever
    // the freeing thread left them.
    const int64_t freed = 2000 * 64;
#endif
    EXPECT_EQ(MemoryManager::FreePoolBytes() - before, freed);
}
