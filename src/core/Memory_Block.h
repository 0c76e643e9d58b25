#pragma once

// How one request is served by a pool set and the heap: cells for the sizes the pools take once
// the set is set up, heap blocks for the rest. The memory manager runs these on its own pool set
// (left unset-up while the pools are not allowed, and for good in the large-block-only build);
// tests run them on pool sets of their own. The pool set takes its lock for each of its steps;
// heap blocks need none.

#include <cstddef>

class CMemoryPools;

// Null when neither a cell nor a heap block can be had. A cleared cell is cleared whole.
// growing: see HeapBlock_Alloc.
void* Block_Alloc(CMemoryPools& pools, size_t size, bool clear, bool growing = false);
// False when p is not a block of the set or of the heap (the caller hands it to the C library).
bool Block_Free(CMemoryPools& pools, void* p);
// The usable size of a block; false for a pointer that is not one.
bool Block_Size(CMemoryPools& pools, const void* p, size_t* pSize);
// Heap blocks and aligned blocks over them; cells and other pointers answer false.
bool Block_IsHeap(CMemoryPools& pools, const void* p);
// p is not null. Null with *pForeign set when p is not a block; null for new size 0 (p freed) or
// when no new block can be had (p kept). Growth beyond the old block reads as zero unless
// clearGrowth is false, when the caller writes it before reading it.
void* Block_Realloc(CMemoryPools& pools, void* p, size_t newSize, bool* pForeign, bool clearGrowth = true);
