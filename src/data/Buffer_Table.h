#pragma once
// The buffer table: scripts, extensions and the other subsystems name buffers by the index of a
// slot here. Slots are never compacted, so a handle keeps its meaning until its buffer is deleted.
#include <cstdint>

#include "data/Buffer_Class.h"

class Mutex;

// "g_pBufferMutex": the main thread holds it for the whole of every frame; native extension
// callbacks take it before they touch buffers. Built-ins run inside the frame and never take it.
Mutex& Buffer_FrameLock();

// Reserves the first free slot (growing the table to 32, then doubling) and returns it.
int32_t Buffer_AllocSlot();
// A new buffer in a reserved slot: Buffer_Fast for type 3, Buffer_Standard for 0, 1, 2 and 4.
// An unknown type raises the script error and leaves no slot reserved; a size that cannot be
// held with its alignment gives -1 without allocating.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A buffer over the bytes (a copy for type 3, which is then released when owned), with the used
// size set to count.
int32_t Buffer_CreateFromData(uint8_t* bytes, int32_t count, bool owns, int32_t type, int32_t alignment);
// A buffer made elsewhere takes a slot; the table owns it from then on.
int32_t Buffer_Adopt(IBuffer* buffer);
IBuffer* Buffer_Get(int32_t handle);
// What buffer_get_address gives scripts: a ptr payload that names the buffer, never an address
// (the buffer's block moves when it grows). A native library gets the address when it is passed.
uintptr_t Buffer_AddressHandle(int32_t handle);
// The current first usable byte of the live buffer the payload names; null for any other bits.
uint8_t* Buffer_AddressOfHandle(uintptr_t bits);
// Destroys the buffer of the slot, whatever its reference count, and frees the slot.
void Buffer_Delete(int32_t handle);
// At shutdown: every buffer, whatever the reference counts.
void Buffer_DeleteAll();
int32_t Buffer_CountInUse(int32_t* outCapacity);
int Buffer_WriteByIndex(int32_t handle, int type, const RValue* value);
int Buffer_WriteRawByIndex(int32_t handle, const void* bytes, int32_t count);
