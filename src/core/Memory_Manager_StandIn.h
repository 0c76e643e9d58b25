#pragma once

// The containers and text helpers of this folder allocate through MemoryManager. Until the memory
// manager itself is in the tree, a least stand-in with the same interface serves them.
#if __has_include("core/Memory_Manager.h")
#include "core/Memory_Manager.h"
#else

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

// STAND-IN: the real MemoryManager serves small blocks from pools and large ones from the C heap
// behind a 32-byte header, under "MemoryManagerMutex", and recognises its own blocks by the header
// markers. This one only keeps a set of the blocks it handed out so that IsAllocated can answer.
class MemoryManager
{
public:
    static void* Alloc(size_t size, const char* path, int line, bool clear)
    {
        if (size == 0)
            return nullptr;
        void* block = clear ? std::calloc(1, size) : std::malloc(size);
        if (block != nullptr)
        {
            std::lock_guard<std::mutex> lock(Lock());
            Blocks().insert(block);
        }
        return block;
    }

    static void Free(void* block)
    {
        if (block == nullptr)
            return;
        {
            std::lock_guard<std::mutex> lock(Lock());
            Blocks().erase(block);
        }
        std::free(block);
    }

    static void* Realloc(void* block, size_t size, const char* path, int line)
    {
        if (block == nullptr)
            return Alloc(size, path, line, true);
        if (size == 0)
        {
            Free(block);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(Lock());
        void* moved = std::realloc(block, size);
        if (moved != nullptr)
        {
            Blocks().erase(block);
            Blocks().insert(moved);
        }
        return moved;
    }

    static bool IsAllocated(const void* block)
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Blocks().count(const_cast<void*>(block)) != 0;
    }

    static int64_t HeapBlockCount()
    {
        std::lock_guard<std::mutex> lock(Lock());
        return static_cast<int64_t>(Blocks().size());
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::unordered_set<void*>& Blocks()
    {
        static std::unordered_set<void*> blocks;
        return blocks;
    }
};

#endif
