#pragma once
// Arrays that grow by doubling while the collector works (the mark queue, the lists of dead
// objects) live in address space reserved up front: growing one moves nothing, and its pages are
// only touched as entries are written, a few at a time. Copying the entries into a larger block,
// or having the system move the pages, puts work proportional to the whole array into one step.

#include <cstddef>

// Room for newBytes, holding what p held (null p: new, zeroed room). Aborts when the system has
// no memory left: the callers cannot go on without the room.
void* MappedArray_Grow(void* p, size_t newBytes);

// Gives back what MappedArray_Grow returned (null p: nothing).
void MappedArray_Free(void* p);

// Doubles a mapped array's capacity in entries (to minimum when it has none), keeping its entries.
template <typename T, typename Count>
void MappedArray_Double(T*& p, Count& capacity, Count minimum)
{
    Count doubled = capacity > 0 ? capacity * 2 : minimum;
    p = static_cast<T*>(MappedArray_Grow(p, sizeof(T) * static_cast<size_t>(doubled)));
    capacity = doubled;
}
