/*
 * Carves heap pages into equal cells and moves those cells between the pools, their callers and
 * the per-thread caches. The registry is filled as the size-selected pools add pages, and is read
 * without the lock to turn a pointer back into a pool index. SetUp must succeed before the set
 * hands out a cell; from then on allocation picks a pool by size, freeing picks it by the
 * registry's tag, and the set's lock guards the pool lists and counts.
 */
#include "core/Memory_Bucket.h"

#include "core/Memory_Cache.h"
#include "core/Memory_Heap.h"
#include "core/Memory_Manager.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <sys/mman.h>

constinit CBucket<32768, 1048576, 0> g_StackChunkPool;

namespace
{
// In the order of kCellSizes, and equal to the buckets' own Page arguments: Alloc passes these,
// while CheckFreeList goes by the template's. None is smaller than 131072, the length of one
// registry granule, which Insert demands.
constexpr size_t kPoolPageSizes[CMemoryPools::kPoolCount] = {131072, 262144, 262144, 524288,
                                                             524288, 1048576, 2097152, 262144};

// Zeroed memory straight from the system: the tables are large, mostly never touched, and must
// not come from the allocator they serve.
void* MapZeroed(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
} // namespace

bool CPageRegistry::Create()
{
    if (m_pRegions != nullptr)
        return true;
    m_pRegions = static_cast<std::atomic<Granule*>*>(MapZeroed(kRegionCount * sizeof(std::atomic<Granule*>)));
    return m_pRegions != nullptr;
}

CPageRegistry::Granule* CPageRegistry::Region(uintptr_t address)
{
    std::atomic<Granule*>& entry = m_pRegions[address >> kRegionBits];
    // Relaxed is enough because writers hold the set's lock. Readers do not, so a new table is
    // published with a release store that pairs with the acquire load in FindPage.
    Granule* pRegion = entry.load(std::memory_order_relaxed);
    if (pRegion == nullptr)
    {
        pRegion = static_cast<Granule*>(MapZeroed(kGranulesPerRegion * sizeof(Granule)));
        if (pRegion != nullptr)
            entry.store(pRegion, std::memory_order_release);
    }
    return pRegion;
}

bool CPageRegistry::Insert(uintptr_t start, uintptr_t end, unsigned tag)
{
    const uintptr_t granuleBytes = uintptr_t{1} << kGranuleBits;
    if (m_pRegions == nullptr || (start & kTagMask) != 0 || tag > kTagMask || end < start + granuleBytes - 1 ||
        (end >> kAddressBits) != 0)
        return false;
    // A page spans at most two regions; both tables exist before anything is written.
    if (Region(start) == nullptr || Region(end) == nullptr)
        return false;
    // A page from 0x30010 to 0x50027 meets granules 1 and 2. It starts after granule 1's first
    // byte (0x20000), so it takes slot 1 there; it already covers granule 2's first byte
    // (0x40000), so it takes slot 0 there.
    for (uintptr_t granule = start >> kGranuleBits; granule <= end >> kGranuleBits; ++granule)
    {
        const uintptr_t first = granule << kGranuleBits;
        Granule* pRegion = m_pRegions[first >> kRegionBits].load(std::memory_order_relaxed);
        Slot& slot = pRegion[granule & (kGranulesPerRegion - 1)].slots[start > first ? 1 : 0];
        slot.end.store(end, std::memory_order_relaxed);
        slot.start.store(start | tag, std::memory_order_release);
    }
    ++m_Count;
    return true;
}

bool CBucketBase::AddPage(size_t cellSize, size_t pageSize, CPageRegistry* pRegistry, unsigned tag)
{
    // The extra cell is room for alignment: rounding the first cell up can skip as much as one
    // whole cell after the header.
    const size_t blockSize = pageSize + kPageHeader + cellSize;
    uint8_t* pPage = static_cast<uint8_t*>(HeapBlock_AllocLasting(blockSize));
    if (pPage == nullptr)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(pPage);
    // The header is in place before the registry shows the page to other threads.
    reinterpret_cast<void**>(pPage)[0] = m_pPages;
    reinterpret_cast<CBucketBase**>(pPage)[1] = this;
    if (pRegistry != nullptr && !pRegistry->Insert(start, start + blockSize - 1, tag))
    {
        // The page is not linked into m_pPages yet and Insert recorded nothing, so freeing the
        // block leaves the pool as it was.
        HeapBlock_Free(pPage);
        return false;
    }
    m_pPages = pPage;

    // Cells are aligned to their size and handed out from the last one down. The page is neither
    // filled nor threaded into the free list: memory the pool never hands out is never touched.
    const uintptr_t first = (start + kPageHeader + cellSize) & ~(static_cast<uintptr_t>(cellSize) - 1);
    // For 64-byte cells and a page at 0x10010, the data begins at 0x10020 and the first cell at
    // 0x10040. The 8191 cells end at 0x90000, inside the range up to 0x90020 that Owns accepts.
    const size_t cells = pageSize / cellSize - 1;
    m_pFreshEnd = first;
    m_pFresh = first + cells * cellSize;
    m_FreeCount += static_cast<int64_t>(cells);
    return true;
}

bool CBucketBase::Owns(const void* pCell, size_t pageSize) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pCell);
    for (void* pPage = m_pPages; pPage != nullptr; pPage = *static_cast<void**>(pPage))
    {
        const uintptr_t data = reinterpret_cast<uintptr_t>(pPage) + kPageHeader;
        if (address >= data && address < data + pageSize)
            return true;
    }
    return false;
}

void CBucketBase::CheckCells(size_t pageSize, size_t cellSize)
{
    // A free list longer than the free count has a cycle in it: corrupt as well.
    int64_t remaining = m_FreeCount;
    // One countdown serves the free list and all batches, so a loop among the batch heads runs it
    // out too. Ownership is tested before a cell's link is followed, so a stray pointer is
    // reported rather than read.
    auto checkChain = [&](void* pFirst) {
        for (void* pCell = pFirst; pCell != nullptr; pCell = *static_cast<void**>(pCell))
        {
            if (remaining-- <= 0 || !Owns(pCell, pageSize))
            {
                MemoryManager::ReportCorruption(pCell, pageSize, cellSize);
                std::abort();
            }
        }
    };
    checkChain(m_pFreeList);
    for (void* pBatch = m_pBatches; pBatch != nullptr; pBatch = static_cast<void**>(pBatch)[1])
    {
        if (!Owns(pBatch, pageSize))
        {
            MemoryManager::ReportCorruption(pBatch, pageSize, cellSize);
            std::abort();
        }
        checkChain(pBatch);
    }
}

bool CMemoryPools::SetUp()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_SetUp.load(std::memory_order_relaxed))
        return true;
    if (!m_Registry.Create())
        return false;
    for (int i = 0; i < kPoolCount; ++i)
        Pool(i).Init();
    // Set last, with release: a thread that sees the flag also sees the registry table and the
    // emptied pools. After a failed Create it stays false, so a later call tries again.
    m_SetUp.store(true, std::memory_order_release);
    return true;
}

CBucketBase& CMemoryPools::Pool(int index)
{
    // The position here is also the tag stored with each page, so this order, kCellSizes and
    // kPoolPageSizes must change together.
    CBucketBase* const pools[kPoolCount] = {&m_Bucket8,   &m_Bucket16,  &m_Bucket32,  &m_Bucket64,
                                            &m_Bucket128, &m_Bucket256, &m_Bucket512, &m_Bucket16K};
    return *pools[index];
}

void* CMemoryPools::Alloc(size_t size, bool clear)
{
    // A size of 100 gives index 4, the 128-byte cells; 600 gives -1, and the caller has to look
    // elsewhere.
    const int index = PoolIndex(size);
    if (index < 0 || !IsSetUp())
        return nullptr;
    std::lock_guard<std::mutex> guard(m_Lock);
    return Pool(index).Take(kCellSizes[index], kPoolPageSizes[index], &m_Registry, clear, static_cast<unsigned>(index));
}

bool CMemoryPools::Free(void* p)
{
    // The lookup needs no lock because pages never leave the registry; only the list change below
    // does.
    const int index = PoolIndexOf(p);
    if (index < 0)
        return false;
    std::lock_guard<std::mutex> guard(m_Lock);
    Pool(index).Give(p);
    return true;
}

size_t CMemoryPools::CellSizeOf(const void* p) const
{
    const int index = PoolIndexOf(p);
    return index < 0 ? 0 : kCellSizes[index];
}

CBucketBase* CMemoryPools::Owner(const void* p)
{
    const int index = PoolIndexOf(p);
    return index < 0 ? nullptr : &Pool(index);
}

int64_t CMemoryPools::FreeBytes()
{
    if (!IsSetUp())
        return 0;
    std::lock_guard<std::mutex> guard(m_Lock);
    int64_t bytes = 0;
    for (int i = 0; i < kPoolCount; ++i)
        bytes += Pool(i).FreeCount() * static_cast<int64_t>(kCellSizes[i]);
    // A pool counts cells held by a cache as used, so they are added here.
    for (const CCellCache* pCache = m_pCaches; pCache != nullptr; pCache = pCache->m_pNextAttached)
        bytes += pCache->HeldBytes();
    return bytes;
}

int CMemoryPools::FillCache(CCellCache& cache, int index, int count)
{
    CBucketBase& pool = Pool(index);
    std::lock_guard<std::mutex> guard(m_Lock);
    // A batch becomes the cache's whole list, so it is taken only when that list is empty;
    // otherwise the cells already held would be lost.
    if (cache.m_pHeads[index] == nullptr)
    {
        if (void* pHead = pool.TakeBatch(count))
        {
            cache.m_pHeads[index] = pHead;
            cache.Publish(index, count);
            return count;
        }
    }
    int taken = 0;
    // Cell by cell when no batch fits. If no page can be had midway, the cells taken so far stay
    // in the cache and their number is returned.
    while (taken < count)
    {
        void* pCell = pool.Take(kCellSizes[index], kPoolPageSizes[index], &m_Registry, false, static_cast<unsigned>(index));
        if (pCell == nullptr)
            break;
        cache.Push(index, pCell);
        ++taken;
    }
    return taken;
}

void CMemoryPools::DrainCache(CCellCache& cache, int index, int count)
{
    CBucketBase& pool = Pool(index);
    // The cells go back as one batch when the cache holds that many; the cut is found outside
    // the lock (the cache's list is its thread's own; only its count is shared).
    void* pHead = cache.m_pHeads[index];
    void* pTail = pHead;
    int found = pHead != nullptr ? 1 : 0;
    if (CBucketBase::CanBatch(kCellSizes[index]))
    {
        // Walks to the last cell of the cut: with count 32 and 50 cells held, pTail ends on the
        // 32nd and 18 stay behind.
        while (found < count && *static_cast<void**>(pTail) != nullptr)
        {
            pTail = *static_cast<void**>(pTail);
            ++found;
        }
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    if (found == count && CBucketBase::CanBatch(kCellSizes[index]))
    {
        // A batch must end in null, so the chain is cut before it is offered. GiveBatch refuses a
        // count other than the pool's batch size; the link is then restored and the cells go back
        // singly.
        void* pRest = *static_cast<void**>(pTail);
        *static_cast<void**>(pTail) = nullptr;
        if (pool.GiveBatch(pHead, count))
        {
            cache.m_pHeads[index] = pRest;
            cache.Publish(index, -count);
            return;
        }
        *static_cast<void**>(pTail) = pRest;
    }
    for (int i = 0; i < count && cache.m_pHeads[index] != nullptr; ++i)
        pool.Give(cache.Pop(index));
}

void CMemoryPools::AttachCache(CCellCache& cache)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // The set keeps the cache's address and FreeBytes reads through it, so the cache must stay in
    // place until DetachCache.
    cache.m_pNextAttached = m_pCaches;
    m_pCaches = &cache;
}

void CMemoryPools::DetachCache(CCellCache& cache)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    for (int index = 0; index < kPoolCount; ++index)
    {
        // This empties lists that their thread otherwise uses without the lock, so nothing else
        // may be using the cache meanwhile.
        while (cache.m_pHeads[index] != nullptr)
            Pool(index).Give(cache.Pop(index));
    }
    // Walking the links rather than the caches lets the first entry be removed like any other.
    for (CCellCache** ppLink = &m_pCaches; *ppLink != nullptr; ppLink = &(*ppLink)->m_pNextAttached)
    {
        if (*ppLink == &cache)
        {
            *ppLink = cache.m_pNextAttached;
            break;
        }
    }
    cache.m_pNextAttached = nullptr;
}
