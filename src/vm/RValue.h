#pragma once
// The one value type of the script runtime. Its 16-byte layout is shared with native extensions.

#include <cstdint>

struct RefString;
struct RefDynamicArrayOfRValue;
class ZqObjectBase;

// Value kinds. Only the low 24 bits of the kind word name the kind.
enum : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_REF = 15,
    VALUE_UNSET = 0x00ffffff,
};
constexpr uint32_t KIND_MASK = 0x00ffffff;

// Flags word: property attributes, and ownership of a ptr value's pointee.
enum : uint32_t {
    RVF_ENUMERABLE = 1,
    RVF_CONFIGURABLE = 2,
    RVF_WRITABLE = 4,
    RVF_OWNS_POINTER = 8,
    RVF_DEFAULT_MEMBER = RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE,
};

// Kinds whose payload holds a reference that copies take and releases drop: string, array, object.
constexpr uint32_t REFCOUNTED_KIND_MASK = 0x46;

// A ptr value whose flags own the pointee deletes it through this destructor. Live pointees are
// registered, and a release deletes only a registered one: flags and pointer bits can reach a
// value from scripts, and must never make the runtime delete an arbitrary address. Store the
// OwnedPointee* itself in the value.
class OwnedPointee {
public:
    OwnedPointee();
    OwnedPointee(const OwnedPointee&);
    OwnedPointee& operator=(const OwnedPointee&) = default;
    virtual ~OwnedPointee();
};

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefString* pRefString;
        RefDynamicArrayOfRValue* pArray;
        ZqObjectBase* pObj;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue layout is shared with native extensions");

inline uint32_t RValue_Kind(const RValue* v) { return v->kind & KIND_MASK; }
inline bool RValue_KindIsRefCounted(uint32_t kind)
{
    kind &= KIND_MASK;
    return kind < 32 && ((REFCOUNTED_KIND_MASK >> kind) & 1u) != 0;
}

inline void RValue_SetReal(RValue* v, double d) { v->val = d; v->flags = 0; v->kind = VALUE_REAL; }
inline void RValue_SetBool(RValue* v, bool b) { v->val = b ? 1.0 : 0.0; v->flags = 0; v->kind = VALUE_BOOL; }

// Copies the payload of src into dst, whose kind and flags the caller has already set from src.
void RValue_Copy(RValue* dst, const RValue* src);
// Full assignment: releases dst's old reference, takes src's kind, flags and payload.
void RValue_Assign(RValue* dst, const RValue* src);
// Releases what the value holds (never an object); the kind word is left as it was.
void RValue_Free(RValue* v);
// Releases and leaves the value undefined: the state of an emptied slot, element or cell.
void RValue_Empty(RValue* v);
inline void RValue_SetUndefined(RValue* v) { v->v64 = 0; v->flags = 0; v->kind = VALUE_UNDEFINED; }

// Makes v a string holding its own copy of text (null text: a string without text).
void RValue_SetString(RValue* v, const char* text);
// As RValue_SetString for a value that holds nothing yet; the flags are not changed.
void RValue_InitString(RValue* v, const char* text);
// Makes v an object value holding a new empty struct (class and prototype left to the caller).
void RValue_NewStruct(RValue* v);
// The text of a string value, or null.
const char* RValue_GetString(const RValue* v);

// The name of the value's kind as messages print it.
const char* RValue_KindName(const RValue* v);

// A heap copy of a zero-terminated text (null for null), released with StringFree.
char* StringDup(const char* text);
void StringFree(char* text);
