#pragma once
// The memory the interpreter's value stack lives in: one 32 KiB chunk per native entry into the
// interpreter, from a dedicated pool so that entering costs a free-list pop, not an allocation.

#include <cstddef>

constexpr size_t VM_STACK_CHUNK_SIZE = 32768;

// Empties the pool before the first entry of a run.
void VMStack_ResetPool();
// A 32 KiB chunk (the pool grows by a block of 31 chunks when it has none free); null only when
// memory runs out.
void* VMStack_TakeChunk();
// Gives a chunk back. A chunk that is not the pool's (the interpreter replaced it by a larger block
// while the stack grew) goes back to the memory manager instead.
void VMStack_ReturnChunk(void* chunk);
