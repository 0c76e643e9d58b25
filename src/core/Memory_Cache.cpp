#include "core/Memory_Cache.h"

#include <algorithm>
#include <cstdlib>
#include <pthread.h>

namespace
{
// The thread's caches to close, by a thread-specific key: its destructor runs after the
// thread's own thread_local destructors, whose frees still land in a live cache. The value
// is the first cache, the rest linked through the caches.
pthread_key_t g_CloseKey;
pthread_once_t g_CloseKeyOnce = PTHREAD_ONCE_INIT;
bool g_CloseKeyMade = false;

void CloseCaches(void* pValue)
{
    CCellCache* pCache = static_cast<CCellCache*>(pValue);
    while (pCache != nullptr)
    {
        CCellCache* pNext = pCache->NextToClose();
        pCache->Close();
        pCache = pNext;
    }
}

void MakeCloseKey()
{
    g_CloseKeyMade = pthread_key_create(&g_CloseKey, CloseCaches) == 0;
}
} // namespace

int64_t CCellCache::HeldBytes() const
{
    int64_t bytes = 0;
    for (int i = 0; i < CMemoryPools::kPoolCount; ++i)
        bytes += m_Counts[i].load(std::memory_order_relaxed) * static_cast<int64_t>(CMemoryPools::kCellSizes[i]);
    return bytes;
}

bool CCellCache::Attach(CMemoryPools& pools)
{
    if (m_Closed || m_pPools != nullptr || !pools.IsSetUp())
        return false;
    if (m_CloseAtThreadExit)
    {
        // Without the key a thread's cells would stay with it after it ends: serve it uncached.
        pthread_once(&g_CloseKeyOnce, MakeCloseKey);
        if (!g_CloseKeyMade)
            return false;
        m_pNextToClose = static_cast<CCellCache*>(pthread_getspecific(g_CloseKey));
        if (pthread_setspecific(g_CloseKey, this) != 0)
            return false;
    }
    pools.AttachCache(*this);
    m_pPools = &pools;
    return true;
}

void* CCellCache::Refill(CMemoryPools& pools, int index, bool clear)
{
    if (m_pPools != &pools && !Attach(pools))
        return pools.Alloc(CMemoryPools::kCellSizes[index], clear);
    if (pools.FillCache(*this, index, std::max(1, kLimits[index] / 2)) == 0)
        return nullptr;
    void* pCell = Pop(index);
    if (clear)
        std::memset(pCell, 0, CMemoryPools::kCellSizes[index]);
    return pCell;
}

bool CCellCache::Spill(CMemoryPools& pools, int index, void* p)
{
    if (m_pPools != &pools && !Attach(pools))
        return pools.Free(p);
    if (m_Counts[index].load(std::memory_order_relaxed) >= kLimits[index])
        pools.DrainCache(*this, index, std::max(1, kLimits[index] / 2));
    Push(index, p);
    return true;
}

void CCellCache::Close()
{
    if (m_pPools != nullptr)
        m_pPools->DetachCache(*this);
    m_pPools = nullptr;
    m_Closed = true;
}
