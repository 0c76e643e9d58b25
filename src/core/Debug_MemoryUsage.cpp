#include "core/Debug_MemoryUsage.h"

#include "core/Memory_Manager.h"

#include <malloc.h>

int64_t (*g_pValueCellFreeBytes)() = nullptr;

void GetMemoryUsage(int64_t* pHeapBytes, int64_t* pFreeBytes)
{
    const int64_t freeBytes =
        MemoryManager::FreePoolBytes() + (g_pValueCellFreeBytes != nullptr ? g_pValueCellFreeBytes() : 0);
    const int64_t inUse = static_cast<int64_t>(mallinfo2().uordblks);
    if (pHeapBytes != nullptr)
        *pHeapBytes = inUse > freeBytes ? inUse - freeBytes : 0;
    if (pFreeBytes != nullptr)
        *pFreeBytes = freeBytes;
}
