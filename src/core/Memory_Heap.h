#pragma once

// Heap blocks of the memory manager: the size plus a 32-byte header, from the C heap or, for the
// largest blocks once the manager allows it, at the start of a span of pages of its own
// (core/Memory_Spans.h). The header holds the requested size (64 bits, where a 32-bit build kept
// a zero word and a 32-bit size), two marker words 24 and 20 bytes before the caller's pointer,
// by which Free recognises its own blocks among pointers of any origin, and the size of the
// block's span (0 on the C heap). Statistics count every heap block, pool pages included.

#include <cstddef>
#include <cstdint>

constexpr size_t kHeapHeaderSize = 32;
constexpr uint32_t kHeapMarkerA = 0xdeadc0de;
constexpr uint32_t kHeapMarkerB = 0xbaadb00b;
constexpr uint32_t kAlignedMarker = 0x1234abcd;
constexpr uint32_t kAlignedDistanceBit = 0x80000000u;

// Blocks of this size and more take spans of their own once allowed.
constexpr size_t kMappedBlockBytes = 256 * 1024;

// Allows (or stops) spans of their own for the largest blocks from now on; the blocks already
// made keep where they are. Off until the memory manager starts. Returns the setting it replaced.
bool HeapBlock_MapLargeBlocks(bool on);
// Null when the system has no room or the size cannot carry the header. With clear the block
// reads as zero; memory that comes zeroed from the system is not written. growing: the block
// replaces a smaller one and will likely grow on (see the span choice in Memory_Heap.cpp).
void* HeapBlock_Alloc(size_t size, bool clear = false, bool growing = false);
// A heap block in a span of its own resized where it lies, or moved to a kept span or with its
// pages by the system (p is then gone); growth is cleared when asked. Null, with p as it was,
// when p has no span, the new size is 0 or a small part of its span, or the system refuses:
// the caller then copies it.
void* HeapBlock_ResizeMapped(void* p, size_t newSize, bool clear);
// A block that is never freed (a pool's page), carved from the lasting spans once the manager
// maps large blocks (core/Memory_Spans.h), from the C heap before. Null when the system has no
// room. Freeing it only uncounts it.
void* HeapBlock_AllocLasting(size_t size);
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
// The bytes of the spans that heap blocks hold, and of the lasting blocks: memory in use that the
// C library's statistics leave out. Spans kept for reuse are not in it.
int64_t HeapBlock_MappedBytes();
