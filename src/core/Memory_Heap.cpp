#include "core/Memory_Heap.h"

#include "core/Memory_Spans.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
// Atomic so that the heap path needs no lock of its own; the two only ever move together.
constinit std::atomic<int64_t> g_HeapBlockCount{0};
constinit std::atomic<int64_t> g_HeapByteTotal{0};
// The bytes that blocks hold outside the C heap, which the C library's statistics never see.
constinit std::atomic<int64_t> g_MappedByteTotal{0};
constinit std::atomic<bool> g_MapLargeBlocks{false};

struct HeapHeader
{
    uint64_t size;
    uint32_t markerA;
    uint32_t markerB;
    // The bytes of the mapped span the block starts, header included; 0 for a block of the C heap,
    // kLasting for a lasting block.
    uint64_t span;
    uint8_t unused[8];
};
static_assert(sizeof(HeapHeader) == kHeapHeaderSize);

constexpr uintptr_t kPageBytes = 4096;
constexpr uint64_t kLasting = UINT64_MAX;
// The largest new span a growing block takes with its pages mapped at once.
constexpr size_t kPopulatedSpanBytes = 4 * kMappedBlockBytes;

// The plain read may land in another allocator's bookkeeping, which the sanitizers must not flag.
__attribute__((no_sanitize("address", "thread"))) void CopyFrom(uintptr_t address, void* pOut, size_t n)
{
    const volatile uint8_t* pSource = reinterpret_cast<const volatile uint8_t*>(address);
    uint8_t* pDest = static_cast<uint8_t*>(pOut);
    for (size_t i = 0; i < n; ++i)
        pDest[i] = pSource[i];
}

// Reads n bytes that lie back bytes before p (n <= back). Free and IsAllocated look there for
// markers on pointers of any origin: a foreign pointer near the start of a page may have nothing
// mapped before it, so such reads go through the kernel, which reports a fault instead of raising
// one. The page of p itself is readable: p points to at least one byte.
bool ReadBefore(const void* p, size_t back, void* pOut, size_t n)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (address < back)
        return false;
    if ((address % kPageBytes) >= back)
    {
        CopyFrom(address - back, pOut, n);
        return true;
    }
    iovec local{pOut, n};
    iovec remote{reinterpret_cast<void*>(address - back), n};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n))
        return true;
    if (errno == EFAULT)
        return false;
    // The kernel refuses the call (a sandboxed process): read directly and trust the mapping.
    CopyFrom(address - back, pOut, n);
    return true;
}

// Whether a heap header's markers stand before the address extraBack bytes below p.
bool HeapMarkersBefore(const void* p, size_t extraBack)
{
    uint32_t markers[2];
    if (!ReadBefore(p, extraBack + kHeapHeaderSize - offsetof(HeapHeader, markerA), markers, sizeof(markers)))
        return false;
    return markers[0] == kHeapMarkerA && markers[1] == kHeapMarkerB;
}

// What a block of size bytes holds outside the C heap: its span, or what was carved for a lasting block.
int64_t MappedBytesOf(uint64_t size, uint64_t span)
{
    return static_cast<int64_t>(span == kLasting ? size + kHeapHeaderSize : span);
}

HeapHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<HeapHeader*>(static_cast<uint8_t*>(const_cast<void*>(p)) - kHeapHeaderSize);
}


// Fills the header at the start of pBlock and counts the block.
void* StartBlock(void* pBlock, size_t size, size_t span)
{
    HeapHeader* pHeader = static_cast<HeapHeader*>(pBlock);
    pHeader->size = size;
    pHeader->markerA = kHeapMarkerA;
    pHeader->markerB = kHeapMarkerB;
    pHeader->span = span;
    g_HeapBlockCount.fetch_add(1, std::memory_order_relaxed);
    g_HeapByteTotal.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    g_MappedByteTotal.fetch_add(MappedBytesOf(size, span), std::memory_order_relaxed);
    return static_cast<uint8_t*>(pBlock) + kHeapHeaderSize;
}

// Uncounts the block and clears its markers, so that a second free of the same pointer no
// longer looks like one of ours.
void EndBlock(HeapHeader* pHeader)
{
    g_HeapBlockCount.fetch_sub(1, std::memory_order_relaxed);
    g_HeapByteTotal.fetch_sub(static_cast<int64_t>(pHeader->size), std::memory_order_relaxed);
    g_MappedByteTotal.fetch_sub(MappedBytesOf(pHeader->size, pHeader->span), std::memory_order_relaxed);
    pHeader->markerA = 0;
    pHeader->markerB = 0;
}

void SetSize(HeapHeader* pHeader, size_t size)
{
    g_HeapByteTotal.fetch_add(static_cast<int64_t>(size) - static_cast<int64_t>(pHeader->size), std::memory_order_relaxed);
    pHeader->size = size;
}

// A block at the start of a span, cleared when asked unless the span is fresh from the system.
void* StartSpanBlock(const MemorySpan& span, size_t size, bool clear)
{
    uint8_t* p = static_cast<uint8_t*>(StartBlock(span.pBase, size, span.bytes));
    if (clear && !span.fresh)
        std::memset(p, 0, size);
    return p;
}

} // namespace

bool HeapBlock_MapLargeBlocks(bool on)
{
    return g_MapLargeBlocks.exchange(on, std::memory_order_relaxed);
}

void* HeapBlock_Alloc(size_t size, bool clear, bool growing)
{
    if (size > SIZE_MAX - kHeapHeaderSize - kSpanPageBytes)
        return nullptr;
    if (size >= kMappedBlockBytes && g_MapLargeBlocks.load(std::memory_order_relaxed))
    {
        // A fresh request takes a kept span of up to twice its size. A block that is growing
        // will most likely grow on, so it takes the smallest kept span that holds it however
        // large, and grows in place from then on. A block that grows onto its first span (a few
        // times the threshold at most, when it grows step by step) takes a new one with its pages:
        // the copy of the old block and the growth after it are about to write them.
        const size_t need = size + kHeapHeaderSize;
        const bool populate = growing && need <= kPopulatedSpanBytes;
        const MemorySpan span = Span_Take(need, growing ? SIZE_MAX : 2 * need, populate, growing);
        return span.pBase != nullptr ? StartSpanBlock(span, size, clear) : nullptr;
    }
    void* pBlock = clear ? std::calloc(1, size + kHeapHeaderSize) : std::malloc(size + kHeapHeaderSize);
    if (pBlock == nullptr)
        return nullptr;
    return StartBlock(pBlock, size, 0);
}

void* HeapBlock_AllocLasting(size_t size)
{
    if (!g_MapLargeBlocks.load(std::memory_order_relaxed))
        return HeapBlock_Alloc(size);
    if (size > SIZE_MAX - kHeapHeaderSize)
        return nullptr;
    void* pBlock = Span_TakeLasting(size + kHeapHeaderSize);
    return pBlock != nullptr ? StartBlock(pBlock, size, kLasting) : nullptr;
}

void HeapBlock_Free(void* p)
{
    HeapHeader* pHeader = HeaderOf(p);
    EndBlock(pHeader);
    if (pHeader->span == kLasting)
        return;
    if (pHeader->span != 0)
        Span_Give(pHeader, pHeader->span);
    else
        std::free(pHeader);
}

void* HeapBlock_ResizeMapped(void* p, size_t newSize, bool clear)
{
    HeapHeader* pHeader = HeaderOf(p);
    const size_t span = pHeader->span;
    const size_t oldSize = pHeader->size;
    if (span == 0 || span == kLasting || newSize == 0 || newSize > SIZE_MAX - kHeapHeaderSize - kSpanPageBytes)
        return nullptr;
    const size_t need = newSize + kHeapHeaderSize;
    uint8_t* const pBytes = static_cast<uint8_t*>(p);
    if (need <= span)
    {
        // A block that shrinks to a small part of its span moves, giving the span back.
        if (need < span / 4)
            return nullptr;
        if (clear && newSize > oldSize)
            std::memset(pBytes + oldSize, 0, newSize - oldSize);
        SetSize(pHeader, newSize);
        return p;
    }
    // Past its span: a kept span holds it with pages that are already there, at the cost of a
    // copy; without one the system extends or moves the span, moving its pages without copying
    // them. A span extended grows by half at least, so a block growing in small steps does not
    // ask the system each time.
    if (const MemorySpan kept = Span_TakeKept(need, SIZE_MAX); kept.pBase != nullptr)
    {
        void* pNew = StartSpanBlock(kept, newSize, false);
        std::memcpy(pNew, p, oldSize);
        if (clear && !kept.fresh)
            std::memset(static_cast<uint8_t*>(pNew) + oldSize, 0, newSize - oldSize);
        HeapBlock_Free(p);
        return pNew;
    }
    size_t extended = Span_PageRound(std::max(need, span + span / 2));
    // From half a huge page on, a growing block takes whole huge pages: each stretch it grows
    // into then comes at one fault, where a part of one would come a small page at a time.
    if (extended >= kSpanHugeBytes / 2 && extended <= SIZE_MAX - kSpanHugeBytes)
        extended = (extended + kSpanHugeBytes - 1) & ~(kSpanHugeBytes - 1);
    void* pBase = extended != 0 ? Span_Extend(pHeader, span, oldSize + kHeapHeaderSize, extended) : nullptr;
    if (pBase == nullptr)
        return nullptr;
    pHeader = static_cast<HeapHeader*>(pBase);
    uint8_t* const pMoved = static_cast<uint8_t*>(pBase) + kHeapHeaderSize;
    // The pages past the old span come zeroed; the rest of the old span may hold old bytes.
    if (clear && oldSize + kHeapHeaderSize < span)
        std::memset(pMoved + oldSize, 0, std::min(newSize, span - kHeapHeaderSize) - oldSize);
    g_MappedByteTotal.fetch_add(static_cast<int64_t>(extended - span), std::memory_order_relaxed);
    pHeader->span = extended;
    SetSize(pHeader, newSize);
    return pMoved;
}

size_t HeapBlock_Size(const void* p)
{
    return HeaderOf(p)->size;
}

bool HeapBlock_Is(const void* p)
{
    return HeapMarkersBefore(p, 0);
}

void* AlignedBlock_Base(const void* p)
{
    uint32_t words[2];
    if (!ReadBefore(p, 8, words, sizeof(words)))
        return nullptr;
    if (words[0] != kAlignedMarker || (words[1] & kAlignedDistanceBit) == 0)
        return nullptr;
    const uintptr_t distance = words[1] & ~kAlignedDistanceBit;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (distance == 0)
        return nullptr;
    // Probed relative to p: nothing says the memory distance bytes back is mapped.
    if (!HeapMarkersBefore(p, distance))
        return nullptr;
    return reinterpret_cast<void*>(address - distance);
}

void AlignedBlock_Mark(void* pAligned, size_t distance)
{
    const uint32_t words[2] = {kAlignedMarker, static_cast<uint32_t>(distance) | kAlignedDistanceBit};
    std::memcpy(static_cast<uint8_t*>(pAligned) - sizeof(words), words, sizeof(words));
}

int64_t HeapBlock_Count()
{
    return g_HeapBlockCount.load(std::memory_order_relaxed);
}

int64_t HeapBlock_Bytes()
{
    return g_HeapByteTotal.load(std::memory_order_relaxed);
}

int64_t HeapBlock_MappedBytes()
{
    return g_MappedByteTotal.load(std::memory_order_relaxed);
}
