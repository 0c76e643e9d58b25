#pragma once

// Fixed-size cell pools. A pool grows by pages taken from the memory manager's heap path and
// never gives a page back; freed cells go on a free list that the next request pops. Pools that
// the memory manager selects by size record their pages in a CPageRegistry so that Free can tell
// which pool owns a pointer; the others (flag 0) are used directly by their owners.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

// Sorted (start, end) address pairs of every page of a pool set; end is inclusive.
class CPageRegistry
{
public:
    constexpr CPageRegistry() = default;

    // Makes room for 16 pages; false when the C heap has none.
    bool Create();
    bool Insert(uintptr_t start, uintptr_t end);
    // The start of the page holding p, or 0.
    uintptr_t FindPage(const void* p) const;
    size_t Count() const { return m_Count; }

private:
    uintptr_t* m_pWords = nullptr;  // start, end, start, end, ...
    size_t m_Count = 0;             // pairs in use
    size_t m_Capacity = 0;          // pairs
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
        m_UsedCount = 0;
        m_FreeCount = 0;
    }
    void* Take(size_t cellSize, size_t pageSize, CPageRegistry* pRegistry, bool clear)
    {
        if (m_pFreeList == nullptr && !AddPage(cellSize, pageSize, pRegistry))
            return nullptr;
        void* pCell = m_pFreeList;
        m_pFreeList = *static_cast<void**>(pCell);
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
    bool Owns(const void* pCell, size_t pageSize) const;
    void CheckCells(size_t pageSize, size_t cellSize);

private:
    bool AddPage(size_t cellSize, size_t pageSize, CPageRegistry* pRegistry);

    void* m_pPages = nullptr;     // newest page first
    void* m_pFreeList = nullptr;  // each free cell's first word links to the next
    int64_t m_UsedCount = 0;      // cells handed out
    int64_t m_FreeCount = 0;      // cells on the free list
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

// The eight size-selected pools of the memory manager with their page registry, under one lock
// (the memory manager's set: "MemoryManagerMutex"). The manager owns one; tests make their own
// to exercise the pools in any build. Every operation takes the lock for itself only, so that
// heap blocks are made and cleared outside it.
class CMemoryPools
{
public:
    static constexpr int kPoolCount = 8;
    static constexpr size_t kLargestCell = 512;
    static constexpr size_t kPageCell = 16384;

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
    size_t CellSizeOf(const void* p);
    // The pool owning p, or null. For inspection by a single thread.
    CBucketBase* Owner(const void* p);
    // Free cells times cell size over the eight pools.
    int64_t FreeBytes();

    // The pool a size would come from, or -1 when it is not for the pools.
    static int PoolIndex(size_t size);

private:
    CBucketBase& Pool(int index);
    CBucketBase* OwnerLocked(const void* p) const;

    CBucket<8, 131072, 1> m_Bucket8;
    CBucket<16, 262144, 1> m_Bucket16;
    CBucket<32, 262144, 1> m_Bucket32;
    CBucket<64, 524288, 1> m_Bucket64;
    CBucket<128, 524288, 1> m_Bucket128;
    CBucket<256, 1048576, 1> m_Bucket256;
    CBucket<512, 2097152, 1> m_Bucket512;
    CBucket<16384, 262144, 1> m_Bucket16K;
    CPageRegistry m_Registry;
    std::atomic<bool> m_SetUp{false};
    // A plain mutex: the sections it guards never call back into the memory manager.
    std::mutex m_Lock;
};

// The interpreter's stack chunks; counted by MemoryManager::FreePoolBytes.
extern CBucket<32768, 1048576, 0> g_StackChunkPool;
