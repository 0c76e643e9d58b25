#pragma once

// Fixed-size cell pools. A pool grows by pages taken from the memory manager's heap path and
// never gives a page back; freed cells go on a free list that the next request pops. Pools that
// the memory manager selects by size record their pages in a CPageRegistry so that Free can tell
// which pool owns a pointer; the others (flag 0) are used directly by their owners.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

// Where the pages of a pool set lie, readable without the set's lock: Free and the owner queries
// run on every thread, and a sorted list behind the lock made each of them wait for the others.
// Addresses are cut into 128 KB granules, which no page is shorter than, so each granule meets at
// most two pages: the one holding its first byte and one starting later inside it. A two-level
// table (16 GB regions, mapped on first use and zero until written) holds those two per granule.
// Pages are never taken out, so an entry, once written, stays true; a small tag (the pool index)
// rides in the low bits of the start, which pages, being heap blocks, keep 16-aligned.
class CPageRegistry
{
public:
    static constexpr int kGranuleBits = 17;
    static constexpr int kRegionBits = 34;
    static constexpr int kAddressBits = 48;
    static constexpr uintptr_t kTagMask = 15;

    constexpr CPageRegistry() = default;
    CPageRegistry(const CPageRegistry&) = delete;
    CPageRegistry& operator=(const CPageRegistry&) = delete;

    // Maps the first level; false when the system has no room for it.
    bool Create();
    // Records the page [start, end] (end inclusive) with its tag. The start is 16-aligned, the
    // page at least one granule long and clear of every other page. Writers take turns (the set's
    // lock); false when a table cannot be mapped, with nothing recorded.
    bool Insert(uintptr_t start, uintptr_t end, unsigned tag = 0);
    // The start of the page holding p (past its start, not past its end), or 0; any thread, no lock.
    uintptr_t FindPage(const void* p, unsigned* pTag = nullptr) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        if (m_pRegions == nullptr || (address >> kAddressBits) != 0)
            return 0;
        const Granule* pRegion = m_pRegions[address >> kRegionBits].load(std::memory_order_acquire);
        if (pRegion == nullptr)
            return 0;
        const Granule& granule = pRegion[(address >> kGranuleBits) & (kGranulesPerRegion - 1)];
        // A page starting inside the granule owns everything after its start there.
        const Slot* pSlot = &granule.slots[1];
        uintptr_t word = pSlot->start.load(std::memory_order_acquire);
        if (word == 0 || address <= (word & ~kTagMask))
        {
            pSlot = &granule.slots[0];
            word = pSlot->start.load(std::memory_order_acquire);
        }
        const uintptr_t start = word & ~kTagMask;
        if (word == 0 || address <= start || address > pSlot->end.load(std::memory_order_relaxed))
            return 0;
        if (pTag != nullptr)
            *pTag = static_cast<unsigned>(word & kTagMask);
        return start;
    }
    size_t Count() const { return m_Count; }

private:
    static constexpr size_t kRegionCount = size_t{1} << (kAddressBits - kRegionBits);
    static constexpr size_t kGranulesPerRegion = size_t{1} << (kRegionBits - kGranuleBits);

    // Written once, end first: a reader that sees the start sees the end.
    struct Slot
    {
        std::atomic<uintptr_t> start;  // page start | tag, 0 while free
        std::atomic<uintptr_t> end;
    };
    struct Granule
    {
        Slot slots[2];  // the page holding the granule's first byte; a page starting after it
    };

    Granule* Region(uintptr_t address);

    std::atomic<Granule*>* m_pRegions = nullptr;  // set by Create before any reader can look
    size_t m_Count = 0;                           // pages; changed by writers only
};

class CBucketBase
{
public:
    // Page header: link to the pool's previous page, then the owning pool.
    static constexpr size_t kPageHeader = 2 * sizeof(void*);

    virtual void Init() = 0;
    // Stops the process when a free cell lies outside every page of the pool.
    virtual void CheckFreeList() = 0;
    virtual int CellSize() = 0;
    virtual bool FreeCell(void* pCell) = 0;

    int64_t UsedCount() const { return m_UsedCount; }
    int64_t FreeCount() const { return m_FreeCount; }

    // The pool a page belongs to, read from the page header.
    static CBucketBase* PageOwner(uintptr_t pageStart) { return reinterpret_cast<CBucketBase**>(pageStart)[1]; }

protected:
    friend class CMemoryPools;
    constexpr CBucketBase() = default;

    void Reset()
    {
        m_pPages = nullptr;
        m_pFreeList = nullptr;
        m_pBatches = nullptr;
        m_BatchCells = 0;
        m_pFresh = 0;
        m_pFreshEnd = 0;
        m_UsedCount = 0;
        m_FreeCount = 0;
    }
    void* Take(size_t cellSize, size_t pageSize, CPageRegistry* pRegistry, bool clear, unsigned tag = 0)
    {
        if (m_pFreeList == nullptr && m_pBatches != nullptr)
        {
            m_pFreeList = m_pBatches;
            m_pBatches = static_cast<void**>(m_pBatches)[1];
        }
        void* pCell = m_pFreeList;
        if (pCell != nullptr)
        {
            m_pFreeList = *static_cast<void**>(pCell);
        }
        else
        {
            if (m_pFresh == m_pFreshEnd && !AddPage(cellSize, pageSize, pRegistry, tag))
                return nullptr;
            m_pFresh -= cellSize;
            pCell = reinterpret_cast<void*>(m_pFresh);
        }
        ++m_UsedCount;
        --m_FreeCount;
        if (clear)
            std::memset(pCell, 0, cellSize);
        return pCell;
    }
    void Give(void* pCell)
    {
        *static_cast<void**>(pCell) = m_pFreeList;
        m_pFreeList = pCell;
        ++m_FreeCount;
        --m_UsedCount;
    }
    // Batches: chains of m_BatchCells cells (linked through their first word, ending in null)
    // that a cache gave back whole and takes again whole, so that neither side walks a chain of
    // cold cells one by one. The chains link through each head's second word, so only pools
    // of cells of two words or more keep them.
    static bool CanBatch(size_t cellSize) { return cellSize >= 2 * sizeof(void*); }
    // A chain of count cells joins the pool; false (nothing done) when its size is not the
    // pool's batch size.
    bool GiveBatch(void* pHead, int count)
    {
        if (count <= 0 || (m_BatchCells != 0 && count != m_BatchCells))
            return false;
        m_BatchCells = count;
        static_cast<void**>(pHead)[1] = m_pBatches;
        m_pBatches = pHead;
        m_FreeCount += count;
        m_UsedCount -= count;
        return true;
    }
    // A whole batch of count cells, or null.
    void* TakeBatch(int count)
    {
        if (m_pBatches == nullptr || count != m_BatchCells)
            return nullptr;
        void* pHead = m_pBatches;
        m_pBatches = static_cast<void**>(pHead)[1];
        m_FreeCount -= count;
        m_UsedCount += count;
        return pHead;
    }
    bool Owns(const void* pCell, size_t pageSize) const;
    void CheckCells(size_t pageSize, size_t cellSize);

private:
    bool AddPage(size_t cellSize, size_t pageSize, CPageRegistry* pRegistry, unsigned tag);

    void* m_pPages = nullptr;     // newest page first
    void* m_pFreeList = nullptr;  // each free cell's first word links to the next
    void* m_pBatches = nullptr;   // the first batch's head
    int m_BatchCells = 0;
    // The newest page's cells that were never handed out lie from m_pFreshEnd up to m_pFresh and
    // are taken from the top down, after the free list: a page's memory is touched only as its
    // cells are used.
    uintptr_t m_pFresh = 0;
    uintptr_t m_pFreshEnd = 0;
    int64_t m_UsedCount = 0;      // cells handed out, to callers or to caches
    int64_t m_FreeCount = 0;      // cells on the free list and never handed out
};

// Selectable pools (Flag 1) trust the registry for ownership; the others check their own pages.
template <int Cell, int Page, int Flag>
class CBucket : public CBucketBase
{
    static_assert(Cell >= static_cast<int>(sizeof(void*)) && (Cell & (Cell - 1)) == 0, "cell size");
    static_assert(Page % Cell == 0 && Page / Cell >= 2, "page size");

public:
    static constexpr size_t kCellSize = Cell;
    static constexpr size_t kPageSize = Page;
    static constexpr size_t kCellsPerPage = Page / Cell - 1;
    static constexpr size_t kBlockSize = Page + kPageHeader + Cell;

    constexpr CBucket() = default;

    void Init() override { Reset(); }
    void CheckFreeList() override { CheckCells(kPageSize, kCellSize); }
    int CellSize() override { return Cell; }
    bool FreeCell(void* pCell) override
    {
        if (Flag == 0 && !Owns(pCell, kPageSize))
            return false;
        Give(pCell);
        return true;
    }

    // Null only when a new page cannot be had.
    void* Alloc(bool clear, CPageRegistry* pRegistry = nullptr)
    {
        return Take(kCellSize, kPageSize, pRegistry, clear);
    }
};

class CCellCache;

// The eight size-selected pools of the memory manager with their page registry, under one lock
// (the memory manager's set: "MemoryManagerMutex"). The manager owns one; tests make their own
// to exercise the pools in any build. Every operation that changes a pool takes the lock for
// itself only, so that heap blocks are made and cleared outside it; finding the pool of a pointer
// takes no lock. Per-thread caches (core/Memory_Cache.h) take and give cells in batches; cells
// they hold count as free.
class CMemoryPools
{
public:
    static constexpr int kPoolCount = 8;
    static constexpr size_t kLargestCell = 512;
    static constexpr size_t kPageCell = 16384;
    static constexpr size_t kCellSizes[kPoolCount] = {8, 16, 32, 64, 128, 256, 512, 16384};

    constexpr CMemoryPools() = default;
    CMemoryPools(const CMemoryPools&) = delete;
    CMemoryPools& operator=(const CMemoryPools&) = delete;

    bool IsSetUp() const { return m_SetUp.load(std::memory_order_acquire); }
    // Creates the registry and empties every pool, once; false when the registry cannot be had.
    bool SetUp();

    // A cell for size, or null when the set is not set up, the size is not for the pools or no
    // page can be had. A cleared cell is cleared whole.
    void* Alloc(size_t size, bool clear);
    // Returns p to its pool; false when no pool owns it.
    bool Free(void* p);
    // The cell size of the pool owning p, or 0.
    size_t CellSizeOf(const void* p) const;
    // The pool owning p, or null.
    CBucketBase* Owner(const void* p);
    // Free cells times cell size over the eight pools and the caches attached to the set.
    int64_t FreeBytes();

    // The pool a size would come from, or -1 when it is not for the pools.
    static int PoolIndex(size_t size)
    {
        if (size == 0)
            return -1;
        if (size <= kLargestCell)
            return size <= 8 ? 0 : static_cast<int>(std::bit_width(size - 1)) - 3;
        return size == kPageCell ? kPoolCount - 1 : -1;
    }
    // The index of the pool owning p, or -1; any thread, no lock.
    int PoolIndexOf(const void* p) const
    {
        unsigned tag = 0;
        if (!IsSetUp() || m_Registry.FindPage(p, &tag) == 0)
            return -1;
        return static_cast<int>(tag);
    }

    // Cache transfers: the cells move and the cache's count changes under the lock, so that
    // FreeBytes never counts a cell twice or not at all. FillCache gives up to count cells of
    // pool index (0 when not even one page can be had); DrainCache takes count back.
    int FillCache(CCellCache& cache, int index, int count);
    void DrainCache(CCellCache& cache, int index, int count);
    void AttachCache(CCellCache& cache);
    // Takes every held cell back and forgets the cache.
    void DetachCache(CCellCache& cache);

private:
    CBucketBase& Pool(int index);

    CBucket<8, 131072, 1> m_Bucket8;
    CBucket<16, 262144, 1> m_Bucket16;
    CBucket<32, 262144, 1> m_Bucket32;
    CBucket<64, 524288, 1> m_Bucket64;
    CBucket<128, 524288, 1> m_Bucket128;
    CBucket<256, 1048576, 1> m_Bucket256;
    CBucket<512, 2097152, 1> m_Bucket512;
    CBucket<16384, 262144, 1> m_Bucket16K;
    CPageRegistry m_Registry;
    CCellCache* m_pCaches = nullptr;  // attached caches, linked through the caches
    std::atomic<bool> m_SetUp{false};
    // A plain mutex: the sections it guards never call back into the memory manager.
    std::mutex m_Lock;
};

// The interpreter's stack chunks; counted by MemoryManager::FreePoolBytes.
extern CBucket<32768, 1048576, 0> g_StackChunkPool;
