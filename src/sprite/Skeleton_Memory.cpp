// The skeleton layer's allocator: the memory manager unless a caller installs its own.
#include "core/Memory_Manager.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Skeleton_Sprite.h"

namespace {

void* ManagerAlloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
void ManagerFree(void* p) { MemoryManager::Free(p); }
void* ManagerRealloc(void* p, size_t size) { return MemoryManager::Realloc(p, size, __FILE__, __LINE__); }

SkAllocatorHooks s_Hooks = {ManagerAlloc, ManagerFree, ManagerRealloc};

} // namespace

void SkAllocator_Set(const SkAllocatorHooks& hooks) { s_Hooks = hooks; }

// A zero-byte request still gets a distinct block, as the containers expect.
void* SkAlloc(size_t size) { return s_Hooks.alloc(size ? size : 1); }

void SkFree(void* p)
{
    if (p)
        s_Hooks.free(p);
}

void Skeleton_UseMemoryManager() { s_Hooks = {ManagerAlloc, ManagerFree, ManagerRealloc}; }
