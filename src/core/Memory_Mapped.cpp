#include "core/Memory_Mapped.h"

#include <bit>
#include <cstdlib>
#include <sys/mman.h>

namespace {
// Address space reserved for an array at first: untouched, it costs neither memory nor commit
// charge, but it does count against a limit on the process's address space. It holds a mark
// queue for 16 million entries; a larger array is moved as it grows past it. Where the system
// refuses it, the array is mapped at its size and moved as it grows.
constexpr size_t RESERVED_BYTES = size_t{1} << 28;
// Ahead of the entries, the size of the span mapped (a cache line, so entries stay aligned).
constexpr size_t HEADER_BYTES = 64;

void* Map(size_t bytes, int flags)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

size_t& SpanOf(void* base) { return *static_cast<size_t*>(base); }

void* Base(void* p) { return static_cast<char*>(p) - HEADER_BYTES; }
}  // namespace

void* MappedArray_Grow(void* p, size_t newBytes)
{
    size_t needed = newBytes + HEADER_BYTES;
    void* base = nullptr;
    size_t span = 0;
    if (!p) {
        span = needed > RESERVED_BYTES ? std::bit_ceil(needed) : RESERVED_BYTES;
        base = Map(span, MAP_NORESERVE);
        if (!base) {
            span = needed;
            base = Map(span, 0);
        }
    } else {
        base = Base(p);
        if (needed <= SpanOf(base))
            return p;
        span = std::bit_ceil(needed);
        base = mremap(base, SpanOf(base), span, MREMAP_MAYMOVE);
        if (base == MAP_FAILED)
            base = nullptr;
    }
    if (!base)
        std::abort();
    SpanOf(base) = span;
    return static_cast<char*>(base) + HEADER_BYTES;
}

void MappedArray_Free(void* p)
{
    if (p)
        munmap(Base(p), SpanOf(Base(p)));
}
