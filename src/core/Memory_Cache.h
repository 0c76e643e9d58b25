#pragma once

// A thread's cache of free cells in front of a pool set's lock. Small blocks are made and
// released far more often than anything else (every string value's record, every small
// container), and with one lock for the whole process each of them paid for two lock
// operations. A cache takes cells from the pools and gives them back in batches, so the lock is
// taken once per batch. A cell may be freed on any thread: it goes into that thread's cache and
// is reused there, or given back to its pool when the cache is full or closes. A cache serves
// one pool set and one thread at a time; cells it holds count as free in the set's statistics.

#include "core/Memory_Bucket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class CCellCache
{
public:
    constexpr CCellCache() = default;
    // A thread_local cache may close itself when its thread ends (after the thread's other
    // destructors, whose frees it still takes).
    constexpr explicit CCellCache(bool closeAtThreadExit) : m_CloseAtThreadExit(closeAtThreadExit) {}
    CCellCache(const CCellCache&) = delete;
    CCellCache& operator=(const CCellCache&) = delete;

    // As CMemoryPools::Alloc.
    void* Alloc(CMemoryPools& pools, size_t size, bool clear)
    {
        const int index = CMemoryPools::PoolIndex(size);
        if (index < 0)
            return nullptr;
        if (m_pHeads[index] == nullptr)
            return Refill(pools, index, clear);
        void* pCell = Pop(index);
        if (clear)
            std::memset(pCell, 0, CMemoryPools::kCellSizes[index]);
        return pCell;
    }

    // As CMemoryPools::Free.
    bool Free(CMemoryPools& pools, void* p)
    {
        const int index = pools.PoolIndexOf(p);
        if (index < 0)
            return false;
        if (m_pPools != &pools || m_Counts[index].load(std::memory_order_relaxed) >= kLimits[index])
            return Spill(pools, index, p);
        Push(index, p);
        return true;
    }

    // Gives every held cell back and detaches; from then on requests go straight to the pools.
    void Close();

    bool IsClosed() const { return m_Closed; }
    CCellCache* NextToClose() const { return m_pNextToClose; }
    // Bytes of the cells held; any thread.
    int64_t HeldBytes() const;

private:
    friend class CMemoryPools;

    // Most cells of each pool a cache holds (about 8 KB per small pool, two page cells);
    // refills bring half of that.
    static constexpr int32_t kLimits[CMemoryPools::kPoolCount] = {256, 256, 128, 128, 64, 32, 16, 2};

    // Only the owning thread changes a count; other threads read them for the statistics.
    void Publish(int index, int32_t change)
    {
        m_Counts[index].store(m_Counts[index].load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
    }
    void* Refill(CMemoryPools& pools, int index, bool clear);
    bool Spill(CMemoryPools& pools, int index, void* p);
    bool Attach(CMemoryPools& pools);
    void Push(int index, void* pCell)
    {
        *static_cast<void**>(pCell) = m_pHeads[index];
        m_pHeads[index] = pCell;
        Publish(index, 1);
    }
    void* Pop(int index)
    {
        void* pCell = m_pHeads[index];
        m_pHeads[index] = *static_cast<void**>(pCell);
        Publish(index, -1);
        return pCell;
    }

    void* m_pHeads[CMemoryPools::kPoolCount] = {};
    std::atomic<int32_t> m_Counts[CMemoryPools::kPoolCount] = {};
    CMemoryPools* m_pPools = nullptr;       // the set attached to, null before the first refill
    CCellCache* m_pNextAttached = nullptr;  // the set's list, under its lock
    CCellCache* m_pNextToClose = nullptr;   // the thread's list of caches to close at its end
    bool m_CloseAtThreadExit = false;
    bool m_Closed = false;
};
