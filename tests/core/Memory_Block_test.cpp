#include "core/Memory_Block.h"
#include "core/Memory_Bucket.h"
#include "core/Memory_Heap.h"
#include "core/Memory_Spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mman.h>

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

namespace
{
// The largest blocks in spans of their own, whatever the build allows elsewhere; no span is kept
// from one test to the next.
class LargeBlocks : public Blocks
{
protected:
    void SetUp() override
    {
        Blocks::SetUp();
        m_WasMapping = HeapBlock_MapLargeBlocks(true);
        Span_DropKept();
    }
    void TearDown() override
    {
        Span_DropKept();
        HeapBlock_MapLargeBlocks(m_WasMapping);
    }

    bool m_WasMapping = false;
};

void Fill(unsigned char* p, size_t size)
{
    for (size_t i = 0; i < size; i += 4093)
        p[i] = static_cast<unsigned char>(i / 4093 + 1);
}

// Every 4093rd byte as Fill wrote it below kept, and zero from there to size.
::testing::AssertionResult Holds(const unsigned char* p, size_t kept, size_t size)
{
    for (size_t i = 0; i < size; i += 4093)
    {
        const unsigned char expected = i < kept ? static_cast<unsigned char>(i / 4093 + 1) : 0;
        if (p[i] != expected)
            return ::testing::AssertionFailure() << "byte " << i << " is " << int(p[i]) << ", not " << int(expected);
    }
    for (size_t i = kept; i < size; i += 509)
        if (p[i] != 0)
            return ::testing::AssertionFailure() << "growth byte " << i << " is not zero";
    return ::testing::AssertionSuccess();
}
} // namespace

// A large block grows where it lies while its span has room, is moved by the system past it,
// and shrinks in place unless it keeps only a small part of its span; through every step it
// keeps what it held, and growth reads as zero, also where the span held older bytes.
TEST_F(LargeBlocks, ReallocKeepsContentsAndZeroesGrowthInPlaceAndWhenMoved)
{
    enum Where
    {
        MOVES,
        STAYS,
        EITHER, // the system extends the span where it lies when it can
    };
    struct Step
    {
        size_t size;
        Where where;
    };
    const Step steps[] = {{kMappedBlockBytes + 100, STAYS}, {kMappedBlockBytes + 3000, STAYS},
                          {3 * kMappedBlockBytes, EITHER},  {2 * kMappedBlockBytes, STAYS},
                          {3 * kMappedBlockBytes, STAYS},   {kMappedBlockBytes / 2, MOVES},
                          {20000, MOVES}};
    size_t oldSize = kMappedBlockBytes;
    auto* p = static_cast<unsigned char*>(Block_Alloc(m_Pools, oldSize, true));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Holds(p, 0, oldSize));
    Fill(p, oldSize);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.size);
        bool foreign = true;
        auto* pNew = static_cast<unsigned char*>(Block_Realloc(m_Pools, p, step.size, &foreign));
        ASSERT_NE(pNew, nullptr);
        if (step.where != EITHER)
        {
            EXPECT_EQ(pNew == p, step.where == STAYS);
        }
        EXPECT_TRUE(Holds(pNew, std::min(oldSize, step.size), step.size));
        size_t size = 0;
        ASSERT_TRUE(Block_Size(m_Pools, pNew, &size));
        EXPECT_EQ(size, step.size);
        Fill(pNew, step.size);
        p = pNew;
        oldSize = step.size;
    }
    EXPECT_TRUE(Block_Free(m_Pools, p));
}

// A freed large block's pages stay with the process: the next request of about its size, or a
// growing block of any smaller size, lands on them instead of on fresh pages. A fresh request
// of a small part of a kept span does not take it.
TEST_F(LargeBlocks, FreedSpansServeTheNextLargeRequests)
{
    const size_t big = 16 * kMappedBlockBytes;
    void* pBig = Block_Alloc(m_Pools, big, false);
    ASSERT_NE(pBig, nullptr);
    EXPECT_TRUE(Block_Free(m_Pools, pBig));
    EXPECT_GT(Span_KeptBytes(), big);

    void* pSmall = Block_Alloc(m_Pools, kMappedBlockBytes, true);
    EXPECT_NE(pSmall, pBig) << "a fresh request takes no span of more than twice its size";
    EXPECT_TRUE(Holds(static_cast<unsigned char*>(pSmall), 0, kMappedBlockBytes));
    auto* pAgain = static_cast<unsigned char*>(Block_Alloc(m_Pools, big - 1000, true));
    EXPECT_EQ(pAgain, pBig);
    EXPECT_TRUE(Holds(pAgain, 0, big - 1000)) << "a kept span is cleared when asked";
    EXPECT_TRUE(Block_Free(m_Pools, pAgain));

    // A block growing past its span moves onto the kept one, whose pages are there already.
    Fill(static_cast<unsigned char*>(pSmall), kMappedBlockBytes);
    bool foreign = true;
    void* pGrown = Block_Realloc(m_Pools, pSmall, 2 * kMappedBlockBytes, &foreign);
    EXPECT_EQ(pGrown, pBig);
    EXPECT_TRUE(Holds(static_cast<unsigned char*>(pGrown), kMappedBlockBytes, 2 * kMappedBlockBytes));
    EXPECT_TRUE(Block_Free(m_Pools, pGrown));
}

// A block growing onto a new span (none kept) finds the span's pages there already: the copy of
// the old block and the growth after it do not fault them in one at a time.
TEST_F(LargeBlocks, AGrowingBlockTakesANewSpanWithItsPages)
{
    const size_t oldSize = kMappedBlockBytes / 2, newSize = 2 * kMappedBlockBytes;
    auto* p = static_cast<unsigned char*>(Block_Alloc(m_Pools, oldSize, false));
    ASSERT_NE(p, nullptr);
    Fill(p, oldSize);
    bool foreign = true;
    // Growth left for the caller to write, as an array's is: nothing but the copy touches the span.
    auto* pGrown = static_cast<unsigned char*>(Block_Realloc(m_Pools, p, newSize, &foreign, false));
    ASSERT_NE(pGrown, nullptr);
    const uintptr_t page = 4096;
    const uintptr_t first = reinterpret_cast<uintptr_t>(pGrown) & ~(page - 1);
    const size_t pages = (reinterpret_cast<uintptr_t>(pGrown) + newSize - first + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), pages * page, resident.data()), 0);
    EXPECT_EQ(std::count(resident.begin(), resident.end(), 0), 0) << "pages left to fault in";
    EXPECT_TRUE(Holds(pGrown, oldSize, newSize));
    EXPECT_TRUE(Block_Free(m_Pools, pGrown));
}

// What is kept stays within the budget and the count, the oldest spans going first; a span
// beyond the budget is not kept at all.
TEST_F(LargeBlocks, KeptSpansStayWithinTheirBudget)
{
    const size_t quarter = kSpanKeptBudget / 4;
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i)
        blocks.push_back(Block_Alloc(m_Pools, quarter, false));
    for (void* p : blocks)
    {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Block_Free(m_Pools, p));
        EXPECT_LE(Span_KeptBytes(), kSpanKeptBudget);
    }
    void* pAgain = Block_Alloc(m_Pools, quarter, false);
    EXPECT_TRUE(pAgain == blocks[3] || pAgain == blocks[4] || pAgain == blocks[5]) << "the newest spans stay";
    EXPECT_TRUE(Block_Free(m_Pools, pAgain));
    Span_DropKept();
    for (int i = 0; i < kSpanKeptCount + 2; ++i)
        EXPECT_TRUE(Block_Free(m_Pools, Block_Alloc(m_Pools, kMappedBlockBytes + size_t(i) * 4096, false)));
    EXPECT_LE(Span_KeptBytes(), size_t(kSpanKeptCount) * (kMappedBlockBytes + 16 * 4096));
    void* pHuge = Block_Alloc(m_Pools, kSpanKeptBudget + 1, false);
    ASSERT_NE(pHuge, nullptr);
    const size_t before = Span_KeptBytes();
    EXPECT_TRUE(Block_Free(m_Pools, pHuge));
    EXPECT_EQ(Span_KeptBytes(), before);
}

// A span of huge-page size or more starts on a huge-page boundary, also when a smaller block grows
// onto one (its pages moved there), so that the system can back it with huge pages; through the
// move the block keeps what it held and its growth reads as zero.
TEST_F(LargeBlocks, SpansOfHugePagesLieOnTheirBoundaries)
{
    const auto boundary = [](const void* p) {
        return (reinterpret_cast<uintptr_t>(p) - kHeapHeaderSize) % kSpanHugeBytes == 0;
    };
    void* pBig = Block_Alloc(m_Pools, 3 * kSpanHugeBytes / 2, false);
    ASSERT_NE(pBig, nullptr);
    EXPECT_TRUE(boundary(pBig));
    EXPECT_TRUE(Block_Free(m_Pools, pBig));
    Span_DropKept();

    const size_t oldSize = kSpanHugeBytes / 2;
    auto* p = static_cast<unsigned char*>(Block_Alloc(m_Pools, oldSize, false));
    ASSERT_NE(p, nullptr);
    Fill(p, oldSize);
    bool foreign = true;
    auto* pGrown = static_cast<unsigned char*>(Block_Realloc(m_Pools, p, 5 * kSpanHugeBytes / 2, &foreign));
    ASSERT_NE(pGrown, nullptr);
    EXPECT_TRUE(boundary(pGrown));
    EXPECT_TRUE(Holds(pGrown, oldSize, 5 * kSpanHugeBytes / 2));
    EXPECT_TRUE(Block_Free(m_Pools, pGrown));
}

// New spans of growing blocks smaller than a huge page lie side by side in the same mapping: each
// is zero, none overlaps another, and one given back to the system (none kept) or grown away from
// its place leaves its neighbours' bytes as they were.
TEST_F(LargeBlocks, SmallSpansSideBySideLeaveTheirNeighboursWhole)
{
    const size_t size = kMappedBlockBytes + 5000;
    unsigned char* blocks[3] = {};
    for (unsigned char*& p : blocks)
    {
        p = static_cast<unsigned char*>(Block_Alloc(m_Pools, size, false, true));
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(Holds(p, 0, size));
        Fill(p, size);
    }
    for (int i = 0; i < 3; ++i)
        for (int k = i + 1; k < 3; ++k)
            EXPECT_TRUE(blocks[i] + size <= blocks[k] || blocks[k] + size <= blocks[i]) << "blocks " << i << " and " << k;
    EXPECT_TRUE(Block_Free(m_Pools, blocks[1]));
    Span_DropKept();
    bool foreign = true;
    auto* pGrown = static_cast<unsigned char*>(Block_Realloc(m_Pools, blocks[0], 3 * kSpanHugeBytes, &foreign));
    ASSERT_NE(pGrown, nullptr);
    EXPECT_TRUE(Holds(pGrown, size, 3 * kSpanHugeBytes));
    EXPECT_TRUE(Holds(blocks[2], size, size));
    EXPECT_TRUE(Block_Free(m_Pools, pGrown));
    EXPECT_TRUE(Block_Free(m_Pools, blocks[2]));
}

namespace
{
// Whether the system may back the mapping that holds p with huge pages ("THPeligible" in
// /proc/self/smaps); -1 when that cannot be read.
int HugePageEligible(const void* p)
{
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);)
    {
        uintptr_t start = 0;
        uintptr_t end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &start, &end) == 2 && line.find(':') > line.find(' '))
            inside = address >= start && address < end;
        else if (inside && line.rfind("THPeligible:", 0) == 0)
            return std::atoi(line.c_str() + 12);
    }
    return -1;
}
} // namespace

// Only growing blocks are offered huge pages, whether they took a span of their own or one beside
// others; a block made at its size keeps small pages. (Checked where the system gives huge pages
// to those who ask for them only.)
TEST_F(LargeBlocks, OnlyGrowingBlocksAreOfferedHugePages)
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    if (modes.find("[madvise]") == std::string::npos)
        GTEST_SKIP() << "huge pages here: " << modes;
    for (const size_t size : {3 * kSpanHugeBytes / 4, 3 * kSpanHugeBytes})
    {
        void* pFixed = Block_Alloc(m_Pools, size, false);
        void* pGrowing = Block_Alloc(m_Pools, size, false, true);
        ASSERT_NE(pFixed, nullptr);
        ASSERT_NE(pGrowing, nullptr);
        EXPECT_EQ(HugePageEligible(pFixed), 0) << size;
        EXPECT_EQ(HugePageEligible(pGrowing), 1) << size;
        EXPECT_TRUE(Block_Free(m_Pools, pFixed));
        EXPECT_TRUE(Block_Free(m_Pools, pGrowing));
        Span_DropKept();
    }
}

// A lasting block (a pool's page) is counted like any heap block, lies apart from every other,
// and freeing it only uncounts it: its memory is never given back.
TEST_F(LargeBlocks, LastingBlocksAreCountedAndNeverGivenBack)
{
    const size_t sizes[] = {131072 + 40, 1000, 2 << 20, 12 << 20, 300000};
    unsigned char* blocks[std::size(sizes)] = {};
    const int64_t count = HeapBlock_Count();
    for (size_t i = 0; i < std::size(sizes); ++i)
    {
        blocks[i] = static_cast<unsigned char*>(HeapBlock_AllocLasting(sizes[i]));
        if (blocks[i] != nullptr)
            std::fill(blocks[i], blocks[i] + sizes[i], static_cast<unsigned char>(i + 1));
    }
    const int64_t counted = HeapBlock_Count();
    for (size_t i = 0; i < std::size(sizes); ++i)
    {
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u);
        EXPECT_TRUE(HeapBlock_Is(blocks[i]));
        EXPECT_EQ(HeapBlock_Size(blocks[i]), sizes[i]);
        EXPECT_EQ(blocks[i][0], i + 1) << "block " << i << " was written over";
        EXPECT_EQ(blocks[i][sizes[i] - 1], i + 1) << "block " << i << " was written over";
    }
    for (unsigned char* p : blocks)
        HeapBlock_Free(p);
    const int64_t left = HeapBlock_Count();
    EXPECT_EQ(counted, count + 5);
    EXPECT_EQ(left, count);
    EXPECT_EQ(Span_KeptBytes(), 0u);
}
