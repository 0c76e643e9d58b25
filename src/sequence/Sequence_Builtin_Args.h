#pragma once
// What the sequence family's built-ins share: their object results and object arguments.
#include "vm/RValue.h"
#include "vm/ZqObjectBase.h"

// Makes the result the object; a null object leaves the result as it is.
inline void Sequence_GiveObject(RValue& result, ZqObjectBase* obj)
{
    if (!obj)
        return;
    RValue_Free(&result);
    result.pObj = obj;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

// The object an argument holds, when it holds one of that kind; null otherwise.
inline ZqObjectBase* Sequence_ObjectArg(const RValue* value, int32_t kind)
{
    if (RValue_Kind(value) != VALUE_OBJECT || !value->pObj)
        return nullptr;
    return value->pObj->m_kind == kind ? value->pObj : nullptr;
}
