#include "vm/RefDynamicArrayOfRValue.h"

#include "core/Memory_Manager.h"

#include "vm/GC_Object.h"
#include "vm/RefString.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>

#include <cstdlib>
#include <cstring>

int64_t g_CurrentArrayOwner = 0;
bool g_ArrayCopyOnWrite = true;

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : ZqObjectBase(0, static_cast<int32_t>(VALUE_UNSET))
{
    m_kind = OBJECT_KIND_ARRAY;
    Object_RegisterNew(this);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    for (int32_t i = 0; i < m_length; ++i)
        if (RValue_KindIsRefCounted(m_elements[i].kind))
            RValue_Empty(&m_elements[i]);
    MM_FREE(m_elements);
    m_elements = nullptr;
    m_length = 0;
    m_capacity = 0;
}

void RefDynamicArrayOfRValue::ReleaseDeferredElements()
{
    // Every element that still holds something holds what only this thread may release. A run of
    // elements holding one text (an array filled with a constant text) lets go of it at once;
    // nothing reads the elements after this, the length being 0.
    for (int32_t i = 0; i < m_length;) {
        RValue* element = &m_elements[i];
        if (RValue_Kind(element) == VALUE_STRING && element->pRefString) {
            RefString* text = element->pRefString;
            int32_t n = 1;
            while (i + n < m_length && RValue_Kind(&m_elements[i + n]) == VALUE_STRING && m_elements[i + n].pRefString == text)
                ++n;
            RefString_ReleaseMany(text, n);
            i += n;
            continue;
        }
        if (RValue_KindIsRefCounted(element->kind) || RValue_Kind(element) == VALUE_PTR) {
            RValue_Free(element);
            RValue_SetUndefined(element);
        }
        ++i;
    }
    m_length = 0;
}

void RefDynamicArrayOfRValue::Resize(int64_t length)
{
    if (length <= m_length)
        return;
    if (length > m_capacity) {
        // Room grows geometrically, so an array filled one element at a time is copied a bounded
        // number of times; the length scripts see stays exactly what was asked for.
        const size_t bytes = sizeof(RValue) * static_cast<size_t>(length);
        RValue* grown = nullptr;
        int64_t capacity = std::max<int64_t>(length, std::min<int64_t>(int64_t{m_capacity} * 2, INT32_MAX));
        if (length <= INT32_MAX) {
            capacity = std::max<int64_t>(capacity, 4);
            // The room past the length is cleared below as the length reaches it, not here.
            grown = static_cast<RValue*>(MM_RESIZE(m_elements, sizeof(RValue) * static_cast<size_t>(capacity)));
            if (!grown && capacity > length) {
                capacity = length;
                grown = static_cast<RValue*>(MM_RESIZE(m_elements, bytes));
            }
        }
        if (!grown) {
            RuntimeError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
            return;
        }
        m_elements = grown;
        m_capacity = static_cast<int32_t>(capacity);
    }
    // Growing by one element (an array filled in a loop) clears it in place, without a call.
    if (length - m_length == 1)
        std::memset(m_elements + m_length, 0, sizeof(RValue));
    else
        std::memset(m_elements + m_length, 0, sizeof(RValue) * static_cast<size_t>(length - m_length));
    m_length = static_cast<int32_t>(length);
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    GC_QueueValues(m_elements, m_length);
    return true;
}

void RefDynamicArrayOfRValue::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void RefDynamicArrayOfRValue::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    FreeVars(this, keepMap, list);
    // What only the main thread may release stays in its element: the main thread releases the
    // elements of every array on the list before it deletes any (DeferredFreeList::Drain), in one
    // pass over each array instead of a list entry per element.
    bool pending = false;
    for (int32_t i = 0; i < m_length; ++i) {
        RValue* element = &m_elements[i];
        // Numbers hold nothing to release, and the block goes as a whole: a test each, no call.
        if (!RValue_KindIsRefCounted(element->kind) && RValue_Kind(element) != VALUE_PTR)
            continue;
        if (list && RValue_ReleaseIsMainThreadOnly(element))
            pending = true;
        else
            RValue_Empty(element);
    }
    if (!pending)
        m_length = 0;
    if (list)
        list->AddArray(this);
    else
        delete this;
}

RefDynamicArrayOfRValue* CreateArrayRef()
{
    RefDynamicArrayOfRValue* array = new RefDynamicArrayOfRValue();
    array->m_refCount = 1;
    return array;
}

void ArrayAppendValue(RefDynamicArrayOfRValue* array, const RValue* value)
{
    if (array == nullptr || value == nullptr)
        return;
    // The value may live in the array itself, whose elements move as it grows.
    RValue copy;
    RValue_SetUndefined(&copy);
    RValue_Assign(&copy, value);
    array->Resize(int64_t(array->m_length) + 1);
    array->m_elements[array->m_length - 1] = copy;
}

void ArrayFromValues(RValue* result, int count, ...)
{
    RValue_Free(result);
    result->pArray = CreateArrayRef();
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    if (count <= 0)
        return;
    result->pArray->Resize(count);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        RValue* element = &result->pArray->m_elements[i];
        if (text != nullptr)
            RValue_SetString(element, text);
        else
            RValue_SetReal(element, real);
    }
    va_end(args);
}

RefDynamicArrayOfRValue* ArrayClone(RefDynamicArrayOfRValue* source, int64_t owner)
{
    RefDynamicArrayOfRValue* clone = CreateArrayRef();
    clone->m_owner = owner;
    clone->Resize(source->m_length);
    {
        ContextStackScope scope(clone);
        for (int32_t i = 0; i < source->m_length; ++i)
            RValue_Assign(&clone->m_elements[i], &source->m_elements[i]);
    }
    ArrayRelease(source);
    return clone;
}
