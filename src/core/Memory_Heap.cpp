#include "core/Memory_Heap.h"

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

struct HeapHeader
{
    uint64_t size;
    uint32_t markerA;
    uint32_t markerB;
    uint8_t unused[16];
};
static_assert(sizeof(HeapHeader) == kHeapHeaderSize);

constexpr uintptr_t kPageBytes = 4096;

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

HeapHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<HeapHeader*>(static_cast<uint8_t*>(const_cast<void*>(p)) - kHeapHeaderSize);
}
} // namespace

void* HeapBlock_Alloc(size_t size, bool clear)
{
    if (size > SIZE_MAX - kHeapHeaderSize)
        return nullptr;
    void* pBlock = clear ? std::calloc(1, size + kHeapHeaderSize) : std::malloc(size + kHeapHeaderSize);
    if (pBlock == nullptr)
        return nullptr;
    HeapHeader* pHeader = static_cast<HeapHeader*>(pBlock);
    pHeader->size = size;
    pHeader->markerA = kHeapMarkerA;
    pHeader->markerB = kHeapMarkerB;
    g_HeapBlockCount.fetch_add(1, std::memory_order_relaxed);
    g_HeapByteTotal.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    return static_cast<uint8_t*>(pBlock) + kHeapHeaderSize;
}

void HeapBlock_Free(void* p)
{
    HeapHeader* pHeader = HeaderOf(p);
    g_HeapBlockCount.fetch_sub(1, std::memory_order_relaxed);
    g_HeapByteTotal.fetch_sub(static_cast<int64_t>(pHeader->size), std::memory_order_relaxed);
    // A second free of the same pointer then no longer looks like one of ours.
    pHeader->markerA = 0;
    pHeader->markerB = 0;
    std::free(pHeader);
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
