#pragma once
// Script arrays: collector objects shared by reference and copied on write.

#include "vm/ZqObjectBase.h"

enum : int32_t {
    ARRAY_FLAG_IMMUTABLE = 1,
};

struct RefDynamicArrayOfRValue : public ZqObjectBase {
    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override;

    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;

    // Main thread, for a dead array the freeing thread left on a list: releases what its elements
    // still hold (see FreeDeferred) and leaves it empty.
    void ReleaseDeferredElements();
    // Lengthens the array to exactly length elements (its room may grow further); new elements are the number 0.
    // A length the runtime cannot hold raises the out-of-memory error.
    void Resize(int64_t length);

    int32_t m_refCount = 0;
    int32_t m_arrayFlags = 0;
    RValue* m_elements = nullptr;
    int64_t m_owner = 0;
    int32_t m_length = 0;
    // Elements the block has room for (at least m_length).
    int32_t m_capacity = 0;
};

// The identity of the code frame that is running; new and first-copied arrays are stamped with it.
extern int64_t g_CurrentArrayOwner;
// Copy-on-write of shared arrays (options flag 0x20000000); on until the game data says otherwise.
extern bool g_ArrayCopyOnWrite;

// Inline: every copy of an array value onto the stack and every release of one counts.
inline void ArrayAddRef(RefDynamicArrayOfRValue* array) { ++array->m_refCount; }
inline void ArrayRelease(RefDynamicArrayOfRValue* array) { --array->m_refCount; }
// Stamps an array that has no owner yet with the running frame's identity. Inline: every element
// access runs it.
inline void ArraySetOwner(RefDynamicArrayOfRValue* array)
{
    if (array->m_owner == 0)
        array->m_owner = g_CurrentArrayOwner;
}
// A new empty array with reference count 1 and no owner.
RefDynamicArrayOfRValue* CreateArrayRef();
// Appends a copy of value, the array growing by one element.
void ArrayAppendValue(RefDynamicArrayOfRValue* array, const RValue* value);
// Makes result a new array of count elements from count pairs of arguments (double real,
// const char* text): element i is a copy of the text when one is given, else the real.
void ArrayFromValues(RValue* result, int count, ...);
// A private copy of source for owner; source loses one reference.
RefDynamicArrayOfRValue* ArrayClone(RefDynamicArrayOfRValue* source, int64_t owner);
