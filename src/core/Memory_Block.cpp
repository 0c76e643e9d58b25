/*
 * Tries the cell pools first for each request and turns to the heap for what they decline, keeping
 * no state of its own. Free, size and resize find out what a pointer is by asking the pools, then
 * the heap, then the aligned-block lookup, and a pointer that none of them knows is reported back
 * to the caller.
 */
#include "core/Memory_Block.h"

#include "core/Memory_Bucket.h"
#include "core/Memory_Heap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

void* Block_Alloc(CMemoryPools& pools, size_t size, bool clear, bool growing)
{
    if (void* pCell = pools.Alloc(size, clear))
        return pCell;
    return HeapBlock_Alloc(size, clear, growing);
}

bool Block_Free(CMemoryPools& pools, void* p)
{
    if (pools.Free(p))
        return true;
    if (HeapBlock_Is(p))
    {
        HeapBlock_Free(p);
        return true;
    }
    if (void* pBase = AlignedBlock_Base(p))
    {
        // An aligned block starts somewhere inside a heap block, so the base goes back to the
        // heap, not p.
        HeapBlock_Free(pBase);
        return true;
    }
    return false;
}

bool Block_Size(CMemoryPools& pools, const void* p, size_t* pSize)
{
    if (const size_t cellSize = pools.CellSizeOf(p))
    {
        *pSize = cellSize;
        return true;
    }
    if (HeapBlock_Is(p))
    {
        *pSize = HeapBlock_Size(p);
        return true;
    }
    // An aligned block keeps no size of its own: what lies between it and its heap block's end.
    if (void* pBase = AlignedBlock_Base(p))
    {
        // With p 48 bytes past the base of a 1000-byte heap block, 952 bytes are usable.
        const size_t distance = static_cast<size_t>(static_cast<const uint8_t*>(p) - static_cast<uint8_t*>(pBase));
        *pSize = HeapBlock_Size(pBase) - distance;
        return true;
    }
    return false;
}

bool Block_IsHeap(CMemoryPools& pools, const void* p)
{
    if (pools.CellSizeOf(p) != 0)
        return false;
    return HeapBlock_Is(p) || AlignedBlock_Base(p) != nullptr;
}

void* Block_Realloc(CMemoryPools& pools, void* p, size_t newSize, bool* pForeign, bool clearGrowth)
{
    size_t oldSize = 0;
    *pForeign = !Block_Size(pools, p, &oldSize);
    if (*pForeign)
        return nullptr;
    // oldSize is the usable size, not the size once asked for: a 50-byte request held in a 64-byte
    // cell counts as 64 here.
    if (newSize == oldSize)
        return p;
    if (newSize == 0)
    {
        Block_Free(pools, p);
        return nullptr;
    }
    // A block with a span of its own (never a cell, never an aligned block) mostly stays put.
    if (pools.CellSizeOf(p) == 0 && HeapBlock_Is(p))
        if (void* pResized = HeapBlock_ResizeMapped(p, newSize, clearGrowth))
            return pResized;
    // No clearing is asked for, since the copy overwrites the front anyway. Growing from 64 to 100
    // bytes copies 64 and then clears just the 36 after them.
    void* pNew = Block_Alloc(pools, newSize, false, newSize > oldSize);
    if (pNew == nullptr)
        return nullptr;
    const size_t kept = std::min(oldSize, newSize);
    std::memcpy(pNew, p, kept);
    if (clearGrowth && newSize > kept)
        std::memset(static_cast<uint8_t*>(pNew) + kept, 0, newSize - kept);
    Block_Free(pools, p);
    return pNew;
}
