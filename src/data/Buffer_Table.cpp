/*
 * Keeps an array of buffer pointers in which a buffer's handle is simply its index. A slot goes
 * from null to the reserved mark, then to a live pointer, and back to null when the buffer is
 * deleted. Creation takes a slot first and fills it afterwards, while lookups go through
 * Buffer_Get, which hides both empty and reserved slots. The alloc lock covers the search for a
 * slot, the growth of the array and the return of a reservation.
 */
#include "data/Buffer_Table.h"

#include "core/Memory_Manager.h"
#include "core/Mutex.h"
#include "data/Buffer_Class.h"
#include "vm/Extension_Calls.h"
#include "vm/RuntimeError.h"

#include <climits>
#include <cstring>

namespace {

IBuffer** s_slots = nullptr;
// Stays 0 until the first allocation, then goes 32, 64, 128 and so on; it does not shrink.
int32_t s_capacity = 0;

// Marks a slot whose buffer is still being made: it is neither free nor handed out by Buffer_Get.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(uintptr_t{1});

Mutex& AllocLock()
{
    static Mutex lock("Buffer_Alloc");
    return lock;
}

// Clears the slot only while it still holds the mark, so a live buffer is not dropped.
void Unreserve(int32_t slot)
{
    AllocLock().Enter();
    if (slot >= 0 && slot < s_capacity && s_slots[slot] == kReserved)
        s_slots[slot] = nullptr;
    AllocLock().Leave();
}


} // namespace

Mutex& Buffer_FrameLock()
{
    static Mutex lock("g_pBufferMutex");
    return lock;
}

// The mark is set under the lock, so a second caller cannot be given the same slot. The caller
// must then store a buffer or unreserve the slot, or it stays taken.
int32_t Buffer_AllocSlot()
{
    AllocLock().Enter();
    int32_t slot = -1;
    for (int32_t i = 0; i < s_capacity; ++i) {
        if (s_slots[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        // With 32 slots all taken, the array becomes 64 long and slot 32 is returned. The upper
        // half must start as null, since null is what the search takes as free.
        int32_t grown = s_capacity == 0 ? 32 : s_capacity * 2;
        auto* slots = static_cast<IBuffer**>(MM_ALLOC(sizeof(IBuffer*) * static_cast<size_t>(grown), true));
        if (s_capacity > 0)
            memcpy(slots, s_slots, sizeof(IBuffer*) * static_cast<size_t>(s_capacity));
        MM_FREE(s_slots);
        slot = s_capacity;
        s_slots = slots;
        s_capacity = grown;
    }
    s_slots[slot] = kReserved;
    AllocLock().Leave();
    return slot;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment)
{
    int32_t slot = Buffer_AllocSlot();
    if (type < eBuffer_Fixed || type > eBuffer_VBuffer) {
        // Given back before the error is raised, so the slot is free however that call ends.
        Unreserve(slot);
        RuntimeError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                     "buffer_vbuffer");
        return -1;
    }
    if (!Buffer_SizeFits(size, alignment)) {
        Unreserve(slot);
        return -1;
    }
    IBuffer* buffer = type == eBuffer_Fast ? static_cast<IBuffer*>(new Buffer_Fast(size, type, alignment))
                                           : new Buffer_Standard(size, type, alignment);
    s_slots[slot] = buffer;
    return slot;
}

int32_t Buffer_CreateFromData(uint8_t* bytes, int32_t count, bool owns, int32_t type, int32_t alignment)
{
    // For the types other than 3 the buffer works directly on the caller's bytes, so without owns
    // they must outlive it.
    IBuffer* buffer;
    if (type == eBuffer_Fast) {
        buffer = new Buffer_Fast(count, type, alignment);
        buffer->WriteRaw(eBuffer_U8, bytes, count);
        buffer->m_Cursor = 0;
        if (owns)
            MM_FREE(bytes);
    } else {
        buffer = new Buffer_Standard(bytes, count, type, alignment, owns);
    }
    buffer->m_UsedSize = buffer->m_Size < count ? buffer->m_Size : count;
    return Buffer_Adopt(buffer);
}

// The buffer must come from new, because Buffer_Delete destroys it with delete.
int32_t Buffer_Adopt(IBuffer* buffer)
{
    int32_t slot = Buffer_AllocSlot();
    s_slots[slot] = buffer;
    return slot;
}

IBuffer* Buffer_Get(int32_t handle)
{
    if (handle < 0 || handle >= s_capacity)
        return nullptr;
    IBuffer* buffer = s_slots[handle];
    return buffer == kReserved ? nullptr : buffer;
}

namespace {

// A tag in the top bits keeps buffer handles apart from every other ptr payload.
constexpr uintptr_t kAddressTag = uintptr_t(0x42554600) << 32;
constexpr uintptr_t kAddressTagMask = uintptr_t(0xffffffff) << 32;

void* NativePointerOf(const RValue* value)
{
    return Buffer_AddressOfHandle(reinterpret_cast<uintptr_t>(value->ptr));
}

// The comma expression installs the hook while statics are initialised; the bool exists only to
// carry it.
const bool s_nativePointers = (g_pNativePointerOf = NativePointerOf, true);

} // namespace

// Handle 5 gives 0x4255460000000005: the tag above, the handle in the low 32 bits.
uintptr_t Buffer_AddressHandle(int32_t handle)
{
    return kAddressTag | uintptr_t(uint32_t(handle));
}

uint8_t* Buffer_AddressOfHandle(uintptr_t bits)
{
    if ((bits & kAddressTagMask) != kAddressTag)
        return nullptr;
    const uint32_t handle = uint32_t(bits);
    // A larger value would turn negative in the cast below.
    if (handle > uint32_t(INT32_MAX))
        return nullptr;
    IBuffer* buffer = Buffer_Get(int32_t(handle));
    return buffer != nullptr ? buffer->m_pData : nullptr;
}

void Buffer_Delete(int32_t handle)
{
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr)
        return;
    // Cleared first, so a lookup during the destructor finds null.
    s_slots[handle] = nullptr;
    delete buffer;
}

void Buffer_DeleteAll()
{
    // Empty and reserved slots are passed over, and the array itself is kept.
    for (int32_t i = 0; i < s_capacity; ++i)
        Buffer_Delete(i);
}

void Buffer_FreeAll()
{
    Buffer_DeleteAll();
}

int32_t Buffer_CountInUse(int32_t* outCapacity)
{
    int32_t count = 0;
    for (int32_t i = 0; i < s_capacity; ++i)
        if (Buffer_Get(i) != nullptr)
            ++count;
    if (outCapacity != nullptr)
        *outCapacity = s_capacity;
    return count;
}

int Buffer_WriteByIndex(int32_t handle, int type, const RValue* value)
{
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) {
        RuntimeError("Illegal Buffer Index %d", handle);
        return -1;
    }
    return buffer->Write(type, value);
}

int Buffer_WriteRawByIndex(int32_t handle, const void* bytes, int32_t count)
{
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) {
        RuntimeError("Illegal Buffer Index %d", handle);
        return -1;
    }
    return buffer->WriteRaw(eBuffer_U8, bytes, count);
}
