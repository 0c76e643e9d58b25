#pragma once

#include <cstdint>

// The memory measure of the remote debugger's status reply and of the memory manager's total:
// bytes in use on the C heap, less the bytes waiting on free lists; pFreeBytes receives those.
void GetMemoryUsage(int64_t* pHeapBytes, int64_t* pFreeBytes);
