#pragma once
// Indexed access to values: element reads and writes, copy-on-write of shared arrays, and
// native "Property" accessor objects.

#include "vm/RefDynamicArrayOfRValue.h"

// Accessor routine form: the built-in form with an array of value pointers.
using TAccessorRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue** args);

// Filled when an index is out of range; callers read it to raise their own messages, then clear it.
struct IndexErrorRecord {
    bool m_set = false;
    int32_t m_index = 0;
    int32_t m_index2 = 0;
    int32_t m_length = 0;
    int32_t m_extra = -1;
};
extern IndexErrorRecord g_IndexError;

// The object whose variable the last object-variable read came from (null: the global object).
extern ZqObjectBase* g_CurrentReadOwner;
// The array that the last fetch for write indexed into (null after a read).
extern RefDynamicArrayOfRValue* g_LastArrayWritten;

bool RValue_GetIndexed(RValue* result, RValue* source, CInstance* self, int32_t index, bool forWrite, bool grow);
void RValue_SetIndexed(RValue* dest, RValue* value, CInstance* self, int32_t index);
void ArraySetElement(RefDynamicArrayOfRValue* array, RValue* value, CInstance* self, int32_t index);
void AssignOrSetProperty(RValue* slot, RValue* value, CInstance* self, int32_t index);
ZqObjectBase* CreatePropertyObject(ZqObjectBase* boundSelf, TAccessorRoutine read, TAccessorRoutine write);
RValue* ArrayElementForRead(RValue* arrayValue, int32_t index);
// True when v holds a native "Property" accessor object.
bool RValue_IsPropertyObject(const RValue* v);
