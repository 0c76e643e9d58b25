#include "vm/Value_Text.h"

#include "vm/Code_Variable.h"
#include "vm/Method_Call.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// STAND-IN: the value text of the runtime (its number format, quoting inside containers, the
// shared recursion guard of the JSON writer) comes with the conversions; this covers what the
// object model prints.
namespace {
std::vector<const void*>& Visited()
{
    static std::vector<const void*> visited;
    return visited;
}

void Append(char** cursor, char** block, int32_t* capacity, const char* text)
{
    size_t used = static_cast<size_t>(*cursor - *block);
    size_t n = std::strlen(text);
    if (static_cast<size_t>(*capacity) < used + n + 1) {
        size_t grown = std::max(static_cast<size_t>(*capacity) * 2, used + n + 2);
        *block = static_cast<char*>(std::realloc(*block, grown));
        *cursor = *block + used;
        *capacity = static_cast<int32_t>(grown);
    }
    std::memcpy(*cursor, text, n + 1);
    *cursor += n;
}
}  // namespace

int32_t VisitedSet_Insert(const void* p)
{
    std::vector<const void*>& v = Visited();
    auto at = std::lower_bound(v.begin(), v.end(), p);
    int32_t pos = static_cast<int32_t>(at - v.begin());
    v.insert(at, p);
    return pos;
}

bool FindInSortedPointerTable(const void* p)
{
    return std::binary_search(Visited().begin(), Visited().end(), p);
}

void VisitedSet_Remove(int32_t position, const void* p)
{
    std::vector<const void*>& v = Visited();
    if (position >= 0 && static_cast<size_t>(position) < v.size() && v[static_cast<size_t>(position)] == p)
        v.erase(v.begin() + position);
}

// STAND-IN: see above.
void RValue_ToString(char** cursor, char** block, int32_t* capacity, const RValue* v)
{
    char number[512];
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
        if (std::isnan(v->val))
            Append(cursor, block, capacity, "NaN");
        else if (std::isinf(v->val))
            Append(cursor, block, capacity, v->val < 0 ? "-inf" : "inf");
        else if (std::fabs(v->val) < 9.2e18 && static_cast<double>(static_cast<int64_t>(v->val)) == v->val) {
            std::snprintf(number, sizeof number, "%" PRId64, static_cast<int64_t>(v->val));
            Append(cursor, block, capacity, number);
        } else {
            std::snprintf(number, sizeof number, "%.2f", v->val);
            Append(cursor, block, capacity, number);
        }
        break;
    case VALUE_BOOL:
        Append(cursor, block, capacity, v->val != 0.0 ? "1" : "0");
        break;
    case VALUE_INT32:
        std::snprintf(number, sizeof number, "%d", v->v32);
        Append(cursor, block, capacity, number);
        break;
    case VALUE_INT64:
        std::snprintf(number, sizeof number, "%" PRId64, v->v64);
        Append(cursor, block, capacity, number);
        break;
    case VALUE_STRING:
        if (const char* text = RValue_GetString(v))
            Append(cursor, block, capacity, text);
        break;
    case VALUE_UNDEFINED:
        Append(cursor, block, capacity, "undefined");
        break;
    case VALUE_UNSET:
        RuntimeError("STRING argument is unset");
        break;
    case VALUE_OBJECT: {
        if (!v->pObj) {
            Append(cursor, block, capacity, "null");
            break;
        }
        if (FindInSortedPointerTable(v->pObj)) {
            Append(cursor, block, capacity, "\"Warning: recursive struct found\"");
            break;
        }
        RValue method;
        GetProperty(v->pObj, &method, "toString");
        RValue result;
        RValue_SetUndefined(&result);
        int32_t pos = VisitedSet_Insert(v->pObj);
        CallMethodObject(v->pObj, v->pObj, &result, &method, 0, nullptr);
        VisitedSet_Remove(pos, v->pObj);
        if (const char* text = RValue_GetString(&result))
            Append(cursor, block, capacity, text);
        RValue_Empty(&result);
        break;
    }
    default:
        break;
    }
}
