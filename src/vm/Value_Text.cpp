#include "vm/Value_Text.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "vm/Code_Main.h"
#include "vm/JS_Convert.h"
#include "vm/Method_Call.h"
#include "vm/Number_Text.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"

namespace {

std::vector<const void*>& Visited()
{
    static std::vector<const void*> visited;
    return visited;
}

// Nested RValue_ToString calls, and arrays and structs whose text is being built.
int g_ConversionDepth = 0;
int g_ContainerDepth = 0;

struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Keeps a container in the visited set while its text is built, also when a toString throws.
struct VisitGuard {
    const void* pointer;
    int32_t position;
    explicit VisitGuard(const void* p) : pointer(p), position(VisitedSet_Insert(p)) {}
    ~VisitGuard() { VisitedSet_Remove(position, pointer); }
    VisitGuard(const VisitGuard&) = delete;
    VisitGuard& operator=(const VisitGuard&) = delete;
};

struct TextBuffer {
    char** cursor;
    char** block;
    int32_t* capacity;

    void Append(const char* text, size_t n)
    {
        const size_t used = *block != nullptr ? size_t(*cursor - *block) : 0;
        if (size_t(*capacity) < used + n + 1) {
            const size_t grown = std::max(size_t(*capacity) * 2, used + n + 2);
            char* bigger = static_cast<char*>(std::realloc(*block, grown));
            if (bigger == nullptr)
                throw std::bad_alloc();
            *block = bigger;
            *cursor = bigger + used;
            *capacity = int32_t(grown);
        }
        std::memcpy(*cursor, text, n);
        *cursor += n;
        **cursor = '\0';
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
};

void NumberText(TextBuffer& out, double d)
{
    char text[512];
    if (std::isnan(d)) {
        out.Append("NaN");
        return;
    }
    if (std::isinf(d)) {
        out.Append(d < 0 ? "-inf" : "inf");
        return;
    }
    const int64_t whole = TruncToInt64(d);
    // Out-of-range values truncate to INT64_MIN as well, but only -2^63 itself converts back equal.
    if (double(whole) == d) {
        out.Append(text, FormatInt64(text, sizeof text, whole));
        return;
    }
    out.Append(text, FormatFixed(text, sizeof text, d, 2));
}

void ArrayText(TextBuffer& out, const RValue* v)
{
    DepthGuard container(g_ContainerDepth);
    RefDynamicArrayOfRValue* array = v->pArray;
    if (array == nullptr || FindInSortedPointerTable(array)) {
        out.Append("\"Warning: recursive array found\"");
        return;
    }
    VisitGuard visit(array);
    out.Append("[ ");
    for (int32_t i = 0; i < array->m_length; ++i) {
        if (i > 0)
            out.Append(",");
        RValue element;
        RValue_SetUndefined(&element);
        RValue_GetIndexed(&element, const_cast<RValue*>(v), nullptr, i, false, false);
        struct Release {
            RValue* value;
            ~Release() { RValue_Empty(value); }
        } release{&element};
        RValue_ToString(out.cursor, out.block, out.capacity, &element);
    }
    out.Append(" ]");
}

void StructText(TextBuffer& out, const RValue* v)
{
    ZqObjectBase* obj = v->pObj;
    if (obj == nullptr) {
        out.Append("null");
        return;
    }
    DepthGuard container(g_ContainerDepth);
    if (FindInSortedPointerTable(obj)) {
        out.Append("\"Warning: recursive struct found\"");
        return;
    }
    VisitGuard visit(obj);

    RValue method;
    method.v64 = 0;
    method.flags = 0;
    method.kind = VALUE_UNSET;
    GetProperty(obj, &method, "toString");
    RValue result;
    RValue_SetUndefined(&result);
    struct Release {
        RValue* a;
        RValue* b;
        ~Release()
        {
            RValue_Empty(a);
            RValue_Empty(b);
        }
    } release{&method, &result};
    if (!JS_IsCallable(&method))
        return;
    if (CallMethodObject(obj, obj, &result, &method, 0, nullptr) == CONVERT_THROW)
        return;
    if (const char* text = RValue_GetString(&result))
        out.Append(text);
}

} // namespace

ConversionDepthScope::ConversionDepthScope()
{
    ++g_ConversionDepth;
}

ConversionDepthScope::~ConversionDepthScope()
{
    --g_ConversionDepth;
}

int32_t VisitedSet_Insert(const void* p)
{
    std::vector<const void*>& v = Visited();
    if (v.capacity() == 0)
        v.reserve(10);
    auto at = std::lower_bound(v.begin(), v.end(), p);
    const auto position = int32_t(at - v.begin());
    v.insert(at, p);
    return position;
}

bool FindInSortedPointerTable(const void* p)
{
    return std::binary_search(Visited().begin(), Visited().end(), p);
}

void VisitedSet_Remove(int32_t position, const void* p)
{
    std::vector<const void*>& v = Visited();
    if (position >= 0 && size_t(position) < v.size() && v[size_t(position)] == p) {
        v.erase(v.begin() + position);
        return;
    }
    std::fputs("This should not happen\n", stderr);
}

void RValue_ToString(char** cursor, char** block, int32_t* capacity, const RValue* v)
{
    if (g_ConversionDepth == 0)
        Visited().clear();
    DepthGuard conversion(g_ConversionDepth);
    TextBuffer out{cursor, block, capacity};
    char text[64];

    switch (RValue_Kind(v)) {
    case VALUE_REAL:
        NumberText(out, v->val);
        break;
    case VALUE_STRING:
        if (const char* s = RValue_GetString(v)) {
            if (g_ContainerDepth > 0) {
                out.Append("\"");
                out.Append(s);
                out.Append("\"");
            } else {
                out.Append(s);
            }
        }
        break;
    case VALUE_ARRAY:
        ArrayText(out, v);
        break;
    case VALUE_PTR:
        if (v->ptr == nullptr) {
            out.Append("null");
        } else {
            // Eight upper-case hex digits of the low 32 bits: the value is opaque, never an address.
            std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<uint64_t>(v->v64) & 0xFFFFFFFFu));
            out.Append(text);
        }
        break;
    case VALUE_UNDEFINED:
        out.Append("undefined");
        break;
    case VALUE_OBJECT:
        StructText(out, v);
        break;
    case VALUE_INT32:
        out.Append(text, FormatInt64(text, sizeof text, v->v32));
        break;
    case VALUE_INT64:
        out.Append(text, FormatInt64(text, sizeof text, v->v64));
        break;
    case VALUE_BOOL:
        out.Append(v->val != 0.0 ? "1" : "0");
        break;
    case VALUE_REF:
        out.Append("ref ");
        out.Append(text, FormatInt64(text, sizeof text, v->v32));
        break;
    case VALUE_UNSET:
        RuntimeError("STRING argument is unset");
        break;
    default:
        break;
    }
}

char* RValue_ToNewText(const RValue* v, int32_t initialSize)
{
    int32_t capacity = initialSize > 0 ? initialSize : 16;
    char* block = static_cast<char*>(std::calloc(size_t(capacity), 1));
    if (block == nullptr)
        return nullptr;
    char* cursor = block;
    try {
        RValue_ToString(&cursor, &block, &capacity, v);
    } catch (...) {
        std::free(block);
        throw;
    }
    const size_t length = size_t(cursor - block);
    if (char* fitted = static_cast<char*>(std::realloc(block, length + 1)))
        block = fitted;
    block[length] = '\0';
    return block;
}
