#include "core/Debug_MemoryUsage.h"

#include "core/Memory_Heap.h"
#include "core/Memory_Manager.h"

#include <cstddef>
#include <malloc.h>

// A sanitizer's allocator serves malloc in place of the C library's, whose statistics then stay
// empty; it keeps its own count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RUNNER_HEAP_COUNTED_BY_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RUNNER_HEAP_COUNTED_BY_SANITIZER 1
#endif
#endif

#ifdef RUNNER_HEAP_COUNTED_BY_SANITIZER
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

int64_t (*g_pValueCellFreeBytes)() = nullptr;

namespace
{
// The C heap's bytes in use, the blocks the C library maps on their own (its largest) included.
int64_t CHeapBytesInUse()
{
#ifdef RUNNER_HEAP_COUNTED_BY_SANITIZER
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}
} // namespace

void GetMemoryUsage(int64_t* pHeapBytes, int64_t* pFreeBytes)
{
    const int64_t freeBytes =
        MemoryManager::FreePoolBytes() + (g_pValueCellFreeBytes != nullptr ? g_pValueCellFreeBytes() : 0);
    const int64_t inUse = CHeapBytesInUse() + HeapBlock_MappedBytes();
    if (pHeapBytes != nullptr)
        *pHeapBytes = inUse > freeBytes ? inUse - freeBytes : 0;
    if (pFreeBytes != nullptr)
        *pFreeBytes = freeBytes;
}
