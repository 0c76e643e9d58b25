// Every form of the global operator new and delete goes through the memory manager, so that the
// library containers of the runner share its pools and statistics. New memory is always
// zero-filled: code of the runner relies on fresh objects reading as zero.

#include "core/Memory_Manager.h"

#include <new>

namespace
{
// The default new alignment is what malloc and the pool cells give anyway.
void* NewBlock(std::size_t size, std::size_t alignment, const char* pFile, int line)
{
    // new of zero bytes still has to give a distinct pointer.
    if (size == 0)
        size = 1;
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        return MemoryManager::Alloc(size, pFile, line, true);
    return MemoryManager::AllocAligned(size, alignment, pFile, line, true);
}

void* NewBlockOrThrow(std::size_t size, std::size_t alignment, const char* pFile, int line)
{
    void* p = NewBlock(size, alignment, pFile, line);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size)
{
    return NewBlockOrThrow(size, 0, __FILE__, __LINE__);
}

void* operator new[](std::size_t size)
{
    return NewBlockOrThrow(size, 0, __FILE__, __LINE__);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, 0, __FILE__, __LINE__);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, 0, __FILE__, __LINE__);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, static_cast<std::size_t>(alignment), __FILE__, __LINE__);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, static_cast<std::size_t>(alignment), __FILE__, __LINE__);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, static_cast<std::size_t>(alignment), __FILE__, __LINE__);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, static_cast<std::size_t>(alignment), __FILE__, __LINE__);
}

void operator delete(void* p) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p);
}
