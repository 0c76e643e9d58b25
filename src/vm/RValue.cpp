/*
 * Copies, releases and names script values by switching on the low 24 bits of the kind word.
 * Strings and arrays are reference counted, while objects are only reported to the collector when
 * copied. Assigning releases the old reference, then takes the new one through RValue_Copy.
 * Pointees owned by ptr values sit in one locked registry from construction until a release or
 * their destructor takes them out.
 */
#include "vm/RValue.h"

#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RefString.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {
// Owned pointees may be released on the freeing thread as well as the main thread.
struct PointeeRegistry {
    std::mutex lock;
    std::unordered_set<const OwnedPointee*> live;
};

PointeeRegistry& Pointees()
{
    static PointeeRegistry registry;
    return registry;
}

// Unregisters p when it is live; true when it was.
bool TakeLivePointee(const void* p)
{
    PointeeRegistry& r = Pointees();
    std::lock_guard<std::mutex> guard(r.lock);
    // The address is only compared, never followed. Of two threads releasing the same pointee,
    // just one gets true and deletes it.
    return r.live.erase(static_cast<const OwnedPointee*>(p)) == 1;
}
}  // namespace

OwnedPointee::OwnedPointee()
{
    PointeeRegistry& r = Pointees();
    std::lock_guard<std::mutex> guard(r.lock);
    r.live.insert(this);
}

// Registers the copy under its own address; a defaulted constructor would leave it unknown to
// RValue_Free, which would then never delete it.
OwnedPointee::OwnedPointee(const OwnedPointee&) : OwnedPointee() {}

OwnedPointee::~OwnedPointee() { TakeLivePointee(this); }

void RValue_Copy(RValue* dst, const RValue* src)
{
    switch (src->kind & KIND_MASK) {
    case VALUE_STRING:
        if (src->pRefString)
            RefString_AddRef(src->pRefString);
        dst->pRefString = src->pRefString;
        break;
    case VALUE_ARRAY:
        dst->pArray = src->pArray;
        if (src->pArray) {
            ArrayAddRef(src->pArray);
            ArraySetOwner(src->pArray);
            // The barrier is given the top of the context stack, not dst, as the holder;
            // ArrayClone opens a ContextStackScope on the clone before assigning its elements.
            GCWriteBarrier(GetContextStackTop(), src->pArray);
        }
        break;
    case VALUE_OBJECT:
        dst->pObj = src->pObj;
        if (src->pObj)
            GCWriteBarrier(GetContextStackTop(), src->pObj);
        break;
    default:
        dst->v64 = src->v64;
        break;
    }
}

void RValue_Assign(RValue* dst, const RValue* src)
{
    // Releasing first would free a string that only this value holds before it is copied.
    if (dst == src)
        return;
    // Has to run before the kind is overwritten, because RValue_Free picks the release by dst's
    // kind.
    if (RValue_KindIsRefCounted(dst->kind))
        RValue_Free(dst);
    dst->kind = src->kind;
    dst->flags = src->flags;
    if (RValue_KindIsRefCounted(src->kind))
        RValue_Copy(dst, src);
    else
        dst->v64 = src->v64;
}

void RValue_Free(RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case VALUE_STRING:
        if (v->pRefString) {
            RefString_Release(v->pRefString);
            v->pRefString = nullptr;
        }
        break;
    case VALUE_ARRAY:
        if (v->pArray) {
            // Only lowers the count; the array is a collector object and is not deleted here. The
            // pointer stays in v, so a second RValue_Free would lower the count again.
            ArrayRelease(v->pArray);
            ArraySetOwner(v->pArray);
        }
        break;
    case VALUE_PTR:
        if ((v->flags & RVF_OWNS_POINTER) && v->ptr && TakeLivePointee(v->ptr)) {
            // The registry lock is already dropped here, so the destructor can take it again; it
            // finds the entry gone.
            delete static_cast<OwnedPointee*>(v->ptr);
            v->ptr = nullptr;
        }
        break;
    default:
        break;
    }
}

void RValue_Empty(RValue* v)
{
    if (RValue_KindIsRefCounted(v->kind))
        RValue_Free(v);
    RValue_SetUndefined(v);
}

void RValue_InitString(RValue* v, const char* text)
{
    v->pRefString = RefString_New(text);
    v->kind = VALUE_STRING;
}

void RValue_SetString(RValue* v, const char* text)
{
    // The old string is released before text is copied, so text must not point into it.
    RValue_Free(v);
    RValue_InitString(v, text);
}

void RValue_NewStruct(RValue* v)
{
    // The old payload is overwritten without a release, so v must not hold a counted reference.
    ZqObjectBase* obj = AllocObject(g_DefaultStructSlotCount, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    v->pObj = obj;
    v->flags = 0;
    v->kind = VALUE_OBJECT;
}

const char* RValue_GetString(const RValue* v)
{
    if ((v->kind & KIND_MASK) != VALUE_STRING || !v->pRefString)
        return nullptr;
    // Borrowed from the string: use StringDup to keep the text beyond the value's reference.
    return v->pRefString->m_pString;
}

const char* RValue_KindName(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT: return v->pObj && v->pObj->m_kind == OBJECT_KIND_METHOD ? "method" : "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    case VALUE_REF: return "ref";
    default: return "unknown";
    }
}

char* StringDup(const char* text)
{
    if (!text)
        return nullptr;
    // One byte more for the terminator: "abc" takes 4.
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    std::memcpy(copy, text, size);
    return copy;
}

void StringFree(char* text) { std::free(text); }
