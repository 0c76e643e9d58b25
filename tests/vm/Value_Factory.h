#pragma once

#include <cstdint>
#include <string>

#include "vm/RValue.h"

// Values of every primitive kind for the conversion and comparison tables. Each owns its value
// and releases it when it goes.
class Val {
public:
    Val() { RValue_SetUndefined(&m_v); }
    ~Val() { RValue_Empty(&m_v); }
    Val(const Val& other)
    {
        RValue_SetUndefined(&m_v);
        RValue_Assign(&m_v, &other.m_v);
    }
    Val& operator=(const Val& other)
    {
        RValue_Assign(&m_v, &other.m_v);
        return *this;
    }

    static Val Real(double d)
    {
        Val v;
        RValue_SetReal(&v.m_v, d);
        return v;
    }
    static Val Bool(bool b)
    {
        Val v;
        RValue_SetBool(&v.m_v, b);
        return v;
    }
    static Val BoolRaw(double d)
    {
        Val v;
        v.m_v.val = d;
        v.m_v.kind = VALUE_BOOL;
        return v;
    }
    static Val Str(const char* text)
    {
        Val v;
        RValue_SetString(&v.m_v, text);
        return v;
    }
    static Val Int32(int32_t i) { return Raw(VALUE_INT32, uint64_t(uint32_t(i))); }
    static Val Int64(int64_t i) { return Raw(VALUE_INT64, uint64_t(i)); }
    static Val Ref(int32_t i) { return Raw(VALUE_REF, uint64_t(uint32_t(i)) | (uint64_t(0x7ff80000u) << 32)); }
    static Val Ptr(uint64_t bits) { return Raw(VALUE_PTR, bits); }
    static Val Undefined() { return Val(); }
    static Val Null() { return Raw(VALUE_NULL, 0); }
    static Val Unset() { return Raw(VALUE_UNSET, 0); }
    static Val Kind(uint32_t kind) { return Raw(kind, 0); }
    // Takes over a value the caller made (for arrays and objects).
    static Val Adopt(const RValue& value)
    {
        Val v;
        v.m_v = value;
        return v;
    }

    RValue* get() { return &m_v; }
    const RValue* get() const { return &m_v; }
    operator const RValue*() const { return &m_v; }

private:
    static Val Raw(uint32_t kind, uint64_t bits)
    {
        Val v;
        v.m_v.v64 = int64_t(bits);
        v.m_v.flags = 0;
        v.m_v.kind = kind;
        return v;
    }
    RValue m_v;
};

// Text of a string value, or "<not a string>".
inline std::string TextOf(const RValue* v)
{
    const char* text = RValue_GetString(v);
    if ((v->kind & KIND_MASK) != VALUE_STRING)
        return "<not a string>";
    return text != nullptr ? text : "";
}
