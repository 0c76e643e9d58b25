#pragma once

// Heap blocks of the memory manager: malloc of the size plus a 32-byte header. The header holds
// the requested size (64 bits, where a 32-bit build kept a zero word and a 32-bit size) and two
// marker words 24 and 20 bytes before the caller's pointer, by which Free recognises its own
// blocks among pointers of any origin. Statistics count every heap block, pool pages included.

#include <cstddef>
#include <cstdint>

constexpr size_t kHeapHeaderSize = 32;
constexpr uint32_t kHeapMarkerA = 0xdeadc0de;
constexpr uint32_t kHeapMarkerB = 0xbaadb00b;
constexpr uint32_t kAlignedMarker = 0x1234abcd;
constexpr uint32_t kAlignedDistanceBit = 0x80000000u;

// Null when the C heap has no room or the size cannot carry the header. With clear the block
// reads as zero; the C heap then skips writing memory that comes zeroed from the system.
void* HeapBlock_Alloc(size_t size, bool clear = false);
// p must be a heap block (HeapBlock_Is).
void HeapBlock_Free(void* p);
size_t HeapBlock_Size(const void* p);
// True when both markers stand before p. Safe for any pointer to at least one readable byte.
bool HeapBlock_Is(const void* p);

// The heap block under an aligned address (marker word and distance before it), or null.
void* AlignedBlock_Base(const void* p);
// Writes the two marker words before pAligned, which lies distance bytes into its heap block.
void AlignedBlock_Mark(void* pAligned, size_t distance);

int64_t HeapBlock_Count();
int64_t HeapBlock_Bytes();
