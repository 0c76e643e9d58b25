#pragma once

#include <cstdint>

// The memory measure of the remote debugger's status reply and of the memory manager's total:
// bytes in use on the C heap and in the memory manager's own mappings (its largest blocks and its
// pools' pages), less the bytes waiting on free lists (the memory manager's pools and the
// interpreter's free value cells); pFreeBytes receives those.
void GetMemoryUsage(int64_t* pHeapBytes, int64_t* pFreeBytes);
// The free value cells' bytes: the interpreter fills it when it is linked in.
extern int64_t (*g_pValueCellFreeBytes)();
