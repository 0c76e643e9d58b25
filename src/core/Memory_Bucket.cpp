#include "core/Memory_Bucket.h"

#include "core/Memory_Heap.h"
#include "core/Memory_Manager.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

constinit CBucket<32768, 1048576, 0> g_StackChunkPool;

namespace
{
constexpr size_t kInitialPages = 16;
constexpr uint8_t kPageFill = 0x78;

constexpr size_t kPoolCellSizes[CMemoryPools::kPoolCount] = {8, 16, 32, 64, 128, 256, 512, 16384};
constexpr size_t kPoolPageSizes[CMemoryPools::kPoolCount] = {131072, 262144, 262144, 524288,
                                                             524288, 1048576, 2097152, 262144};
} // namespace

bool CPageRegistry::Create()
{
    uintptr_t* pWords = static_cast<uintptr_t*>(std::malloc(kInitialPages * 2 * sizeof(uintptr_t)));
    if (pWords == nullptr)
        return false;
    std::free(m_pWords);
    m_pWords = pWords;
    m_Count = 0;
    m_Capacity = kInitialPages;
    return true;
}

bool CPageRegistry::Insert(uintptr_t start, uintptr_t end)
{
    if (m_Count + 1 >= m_Capacity)
    {
        const size_t capacity = std::max(kInitialPages, m_Capacity + m_Capacity / 2);
        void* pWords = std::realloc(m_pWords, capacity * 2 * sizeof(uintptr_t));
        if (pWords == nullptr)
            return false;
        m_pWords = static_cast<uintptr_t*>(pWords);
        m_Capacity = capacity;
    }
    uintptr_t* pEnd = m_pWords + m_Count * 2;
    // Pages never overlap, so a new start sorts between pairs (an even position).
    uintptr_t* pAt = std::lower_bound(m_pWords, pEnd, start);
    std::copy_backward(pAt, pEnd, pEnd + 2);
    pAt[0] = start;
    pAt[1] = end;
    ++m_Count;
    return true;
}

uintptr_t CPageRegistry::FindPage(const void* p) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t* pBegin = m_pWords;
    const uintptr_t* pEnd = pBegin + m_Count * 2;
    const uintptr_t* pAt = std::lower_bound(pBegin, pEnd, address);
    // An odd position is a page's end word: the address is past that page's start and not past its end.
    if (pAt == pEnd || ((pAt - pBegin) & 1) == 0)
        return 0;
    return pAt[-1];
}

bool CBucketBase::AddPage(size_t cellSize, size_t pageSize, CPageRegistry* pRegistry)
{
    const size_t blockSize = pageSize + kPageHeader + cellSize;
    uint8_t* pPage = static_cast<uint8_t*>(HeapBlock_Alloc(blockSize));
    if (pPage == nullptr)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(pPage);
    if (pRegistry != nullptr && !pRegistry->Insert(start, start + blockSize - 1))
    {
        HeapBlock_Free(pPage);
        return false;
    }
    reinterpret_cast<void**>(pPage)[0] = m_pPages;
    reinterpret_cast<CBucketBase**>(pPage)[1] = this;
    // Filler makes a stray read of a never-used cell recognisable in a memory dump.
    std::memset(pPage + kPageHeader, kPageFill, pageSize + cellSize);
    m_pPages = pPage;

    // Cells are aligned to their size; pushing them in address order hands out the last one first.
    const uintptr_t first = (start + kPageHeader + cellSize) & ~(static_cast<uintptr_t>(cellSize) - 1);
    const size_t cells = pageSize / cellSize - 1;
    for (size_t i = 0; i < cells; ++i)
    {
        void* pCell = reinterpret_cast<void*>(first + i * cellSize);
        *static_cast<void**>(pCell) = m_pFreeList;
        m_pFreeList = pCell;
    }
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
    for (void* pCell = m_pFreeList; pCell != nullptr; pCell = *static_cast<void**>(pCell))
    {
        if (remaining-- <= 0 || !Owns(pCell, pageSize))
        {
            MemoryManager::ReportCorruption(pCell, pageSize, cellSize);
            std::abort();
        }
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
    m_SetUp.store(true, std::memory_order_release);
    return true;
}

int CMemoryPools::PoolIndex(size_t size)
{
    if (size == 0)
        return -1;
    if (size <= kLargestCell)
        return std::max(static_cast<int>(std::bit_width(size - 1)), 3) - 3;
    return size == kPageCell ? kPoolCount - 1 : -1;
}

CBucketBase& CMemoryPools::Pool(int index)
{
    CBucketBase* const pools[kPoolCount] = {&m_Bucket8,   &m_Bucket16,  &m_Bucket32,  &m_Bucket64,
                                            &m_Bucket128, &m_Bucket256, &m_Bucket512, &m_Bucket16K};
    return *pools[index];
}

CBucketBase* CMemoryPools::OwnerLocked(const void* p) const
{
    const uintptr_t page = m_Registry.FindPage(p);
    return page != 0 ? CBucketBase::PageOwner(page) : nullptr;
}

void* CMemoryPools::Alloc(size_t size, bool clear)
{
    const int index = PoolIndex(size);
    if (index < 0 || !IsSetUp())
        return nullptr;
    std::lock_guard<std::mutex> guard(m_Lock);
    return Pool(index).Take(kPoolCellSizes[index], kPoolPageSizes[index], &m_Registry, clear);
}

bool CMemoryPools::Free(void* p)
{
    if (!IsSetUp())
        return false;
    std::lock_guard<std::mutex> guard(m_Lock);
    CBucketBase* pOwner = OwnerLocked(p);
    return pOwner != nullptr && pOwner->FreeCell(p);
}

size_t CMemoryPools::CellSizeOf(const void* p)
{
    if (!IsSetUp())
        return 0;
    std::lock_guard<std::mutex> guard(m_Lock);
    CBucketBase* pOwner = OwnerLocked(p);
    return pOwner != nullptr ? static_cast<size_t>(pOwner->CellSize()) : 0;
}

CBucketBase* CMemoryPools::Owner(const void* p)
{
    if (!IsSetUp())
        return nullptr;
    std::lock_guard<std::mutex> guard(m_Lock);
    return OwnerLocked(p);
}

int64_t CMemoryPools::FreeBytes()
{
    if (!IsSetUp())
        return 0;
    std::lock_guard<std::mutex> guard(m_Lock);
    int64_t bytes = 0;
    for (int i = 0; i < kPoolCount; ++i)
        bytes += Pool(i).FreeCount() * static_cast<int64_t>(kPoolCellSizes[i]);
    return bytes;
}
