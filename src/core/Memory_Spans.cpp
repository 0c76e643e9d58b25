#include "core/Memory_Spans.h"

#include <cstdint>
#include <cstring>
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

// A new mapping of bytes (whole pages) on a boundary of kSpanHugeBytes, offered to the system for
// huge pages unless huge is false; null when the system has no room. Its pages come as they are written: each huge page
// at one fault, or each small one where the system has no huge page to give.
void* MapHuge(size_t bytes, bool huge = true)
{
    const size_t reach = bytes + kSpanHugeBytes - kSpanPageBytes;
    if (reach < bytes)
        return nullptr;
    void* p = mmap(nullptr, reach, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kSpanHugeBytes - 1) & ~(kSpanHugeBytes - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    if (start + reach > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), start + reach - aligned - bytes);
    // A refusal (no huge pages in this system) leaves small pages, as any other mapping has.
    if (huge)
        madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// Address space of huge-page size and more, backed as MapHuge's (or by small pages only), from
// which pieces are handed out one after another.
struct CarvedRegion
{
    uintptr_t next;
    uintptr_t end;
    bool huge;
};

// Regions of this much address space at a time; only what is written of them is memory.
constexpr size_t kCarvedRegionBytes = size_t{32} << 20;

// bytes (at most a quarter of a region) from region, on a boundary of align, a new region mapped
// when the last one lacks room (what is left of it stays unused: never written, it is never
// memory). The caller holds the region's lock. Null when the system has no room.
void* Carve(CarvedRegion& region, size_t bytes, uintptr_t align)
{
    const uintptr_t start = (region.next + align - 1) & ~(align - 1);
    if (region.next == 0 || start + bytes > region.end)
    {
        void* p = MapHuge(kCarvedRegionBytes, region.huge);
        if (p == nullptr)
            return nullptr;
        region.next = reinterpret_cast<uintptr_t>(p) + bytes;
        region.end = reinterpret_cast<uintptr_t>(p) + kCarvedRegionBytes;
        return p;
    }
    region.next = start + bytes;
    return reinterpret_cast<void*>(start);
}

constinit std::mutex g_LastingLock;
// The pools' pages keep small pages: a collector step that first writes a page of a fresh huge
// page would pay for clearing all of it at once, where small pages spread that over many steps.
constinit CarvedRegion g_Lasting{0, 0, false};
// New spans of growing blocks smaller than a huge page lie side by side in regions of huge pages:
// one fault brings in the pages of several, where a mapping of their own would come a small page
// at a time. A span given back to the system splits its huge pages; those of its neighbours stay.
constinit std::mutex g_SmallLock;
constinit CarvedRegion g_Small{0, 0, true};

MemorySpan MapNew(size_t bytes, bool populate, bool growing)
{
    const size_t rounded = Span_PageRound(bytes);
    if (rounded == 0)
        return {};
    if (rounded >= kSpanHugeBytes)
    {
        void* p = MapHuge(rounded, growing);
        return p != nullptr ? MemorySpan{p, rounded, true} : MemorySpan{};
    }
    if (!populate && growing)
    {
        std::lock_guard<std::mutex> guard(g_SmallLock);
        if (void* p = Carve(g_Small, rounded, kSpanPageBytes))
            return {p, rounded, true};
    }
    void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0),
                   -1, 0);
    if (p == MAP_FAILED)
        return {};
    return {p, rounded, true};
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

MemorySpan Span_Take(size_t bytes, size_t limit, bool populate, bool growing)
{
    if (const MemorySpan kept = Span_TakeKept(bytes, limit); kept.pBase != nullptr)
        return kept;
    return MapNew(bytes, populate, growing);
}

void* Span_TakeLasting(size_t bytes)
{
    if (bytes > kCarvedRegionBytes / 4)
    {
        const MemorySpan own = MapNew(bytes, false, false);
        return own.pBase;
    }
    std::lock_guard<std::mutex> guard(g_LastingLock);
    return Carve(g_Lasting, bytes, 64);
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

void* Span_Extend(void* pBase, size_t bytes, size_t used, size_t newBytes)
{
    if (newBytes < kSpanHugeBytes)
    {
        void* p = mremap(pBase, bytes, newBytes, MREMAP_MAYMOVE);
        return p == MAP_FAILED ? nullptr : p;
    }
    void* p = MAP_FAILED;
    if (void* pTarget = MapHuge(newBytes))
    {
        if (bytes < kSpanHugeBytes)
        {
            // A span of small pages that grows onto huge ones is copied: moved, its small pages
            // would fill part of the first huge page's stretch, and the rest of that stretch
            // could then only come a small page at a time, at a fault each, which costs more
            // than copying the page.
            std::memcpy(pTarget, pBase, used);
            munmap(pBase, bytes);
            return pTarget;
        }
        // A span already as large moves onto the boundaries (its pages move, nothing is copied),
        // where the system backs what it grows by with huge pages.
        p = mremap(pBase, bytes, newBytes, MREMAP_MAYMOVE | MREMAP_FIXED, pTarget);
        if (p == MAP_FAILED)
            munmap(pTarget, newBytes);
    }
    if (p == MAP_FAILED)
        p = mremap(pBase, bytes, newBytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED)
        return nullptr;
    madvise(p, newBytes, MADV_HUGEPAGE);
    return p;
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
