#include "vm/Json_Value.h"

#include "vm/RefString.h"

#include <json-c/json.h>

// STAND-IN: see the declaration. Numbers, bools and strings only; everything else is JSON null.
json_object* Json_WriteValue(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
        return json_object_new_double(v->val);
    case VALUE_BOOL:
        return json_object_new_boolean(v->val != 0.0);
    case VALUE_INT32:
        return json_object_new_int(v->v32);
    case VALUE_INT64:
        return json_object_new_int64(v->v64);
    case VALUE_STRING: {
        const char* text = RValue_GetString(v);
        return json_object_new_string(text ? text : "");
    }
    default:
        return nullptr;
    }
}
