#pragma once

#include <cstdint>

#include "core/Memory_Manager.h"

// Reallocates a slot array to n > 0 slots, the new ones null. When memory runs out the old storage
// stays; a shrink then only shortens the length.
template <typename T>
void PointerArray_Resize(T*& array, int32_t& length, int32_t n)
{
    T* grown = static_cast<T*>(MemoryManager::Realloc(array, sizeof(T) * static_cast<size_t>(n), __FILE__, __LINE__));
    if (grown == nullptr)
    {
        if (n < length)
            length = n;
        return;
    }
    for (int32_t i = length; i < n; ++i)
        grown[i] = nullptr;
    array = grown;
    length = n;
}

// The length and slot array both array forms keep, in this order, after any dispatch pointer.
template <typename T>
struct cPointerSlots
{
    int32_t Length() const { return m_length; }
    T& operator[](int32_t index) { return m_pArray[index]; }
    const T& operator[](int32_t index) const { return m_pArray[index]; }

    int32_t m_length = 0;
    T* m_pArray = nullptr;
};

// Growable pointer arrays. cArray<T*> only forgets the elements it drops; cOwningArrayDelete<T*>
// deletes them and cOwningArrayFree<T*> frees them through the memory manager. The element slot
// is virtual so that an owner can decide per table what dropping an entry means.
template <typename T>
class cArray : public cPointerSlots<T>
{
public:
    cArray() = default;
    explicit cArray(int32_t length) { SetLength(length); }
    cArray(const cArray&) = delete;
    cArray& operator=(const cArray&) = delete;

    virtual ~cArray()
    {
        // Derived owners have already dropped their elements; only the storage is left.
        MemoryManager::Free(m_pArray);
    }

    virtual void DropElement(int32_t index) { m_pArray[index] = nullptr; }

    // Resizes to exactly n slots: dropped slots go through DropElement in ascending order, new slots
    // are null. A negative length is taken as 0.
    void SetLength(int32_t n)
    {
        if (n < 0)
            n = 0;
        if (n == m_length)
            return;
        for (int32_t i = n; i < m_length; ++i)
            DropElement(i);
        if (n == 0)
        {
            MemoryManager::Free(m_pArray);
            m_pArray = nullptr;
            m_length = 0;
            return;
        }
        PointerArray_Resize(m_pArray, m_length, n);
    }

    using cPointerSlots<T>::m_length;
    using cPointerSlots<T>::m_pArray;
};

template <typename T>
class cOwningArrayDelete : public cArray<T>
{
public:
    using cArray<T>::cArray;
    ~cOwningArrayDelete() override { this->SetLength(0); }

    void DropElement(int32_t index) override
    {
        delete this->m_pArray[index];
        this->m_pArray[index] = nullptr;
    }
};

template <typename T>
class cOwningArrayFree : public cArray<T>
{
public:
    using cArray<T>::cArray;
    ~cOwningArrayFree() override { this->SetLength(0); }

    void DropElement(int32_t index) override
    {
        MemoryManager::Free(const_cast<void*>(static_cast<const void*>(this->m_pArray[index])));
        this->m_pArray[index] = nullptr;
    }
};

// An array of memory blocks. Elements may also point at memory the array does not own (such as
// the loaded game data); only blocks the memory manager recognises are freed.
template <typename T>
class cARRAY_MEMORY : public cPointerSlots<T>
{
public:
    cARRAY_MEMORY() = default;
    cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
    cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;
    ~cARRAY_MEMORY() { Clear(); }

    void Clear()
    {
        if (m_pArray == nullptr)
        {
            m_length = 0;
            return;
        }
        for (int32_t i = 0; i < m_length; ++i)
        {
            void* element = const_cast<void*>(static_cast<const void*>(m_pArray[i]));
            if (element != nullptr && MemoryManager::IsAllocated(element))
                MemoryManager::Free(element);
            m_pArray[i] = nullptr;
        }
        MemoryManager::Free(m_pArray);
        m_pArray = nullptr;
        m_length = 0;
    }

    // Shrinking does not free the elements it cuts off: the caller may have handed them on.
    void SetLength(int32_t n)
    {
        if (n < 0)
            n = 0;
        if (n == 0)
        {
            Clear();
            return;
        }
        PointerArray_Resize(m_pArray, m_length, n);
    }

    using cPointerSlots<T>::m_length;
    using cPointerSlots<T>::m_pArray;
};
