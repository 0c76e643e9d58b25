#include "data/Value_Serialise.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <vector>

namespace {

// Deeper nesting is neither written nor read: it would only come from a damaged stream or a
// structure no save needs, and each level costs native stack.
constexpr int SERIALISE_MAX_DEPTH = 512;

void WriteNumber(IBuffer* buffer, int type, double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    buffer->Write(type, &v);
}

void WriteInt64(IBuffer* buffer, int64_t bits)
{
    RValue v;
    v.v64 = bits;
    v.flags = 0;
    v.kind = VALUE_INT64;
    buffer->Write(eBuffer_U64, &v);
}

// Each read clears ok when its value is not there whole.
int64_t ReadInt64(IBuffer* buffer, bool& ok)
{
    RValue v;
    RValue_SetReal(&v, 0.0);
    ok = buffer->Read(eBuffer_U64, &v) == 0 && ok;
    return RValue_Kind(&v) == VALUE_INT64 ? v.v64 : 0;
}

int32_t ReadInt32(IBuffer* buffer, bool& ok)
{
    RValue v;
    RValue_SetReal(&v, 0.0);
    ok = buffer->Read(eBuffer_S32, &v) == 0 && ok;
    return RValue_Kind(&v) == VALUE_INT32 ? v.v32 : 0;
}

double ReadDouble(IBuffer* buffer, bool& ok)
{
    RValue v;
    RValue_SetReal(&v, 0.0);
    ok = buffer->Read(eBuffer_F64, &v) == 0 && ok;
    return v.val;
}

void Serialise(const RValue* value, IBuffer* buffer, std::vector<const void*>& open)
{
    uint32_t kind = RValue_Kind(value);
    RefDynamicArrayOfRValue* array = kind == VALUE_ARRAY ? value->pArray : nullptr;
    bool cycle = false;
    for (const void* p : open)
        cycle = cycle || p == array;
    // An array inside itself has no end in this format: the inner visit is written as undefined.
    if (array != nullptr && (cycle || open.size() >= SERIALISE_MAX_DEPTH)) {
        WriteNumber(buffer, eBuffer_U32, VALUE_UNDEFINED);
        return;
    }
    WriteNumber(buffer, eBuffer_U32, value->kind);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        WriteNumber(buffer, eBuffer_F64, value->val);
        break;
    case VALUE_STRING:
        buffer->WriteString(RValue_GetString(value));
        break;
    case VALUE_ARRAY:
        if (array == nullptr)
            break;
        WriteNumber(buffer, eBuffer_S32, array->m_length);
        open.push_back(array);
        for (int32_t i = 0; i < array->m_length; ++i)
            Serialise(&array->m_elements[i], buffer, open);
        open.pop_back();
        break;
    case VALUE_PTR:
        WriteInt64(buffer, static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr)));
        break;
    case VALUE_INT32:
        WriteNumber(buffer, eBuffer_S32, value->v32);
        break;
    case VALUE_INT64:
    case VALUE_REF:
        WriteInt64(buffer, value->v64);
        break;
    default:
        break;
    }
}

void Deserialise(RValue* value, IBuffer* buffer, int depth, bool& ok)
{
    value->v64 = 0;
    uint32_t kind = static_cast<uint32_t>(ReadInt32(buffer, ok)) & KIND_MASK;
    value->kind = kind;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        value->val = ReadDouble(buffer, ok);
        break;
    case VALUE_STRING: {
        char* text = buffer->ReadString();
        ok = text != nullptr && ok;
        RValue_InitString(value, text != nullptr ? text : "");
        MM_FREE(text);
        break;
    }
    case VALUE_ARRAY: {
        int32_t length = ReadInt32(buffer, ok);
        // Every element takes at least its kind word: a length beyond what is left is damage.
        int64_t left = int64_t{buffer->m_Size} - (buffer->m_Type == eBuffer_Wrap ? 0 : buffer->m_Cursor);
        if (length < 0 || depth >= SERIALISE_MAX_DEPTH)
            length = 0;
        if (length > left / 4)
            length = static_cast<int32_t>(left > 0 ? left / 4 : 0);
        RefDynamicArrayOfRValue* array = CreateArrayRef();
        value->pArray = array;
        if (length > 0)
            array->Resize(length);
        for (int32_t i = 0; i < array->m_length; ++i)
            Deserialise(&array->m_elements[i], buffer, depth + 1, ok);
        break;
    }
    case VALUE_PTR:
        // The bits are kept as an opaque value; the value never owns what they might name.
        value->v64 = ReadInt64(buffer, ok);
        value->flags &= ~static_cast<uint32_t>(RVF_OWNS_POINTER);
        break;
    case VALUE_INT32:
        value->v32 = ReadInt32(buffer, ok);
        break;
    case VALUE_INT64:
    case VALUE_REF:
        value->v64 = ReadInt64(buffer, ok);
        break;
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_NULL:
        break;
    default:
        // Vectors, accessors, iterators and unknown kinds carry no payload here; a value of
        // such a kind with nothing behind it is not one the runtime can use.
        value->kind = VALUE_UNDEFINED;
        break;
    }
}

} // namespace

void RValue_Serialise(const RValue* value, IBuffer* buffer)
{
    if (value == nullptr || buffer == nullptr)
        return;
    std::vector<const void*> open;
    Serialise(value, buffer, open);
}

bool RValue_Deserialise(RValue* value, IBuffer* buffer)
{
    if (value == nullptr || buffer == nullptr)
        return false;
    bool ok = true;
    Deserialise(value, buffer, 0, ok);
    return ok;
}
