#pragma once

// The one allocator of the runner. Small requests (1 to 512 bytes, and exactly 16 KB) come from
// fixed-size cell pools once start-up allows them; everything else is a block behind a 32-byte
// header, on the C heap or, from 256 KB on, in pages of its own that are kept for reuse when
// freed (core/Memory_Spans.h). The global operator new and delete are routed here as well, so memory from
// any of these paths is released only through MemoryManager::Free. Each thread keeps a small
// cache of free cells (core/Memory_Cache.h), so that most small requests take no lock; a cell
// freed on another thread is reused there, and a thread's cells go back to the pools when it ends.
//
// Built with RUNNER_MM_LARGE_ONLY (the sanitizer configuration), every request takes the heap
// path so that AddressSanitizer watches each block on its own; the pools themselves stay
// available as classes (core/Memory_Bucket.h).

#include <cstddef>
#include <cstdint>

// Receives the formatted "Memory allocation failed: ..." text; start-up installs the runner's own.
typedef void (*MemoryOutOfMemoryFn)(const char* pText);
// Called by DumpTotal with the key "totalUsed" and the byte count.
typedef void (*MemoryDumpCallback)(void* pUserData, const char* pKey, int64_t value);

class MemoryManager
{
public:
    // Null for size 0, and on failure (after the out-of-memory report).
    static void* Alloc(size_t size, const char* pFile, int line, bool clear);
    // As Alloc, but a failure makes no report: a caller that can say better what was asked for
    // (a damaged file's refusal) checks for null and says it.
    static void* TryAlloc(size_t size, const char* pFile, int line, bool clear);
    // alignment is a power of two.
    static void* AllocAligned(size_t size, size_t alignment, const char* pFile, int line, bool clear);
    // Null is ignored; a pointer the manager did not hand out goes to the C library's free.
    static void Free(void* p);
    // Null block: a new zeroed block. New size 0: frees and returns null. Growth is zeroed.
    // On failure the old block stays allocated and null is returned.
    static void* Realloc(void* p, size_t newSize, const char* pFile, int line);
    // As Realloc, but the growth is left as it comes: the caller writes it before reading it.
    static void* Resize(void* p, size_t newSize, const char* pFile, int line);
    // As Realloc, and the result is stored through ppBlock (left alone when the request fails).
    static void* ReallocInto(void** ppBlock, size_t newSize, const char* pFile, int line);
    template <class T>
    static T* ReallocInto(T** ppBlock, size_t newSize, const char* pFile, int line)
    {
        return static_cast<T*>(ReallocInto(reinterpret_cast<void**>(ppBlock), newSize, pFile, line));
    }

    // True for heap blocks and aligned blocks over them; pool cells answer false.
    static bool IsAllocated(const void* p);
    // The bytes a block handed out by the manager may use (a cell's whole size, a heap block's
    // requested size); 0 for null and for any other pointer.
    static size_t BlockSize(const void* p);

    // Allows the pools from now on (never withdrawn) and keeps freed large blocks (below).
    static void Init();
    // Keeps the C heap's freed large blocks in the process rather than handing them back to the
    // system at each free: a block of megabytes freed and asked for again (a script array rebuilt
    // every frame, a software GL driver's per-draw memory) then costs no fresh pages. Idempotent.
    static void KeepFreedLargeBlocks();

    // Prints the memory in use on the error console and hands it to pCallback when given.
    static void DumpTotal(MemoryDumpCallback pCallback = nullptr, void* pUserData = nullptr);

    // Bytes sitting on the free lists of the selectable pools and of the interpreter's chunk pool.
    static int64_t FreePoolBytes();

    // Statistics of heap blocks (pool pages are heap blocks; pool cells are not counted here).
    static int64_t HeapBlockCount();
    static int64_t HeapBytes();

    static void SetOutOfMemoryHandler(MemoryOutOfMemoryFn pHandler);
    // What a failed request does: prints the memory in use and hands the "Memory allocation
    // failed" text for size bytes to the handler.
    static void ReportOutOfMemory(size_t size);
    // While this thread defers, a failed request calls no handler (the runner's raises a script
    // error, which only the game's thread may do): it fails (null, or std::bad_alloc from new)
    // and its size is kept until TakeDeferredOutOfMemory, for the game's thread to report.
    // Returns the thread's previous setting.
    static bool DeferOutOfMemory(bool defer);
    // The size of this thread's first failed request since the last call, or 0.
    static size_t TakeDeferredOutOfMemory();

    // Marks the process as having seen memory corruption; the pools call it before stopping.
    static void ReportCorruption();
    static void ReportCorruption(void* pBlock, size_t pageSize, size_t cellSize);
    static bool IsCorrupted();

    // Appends to the memory log when one is open; this runner opens none, so nothing happens.
    static void LogEvent(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));
};

// The callers' usual spelling: the source path and line of the request are filled in.
#define MM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define MM_TRY_ALLOC(size, clear) MemoryManager::TryAlloc((size), __FILE__, __LINE__, (clear))
#define MM_ALLOC_ALIGNED(size, alignment, clear) \
    MemoryManager::AllocAligned((size), (alignment), __FILE__, __LINE__, (clear))
#define MM_REALLOC(p, size) MemoryManager::Realloc((p), (size), __FILE__, __LINE__)
#define MM_RESIZE(p, size) MemoryManager::Resize((p), (size), __FILE__, __LINE__)
#define MM_REALLOC_INTO(pp, size) MemoryManager::ReallocInto((pp), (size), __FILE__, __LINE__)
#define MM_FREE(p) MemoryManager::Free(p)

// A memory-manager copy of a text, freed with MM_FREE; null for null.
char* MM_CopyText(const char* text);
