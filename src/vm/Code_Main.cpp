/*
 * Reads and writes script values through an optional index, where ARRAY_INDEX_NONE means the value
 * as a whole. RValue_GetIndexed serves reads and also hands out element pointers for nested
 * writes, while RValue_SetIndexed stores through ArraySetElement into AssignOrSetProperty. A slot
 * holding a property object is not overwritten by that last step: its accessor routine runs
 * instead. An index out of range is left in g_IndexError rather than raised here.
 */
#include "vm/Code_Main.h"

#include "vm/GC_Object.h"
#include "vm/Object_Property.h"
#include "vm/RuntimeError.h"

#include <cstddef>

IndexErrorRecord g_IndexError;
ZqObjectBase* g_CurrentReadOwner = nullptr;
RefDynamicArrayOfRValue* g_LastArrayWritten = nullptr;

namespace {
// Slot order of a property object; CreatePropertyObject fills its slots in the same order.
enum { PROPERTY_SELF = 0, PROPERTY_READ = 1, PROPERTY_WRITE = 2 };

ZqObjectBase* OwnerOrGlobal(ZqObjectBase* owner) { return owner ? owner : g_pGlobalObject; }

// A null array is recorded with length 0.
void RecordIndexError(int32_t index, const RefDynamicArrayOfRValue* array)
{
    g_IndexError.m_set = true;
    g_IndexError.m_index = index;
    g_IndexError.m_index2 = 0;
    g_IndexError.m_length = array ? array->m_length : 0;
    g_IndexError.m_extra = -1;
}

// Slots of a property object are written only by CreatePropertyObject; anything else there
// reads as missing.
void* PropertySlot(ZqObjectBase* property, int which)
{
    if (!property->m_slots || property->m_numSlots <= which)
        return nullptr;
    const RValue& slot = property->m_slots[which];
    return RValue_Kind(&slot) == VALUE_PTR ? slot.ptr : nullptr;
}

// The object bound at creation wins over the caller's self, which serves only when the bound slot
// is null.
ZqObjectBase* PropertySelf(ZqObjectBase* property, CInstance* self)
{
    ZqObjectBase* bound = static_cast<ZqObjectBase*>(PropertySlot(property, PROPERTY_SELF));
    ZqObjectBase* target = bound ? bound : AsObject(self);
    if (!target)
        RuntimeError("Dynamically bound property called with NULL self");
    return target;
}

// The accessor writes into a local, so the old content of result stays alive until the routine has
// returned and is released just before the new value replaces it.
void ReadProperty(RValue* result, ZqObjectBase* property, CInstance* self, int32_t index)
{
    auto read = reinterpret_cast<TAccessorRoutine>(PropertySlot(property, PROPERTY_READ));
    if (!read)
        RuntimeError("Unable to get property");
    CInstance* target = AsInstance(PropertySelf(property, self));
    RValue indexValue;
    indexValue.v64 = index;
    indexValue.flags = 0;
    indexValue.kind = VALUE_INT64;
    RValue* args[1] = {&indexValue};
    RValue value;
    RValue_SetUndefined(&value);
    read(value, target, target, 1, args);
    if (RValue_KindIsRefCounted(result->kind))
        RValue_Free(result);
    *result = value;
    // Only arrays, objects and accessors that are not null are reported to the collector, with the
    // top of the context stack as their holder.
    uint32_t kind = RValue_Kind(result);
    if ((kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && result->pObj)
        GCWriteBarrier(GetContextStackTop(), result->pObj);
}

// Makes v a new empty array value.
void MakeEmptyArray(RValue* v, ZqObjectBase* barrierOwner)
{
    // The old content is released first, so v must already hold a valid value. The barrier then
    // ties the new array to whatever object or array contains v.
    RValue_Free(v);
    v->pArray = CreateArrayRef();
    v->flags = 0;
    v->kind = VALUE_ARRAY;
    GCWriteBarrier(barrierOwner, v->pArray);
}
}  // namespace

bool RValue_IsPropertyObject(const RValue* v)
{
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// A read leaves a value in result; a fetch for write leaves a VALUE_PTR to the element, which must
// itself be an array. For a[2][3] = v, fetching index 2 makes that element an array and returns
// its address, ready for the store at index 3. The address holds only as long as the outer array's
// element block stays where it is. False means that result has no element.
bool RValue_GetIndexed(RValue* result, RValue* source, CInstance* self, int32_t index, bool forWrite, bool grow)
{
    uint32_t kind = RValue_Kind(source);
    // Reading the array as a whole shares it by reference; no elements are copied here.
    if (kind == VALUE_ARRAY && index == ARRAY_INDEX_NONE) {
        if (source->pArray)
            ArraySetOwner(source->pArray);
        RValue_Assign(result, source);
        return true;
    }
    if (kind != VALUE_ARRAY && index != ARRAY_INDEX_NONE) {
        // Indexing for write turns any value that is not an array into an empty one, and its
        // former content is lost. For a read, only a property object may take an index.
        if (forWrite) {
            MakeEmptyArray(source, OwnerOrGlobal(g_CurrentReadOwner));
            kind = VALUE_ARRAY;
        } else if (!RValue_IsPropertyObject(source)) {
            RuntimeError("trying to index a variable which is not an array");
            return false;
        }
    }
    if (kind == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* array = source->pArray;
        if (array)
            ArraySetOwner(array);
        if (index >= 0 && array) {
            // Cloned before growing, so that the other holders never see the new length.
            if (g_ArrayCopyOnWrite && forWrite && grow && array->m_owner != g_CurrentArrayOwner) {
                array = ArrayClone(array, g_CurrentArrayOwner);
                source->pArray = array;
                GCWriteBarrier(OwnerOrGlobal(g_CurrentReadOwner), array);
            }
            // Writing index 5 of a 3-element array resizes it to 6. The sum is made in 64 bits
            // because the largest int32 index plus one would overflow.
            if (forWrite && grow && index >= array->m_length)
                array->Resize(int64_t{index} + 1);
            if (index < array->m_length) {
                RValue* element = &array->m_elements[index];
                if (forWrite) {
                    if (RValue_Kind(element) != VALUE_ARRAY)
                        MakeEmptyArray(element, array);
                    if (RValue_KindIsRefCounted(result->kind))
                        RValue_Free(result);
                    result->ptr = element;
                    result->flags = 0;
                    result->kind = VALUE_PTR;
                    g_LastArrayWritten = array;
                } else {
                    g_LastArrayWritten = nullptr;
                    // The element's accessor runs with no index, because the index was already
                    // used to reach the element.
                    if (RValue_IsPropertyObject(element))
                        ReadProperty(result, element->pObj, self, ARRAY_INDEX_NONE);
                    else
                        RValue_Assign(result, element);
                }
                return true;
            }
        }
        // Reached for a negative index, a null array, or an index past the end that was not
        // allowed to grow it. The result becomes 0 and the caller decides what to raise.
        RecordIndexError(index, array);
        if (RValue_KindIsRefCounted(result->kind))
            RValue_Free(result);
        RValue_SetReal(result, 0.0);
        return false;
    }
    // What is left is a property object, whose accessor receives the index even when it is
    // ARRAY_INDEX_NONE, or a plain value read without one.
    if (RValue_IsPropertyObject(source)) {
        ReadProperty(result, source->pObj, self, index);
        return true;
    }
    RValue_Assign(result, source);
    return true;
}

void RValue_SetIndexed(RValue* dest, RValue* value, CInstance* self, int32_t index)
{
    uint32_t kind = RValue_Kind(dest);
    // This test comes before the array is made below, so an indexed write to a property object
    // reaches its write routine instead of replacing the object.
    if ((kind != VALUE_ARRAY && index == ARRAY_INDEX_NONE) || RValue_IsPropertyObject(dest)) {
        AssignOrSetProperty(dest, value, self, index);
        return;
    }
    if (kind != VALUE_ARRAY || !dest->pArray)
        MakeEmptyArray(dest, OwnerOrGlobal(GetContextStackTop()));
    if (index == ARRAY_INDEX_NONE) {
        if (RValue_Kind(value) == VALUE_ARRAY && value->pArray)
            ArraySetOwner(value->pArray);
        RValue_Assign(dest, value);
        return;
    }
    RefDynamicArrayOfRValue* array = dest->pArray;
    // An array with a single reference is written in place even when its owner differs, since
    // nobody else can see the change. Otherwise the clone takes its place in dest before the
    // write, and the other holders keep the old elements.
    if (g_ArrayCopyOnWrite && array->m_owner != g_CurrentArrayOwner && array->m_refCount != 1) {
        array = ArrayClone(array, g_CurrentArrayOwner);
        dest->pArray = array;
        GCWriteBarrier(OwnerOrGlobal(GetContextStackTop()), array);
    }
    ArraySetOwner(array);
    ArraySetElement(array, value, self, index);
}

// Grows the array as needed. Immutable arrays raise an error and negative indices are only
// recorded; either way the array is unchanged.
void ArraySetElement(RefDynamicArrayOfRValue* array, RValue* value, CInstance* self, int32_t index)
{
    if (array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) {
        RuntimeError("Unable to write to immutable array");
        return;
    }
    if (index < 0) {
        RecordIndexError(index, array);
        return;
    }
    if (index >= array->m_length) {
        // The value may itself be an element of this array; find it again after the move.
        RValue* oldBlock = array->m_elements;
        // Tested against the old block and old length, before Resize can move them. With value at
        // element 2 of 4 and index 9, the array grows to 10 and value is set to element 2 of the
        // new block.
        bool inside = oldBlock && value >= oldBlock && value < oldBlock + array->m_length;
        ptrdiff_t offset = inside ? value - oldBlock : 0;
        array->Resize(int64_t{index} + 1);
        if (inside)
            value = array->m_elements + offset;
    }
    // The scope lasts until the function returns, so it covers the whole assignment, including a
    // write accessor that it may run.
    ContextStackScope owner(array);
    AssignOrSetProperty(&array->m_elements[index], value, self, index);
}

void AssignOrSetProperty(RValue* slot, RValue* value, CInstance* self, int32_t index)
{
    if (RValue_IsPropertyObject(slot)) {
        ZqObjectBase* property = slot->pObj;
        auto write = reinterpret_cast<TAccessorRoutine>(PropertySlot(property, PROPERTY_WRITE));
        if (!write) {
            RuntimeError("Unable to set property");
            return;
        }
        CInstance* target = AsInstance(PropertySelf(property, self));
        RValue indexValue;
        indexValue.v64 = index;
        indexValue.flags = 0;
        indexValue.kind = VALUE_INT64;
        // The routine finds the new value in args[0] and the index in args[1]; argc counts the
        // value alone.
        RValue* args[2] = {value, &indexValue};
        // Starts as a real 0 so that it can be freed even if the routine leaves it alone, and is
        // freed afterwards in case the routine stored something there.
        RValue ignored;
        ignored.v64 = 0;
        ignored.flags = 0;
        ignored.kind = VALUE_REAL;
        write(ignored, target, target, 1, args);
        RValue_Free(&ignored);
        return;
    }
    // They are the same when an element is assigned to itself, and then nothing needs doing.
    if (slot != value)
        RValue_Assign(slot, value);
}

// Any of the three parts may be null. Without boundSelf the caller's self is used; a missing
// routine raises an error only when that access is tried.
ZqObjectBase* CreatePropertyObject(ZqObjectBase* boundSelf, TAccessorRoutine read, TAccessorRoutine write)
{
    ZqObjectBase* property = AllocObject(3, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_PROPERTY, true);
    void* parts[3] = {boundSelf, reinterpret_cast<void*>(read), reinterpret_cast<void*>(write)};
    for (int i = 0; i < 3; ++i) {
        // PropertySlot accepts nothing but VALUE_PTR, so even null parts are stored with that
        // kind.
        property->m_slots[i].ptr = parts[i];
        property->m_slots[i].flags = 0;
        property->m_slots[i].kind = VALUE_PTR;
    }
    Object_InstallClass(property);
    property->m_class = "Property";
    property->m_prototype = nullptr;
    return property;
}

// Returns the address of the element itself, not a copy, and does not run a property object's
// accessor. An index out of range gives null without touching g_IndexError.
RValue* ArrayElementForRead(RValue* arrayValue, int32_t index)
{
    uint32_t kind = RValue_Kind(arrayValue);
    if (kind == VALUE_UNSET) {
        RuntimeError("ARRAY argument is unset");
        return nullptr;
    }
    if (kind != VALUE_ARRAY || !arrayValue->pArray)
        return nullptr;
    RefDynamicArrayOfRValue* array = arrayValue->pArray;
    return index >= 0 && index < array->m_length ? &array->m_elements[index] : nullptr;
}
