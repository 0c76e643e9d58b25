#include "core/Memory_Spans.h"

#include <cstdint>
#include <mutex>
#include <sys/mman.h>

namespace
{
struct KeptSpans
{
    // Oldest first: the first to go when the budget is reached.
    void* pBase[kSpanKeptCount];
    size_t bytes[kSpanKeptCount];
    int count;
    size_t total;
};

// Spans are given back on the collector's freeing thread as well as on the main thread.
constinit std::mutex g_KeptLock;
constinit KeptSpans g_Kept{};

void RemoveAt(KeptSpans& kept, int i)
{
    kept.total -= kept.bytes[i];
    for (int k = i + 1; k < kept.count; ++k)
    {
        kept.pBase[k - 1] = kept.pBase[k];
        kept.bytes[k - 1] = kept.bytes[k];
    }
    --kept.count;
}
} // namespace

size_t Span_PageRound(size_t bytes)
{
    if (bytes > SIZE_MAX - (kSpanPageBytes - 1))
        return 0;
    return (bytes + kSpanPageBytes - 1) & ~(kSpanPageBytes - 1);
}

MemorySpan Span_TakeKept(size_t bytes, size_t limit)
{
    std::lock_guard<std::mutex> guard(g_KeptLock);
    int best = -1;
    for (int i = 0; i < g_Kept.count; ++i)
        if (g_Kept.bytes[i] >= bytes && g_Kept.bytes[i] <= limit && (best < 0 || g_Kept.bytes[i] < g_Kept.bytes[best]))
            best = i;
    if (best < 0)
        return {};
    const MemorySpan span{g_Kept.pBase[best], g_Kept.bytes[best], false};
    RemoveAt(g_Kept, best);
    return span;
}

MemorySpan Span_Take(size_t bytes, size_t limit, bool populate)
{
    if (const MemorySpan kept = Span_TakeKept(bytes, limit); kept.pBase != nullptr)
        return kept;
    const size_t rounded = Span_PageRound(bytes);
    if (rounded == 0)
        return {};
    void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0),
                   -1, 0);
    if (p == MAP_FAILED)
        return {};
    return {p, rounded, true};
}

void Span_Give(void* pBase, size_t bytes)
{
    if (bytes > kSpanKeptBudget)
    {
        munmap(pBase, bytes);
        return;
    }
    void* pDropped[kSpanKeptCount];
    size_t droppedBytes[kSpanKeptCount];
    int dropped = 0;
    {
        std::lock_guard<std::mutex> guard(g_KeptLock);
        while (g_Kept.count == kSpanKeptCount || g_Kept.total + bytes > kSpanKeptBudget)
        {
            pDropped[dropped] = g_Kept.pBase[0];
            droppedBytes[dropped] = g_Kept.bytes[0];
            ++dropped;
            RemoveAt(g_Kept, 0);
        }
        g_Kept.pBase[g_Kept.count] = pBase;
        g_Kept.bytes[g_Kept.count] = bytes;
        ++g_Kept.count;
        g_Kept.total += bytes;
    }
    // Unmapping takes the system's time: not under the lock.
    for (int i = 0; i < dropped; ++i)
        munmap(pDropped[i], droppedBytes[i]);
}

void* Span_Extend(void* pBase, size_t bytes, size_t newBytes)
{
    void* p = mremap(pBase, bytes, newBytes, MREMAP_MAYMOVE);
    return p == MAP_FAILED ? nullptr : p;
}

void Span_DropKept()
{
    for (;;)
    {
        void* pBase = nullptr;
        size_t bytes = 0;
        {
            std::lock_guard<std::mutex> guard(g_KeptLock);
            if (g_Kept.count == 0)
                return;
            pBase = g_Kept.pBase[0];
            bytes = g_Kept.bytes[0];
            RemoveAt(g_Kept, 0);
        }
        munmap(pBase, bytes);
    }
}

size_t Span_KeptBytes()
{
    std::lock_guard<std::mutex> guard(g_KeptLock);
    return g_Kept.total;
}
