#include "core/Memory_Manager.h"

#include "core/Memory_Block.h"
#include "core/Memory_Bucket.h"
#include "core/Memory_Cache.h"
#include "core/Memory_Heap.h"
#include "core/Console.h"
#include "core/Debug_MemoryUsage.h"

#include <atomic>
#include <cstdio>
#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Constant-initialised: allocations arrive before any constructor of this program has run, and
// after the last destructor, so none of this is ever constructed or destroyed at run time.
constinit CMemoryPools g_Pools;
// Each thread's cells in front of the pools' lock; trivially destroyed, closed by its own hook.
constinit thread_local CCellCache t_Cells{true};
constinit std::atomic<int> g_Corrupted{0};
constinit std::atomic<MemoryOutOfMemoryFn> g_pOutOfMemoryHandler{nullptr};

constexpr size_t kOutOfMemoryTextSize = 1024;
constexpr double kBytesPerMegabyte = 1048576.0;

// Takes no lock: the measure, the callback and the console may all allocate.
void PrintTotal(MemoryDumpCallback pCallback, void* pUserData)
{
    int64_t used = 0;
    GetMemoryUsage(&used, nullptr);
    if (pCallback != nullptr)
        pCallback(pUserData, "totalUsed", used);
    g_pErrorConsole->Printf("Total memory used = %lld(0x%08llx) bytes %.2fMB\n", static_cast<long long>(used),
                            static_cast<unsigned long long>(used), static_cast<double>(used) / kBytesPerMegabyte);
}

// Set on a thread whose failed requests are reported later by another (see DeferOutOfMemory).
constinit thread_local bool t_DeferOutOfMemory = false;
constinit thread_local size_t t_DeferredSize = 0;

void ReportOrDeferOutOfMemory(size_t size)
{
    if (t_DeferOutOfMemory) {
        if (t_DeferredSize == 0)
            t_DeferredSize = size;
        return;
    }
    MemoryManager::ReportOutOfMemory(size);
}

} // namespace

void MemoryManager::ReportOutOfMemory(size_t size)
{
    MemoryOutOfMemoryFn pHandler = g_pOutOfMemoryHandler.load();
    if (pHandler == nullptr)
        return;
    PrintTotal(nullptr, nullptr);
    char text[kOutOfMemoryTextSize];
    std::snprintf(text, sizeof(text), "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    // The handler raises a runtime error, which allocates.
    pHandler(text);
}

bool MemoryManager::DeferOutOfMemory(bool defer)
{
    const bool was = t_DeferOutOfMemory;
    t_DeferOutOfMemory = defer;
    return was;
}

size_t MemoryManager::TakeDeferredOutOfMemory()
{
    const size_t size = t_DeferredSize;
    t_DeferredSize = 0;
    return size;
}

void* MemoryManager::Alloc(size_t size, const char* pFile, int line, bool clear)
{
    void* p = TryAlloc(size, pFile, line, clear);
    if (p == nullptr && size != 0)
        ReportOrDeferOutOfMemory(size);
    return p;
}

void* MemoryManager::TryAlloc(size_t size, const char* pFile, int line, bool clear)
{
    if (size == 0)
        return nullptr;
    if (void* pCell = t_Cells.Alloc(g_Pools, size, clear))
        return pCell;
    return Block_Alloc(g_Pools, size, clear);
}

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char* pFile, int line, bool clear)
{
    if (size == 0)
        return nullptr;
    // The distance back to the block is kept in 31 bits.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kAlignedDistanceBit)
        return nullptr;
    if (size > SIZE_MAX - (alignment - 1))
    {
        ReportOrDeferOutOfMemory(size);
        return nullptr;
    }
    void* pBlock = Alloc(size + alignment - 1, pFile, line, false);
    if (pBlock == nullptr)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(pBlock);
    const uintptr_t aligned = (start + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
    void* p = reinterpret_cast<void*>(aligned);
    // A pool cell is aligned to its size, which is at least the alignment: only heap blocks move,
    // and a heap block's header leaves room for the marks even when it moves by less than 8.
    if (aligned != start)
        AlignedBlock_Mark(p, aligned - start);
    if (clear)
        std::memset(p, 0, size);
    return p;
}

void MemoryManager::Free(void* p)
{
    if (p == nullptr || t_Cells.Free(g_Pools, p))
        return;
    if (!Block_Free(g_Pools, p))
        std::free(p);
}

namespace
{
void* ReallocBlock(void* p, size_t newSize, const char* pFile, int line, bool clearGrowth)
{
    if (p == nullptr)
        return MemoryManager::Alloc(newSize, pFile, line, clearGrowth);
    bool foreign = false;
    void* pNew = Block_Realloc(g_Pools, p, newSize, &foreign, clearGrowth);
    if (foreign)
    {
        g_pDebugConsole->Printf("Why are we reallocing a block that we didn't alloc?!\n");
        std::abort();
    }
    if (pNew == nullptr && newSize != 0)
        ReportOrDeferOutOfMemory(newSize);
    return pNew;
}
} // namespace

void* MemoryManager::Realloc(void* p, size_t newSize, const char* pFile, int line)
{
    return ReallocBlock(p, newSize, pFile, line, true);
}

void* MemoryManager::Resize(void* p, size_t newSize, const char* pFile, int line)
{
    return ReallocBlock(p, newSize, pFile, line, false);
}

void* MemoryManager::ReallocInto(void** ppBlock, size_t newSize, const char* pFile, int line)
{
    void* p = Realloc(*ppBlock, newSize, pFile, line);
    // A failed request leaves the old block allocated: keep the caller's hold on it.
    if (p != nullptr || newSize == 0)
        *ppBlock = p;
    return p;
}

bool MemoryManager::IsAllocated(const void* p)
{
    return p != nullptr && Block_IsHeap(g_Pools, p);
}

size_t MemoryManager::BlockSize(const void* p)
{
    size_t size = 0;
    if (p == nullptr || !Block_Size(g_Pools, p, &size))
        return 0;
    return size;
}

void MemoryManager::KeepFreedLargeBlocks()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

void MemoryManager::Init()
{
    KeepFreedLargeBlocks();
    // The build for the address sanitizer never allows them, nor spans of their own for the
    // largest blocks: each block then stands alone, watched by the sanitizer.
#ifndef RUNNER_MM_LARGE_ONLY
    g_Pools.SetUp();
    HeapBlock_MapLargeBlocks(true);
#endif
}

void MemoryManager::DumpTotal(MemoryDumpCallback pCallback, void* pUserData)
{
    PrintTotal(pCallback, pUserData);
}

int64_t MemoryManager::FreePoolBytes()
{
    return g_Pools.FreeBytes() + g_StackChunkPool.FreeCount() * static_cast<int64_t>(g_StackChunkPool.kCellSize);
}

int64_t MemoryManager::HeapBlockCount()
{
    return HeapBlock_Count();
}

int64_t MemoryManager::HeapBytes()
{
    return HeapBlock_Bytes();
}

void MemoryManager::SetOutOfMemoryHandler(MemoryOutOfMemoryFn pHandler)
{
    g_pOutOfMemoryHandler.store(pHandler);
}

void MemoryManager::ReportCorruption()
{
    int expected = 0;
    g_Corrupted.compare_exchange_strong(expected, 1);
}

void MemoryManager::ReportCorruption(void* pBlock, size_t pageSize, size_t cellSize)
{
    ReportCorruption();
}

bool MemoryManager::IsCorrupted()
{
    return g_Corrupted.load() != 0;
}

void MemoryManager::LogEvent(const char* pFormat, ...)
{
}

// Every form of the global operator new and delete goes through the memory manager, so that the
// library containers of the runner share its pools and statistics. They live in this file so
// that any program linking the manager gets them: the sanitizer's runtime defines them too, and
// a separate object of the engine library would never be pulled in ahead of it. New memory is
// always zero-filled: code of the runner relies on fresh objects reading as zero.

namespace
{
// The default new alignment is what malloc and the pool cells give anyway.
void* NewBlock(std::size_t size, std::size_t alignment, const char* pFile, int line)
{
    // new of zero bytes still has to give a distinct pointer.
    if (size == 0)
        size = 1;
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        return MemoryManager::Alloc(size, pFile, line, true);
    return MemoryManager::AllocAligned(size, alignment, pFile, line, true);
}

void* NewBlockOrThrow(std::size_t size, std::size_t alignment, const char* pFile, int line)
{
    void* p = NewBlock(size, alignment, pFile, line);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size)
{
    return NewBlockOrThrow(size, 0, __FILE__, __LINE__);
}

void* operator new[](std::size_t size)
{
    return NewBlockOrThrow(size, 0, __FILE__, __LINE__);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, 0, __FILE__, __LINE__);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, 0, __FILE__, __LINE__);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, static_cast<std::size_t>(alignment), __FILE__, __LINE__);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, static_cast<std::size_t>(alignment), __FILE__, __LINE__);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, static_cast<std::size_t>(alignment), __FILE__, __LINE__);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, static_cast<std::size_t>(alignment), __FILE__, __LINE__);
}

void operator delete(void* p) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p);
}

char* MM_CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MM_ALLOC(n, false));
    std::memcpy(copy, text, n);
    return copy;
}
