#pragma once
// Script objects as tests make them: object values and plain structs.

#include "vm/Object_Property.h"
#include "vm/RValue.h"
#include "vm/Value_Text.h"
#include "vm/ZqObjectBase.h"

#include <cstdlib>
#include <string>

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

// The general text form of a value, as show_debug_message prints it.
inline std::string ValueText(const RValue* v)
{
    int32_t capacity = 16;
    char* block = static_cast<char*>(std::malloc(size_t(capacity)));
    block[0] = '\0';
    char* cursor = block;
    std::string text;
    try {
        RValue_ToString(&cursor, &block, &capacity, v);
        text.assign(block, size_t(cursor - block));
    } catch (...) {
        std::free(block);
        throw;
    }
    std::free(block);
    return text;
}
