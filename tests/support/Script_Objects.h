#pragma once
// Script objects as tests make them: object values and plain structs.

#include "vm/Object_Property.h"
#include "vm/RValue.h"
#include "vm/ZqObjectBase.h"

inline RValue ObjectValue(ZqObjectBase* obj)
{
    RValue v;
    v.pObj = obj;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

// A plain struct with the "[[Object]]" prototype.
inline ZqObjectBase* NewPlainStruct()
{
    RValue v;
    RValue_NewStruct(&v);
    Struct_InitPrototype(&v);
    return v.pObj;
}
