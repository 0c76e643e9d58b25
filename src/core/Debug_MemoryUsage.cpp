#include "core/Debug_MemoryUsage.h"

#include "core/Memory_Manager.h"

#include <malloc.h>

// STAND-IN: asks the C library for its bytes in use and counts only the memory manager's pools as
// free. The remote debugger's own version also subtracts the free cells of the property maps'
// value-cell pool.
void GetMemoryUsage(int64_t* pHeapBytes, int64_t* pFreeBytes)
{
    const int64_t freeBytes = MemoryManager::FreePoolBytes();
    const int64_t inUse = static_cast<int64_t>(mallinfo2().uordblks);
    if (pHeapBytes != nullptr)
        *pHeapBytes = inUse > freeBytes ? inUse - freeBytes : 0;
    if (pFreeBytes != nullptr)
        *pFreeBytes = freeBytes;
}
