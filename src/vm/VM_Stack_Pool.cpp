#include "vm/VM_Stack_Pool.h"

#include "core/Memory_Bucket.h"
#include "core/Memory_Manager.h"

namespace {
bool s_poolReset = false;
}

void VMStack_ResetPool()
{
    // Blocks are never given back, so the pool is emptied once per process: emptying it again on
    // a restart would only lose the blocks it already holds.
    if (s_poolReset)
        return;
    g_StackChunkPool.Init();
    s_poolReset = true;
}

void* VMStack_TakeChunk()
{
    return g_StackChunkPool.Alloc(false);
}

void VMStack_ReturnChunk(void* chunk)
{
    if (chunk == nullptr)
        return;
    if (!g_StackChunkPool.FreeCell(chunk))
        MemoryManager::Free(chunk);
}
