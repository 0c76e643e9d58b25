// Type tests, kind and class queries, explicit conversions, method inspection and weak references.
#include "vm/Instance_Scope_Hooks.h"
#include "vm/Builtin_Args.h"
#include "vm/CScriptRef.h"
#include "vm/CWeakRef.h"
#include "vm/Code_Function.h"
#include "vm/Function_Math.h"
#include "vm/Function_Math_Routines.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/JS_Convert.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"
#include "vm/Value_Convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Args = RValue*;

void Flag(RValue& r, bool on)
{
    RValue_SetReal(&r, on ? 1.0 : 0.0);
}

// The kind field exactly as stored, without going through RValue_Kind.
uint32_t KindWord(const RValue* v)
{
    return v->kind;
}

// The null test lets callers read pObj->m_kind straight after this.
bool IsObject(const RValue* v)
{
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr;
}

// A method value: the one kind of object value that can be called.
CScriptRef* MethodOf(const RValue* v)
{
    return IsObject(v) && IsMethodObject(v->pObj) ? static_cast<CScriptRef*>(v->pObj) : nullptr;
}

template <uint32_t Kind> void F_IsKind(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Flag(r, KindWord(&a[0]) == Kind);
}

void F_IsNumeric(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Booleans and references count as numeric; pointers and text do not, even text that spells a
    // number.
    uint32_t k = RValue_Kind(&a[0]);
    Flag(r, k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF);
}

void F_IsStruct(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Anything but an instance passes, so methods and weak references are structs here too.
    Flag(r, IsObject(&a[0]) && a[0].pObj->m_kind != OBJECT_KIND_INSTANCE);
}

void F_IsMethod(RValue& r, CInstance*, CInstance*, int, Args a) { Flag(r, MethodOf(&a[0]) != nullptr); }

// Accepts a built-in matrix value or an array of exactly 16 numbers. Booleans are not accepted as
// elements, and the loop ends at the first element that fails.
void F_IsMatrix(RValue& r, CInstance*, CInstance*, int, Args a)
{
    if (KindWord(&a[0]) == VALUE_VEC44) {
        Flag(r, true);
        return;
    }
    const RefDynamicArrayOfRValue* array = RValue_Kind(&a[0]) == VALUE_ARRAY ? a[0].pArray : nullptr;
    bool matrix = array != nullptr && array->m_length == 16;
    for (int32_t i = 0; matrix && i < 16; ++i) {
        uint32_t k = RValue_Kind(&array->m_elements[i]);
        matrix = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
    }
    Flag(r, matrix);
}

// ZqGR of the argument with errors held back: a value it refuses reads as 0.
double QuietReal(Args a)
{
    // Both globals are saved and put back, so a caller that is already suppressing errors keeps
    // its own state and pending flag. The flag is cleared in between so that it shows only what
    // this conversion did.
    bool suppressed = g_SuppressErrors;
    bool pending = g_ErrorWhileSuppressed;
    g_SuppressErrors = true;
    g_ErrorWhileSuppressed = false;
    double d = 0.0;
    // Nothing may escape here, or the two globals would stay changed.
    try {
        d = ZqGR(a, 0);
    } catch (...) {
        d = 0.0;
    }
    // A refused conversion can return normally and only raise the flag, so its number is dropped
    // here.
    if (g_ErrorWhileSuppressed)
        d = 0.0;
    g_SuppressErrors = suppressed;
    g_ErrorWhileSuppressed = pending;
    return d;
}

// A refused value reads as 0, so this and is_infinity answer false for it instead of stopping the
// script.
void F_IsNan(RValue& r, CInstance*, CInstance*, int, Args a) { Flag(r, std::isnan(QuietReal(a))); }
void F_IsInfinity(RValue& r, CInstance*, CInstance*, int, Args a) { Flag(r, std::isinf(QuietReal(a))); }

void F_TypeOf(RValue& r, CInstance*, CInstance*, int, Args a)
{
    if (RValue_Kind(&a[0]) == VALUE_UNSET) {
        RuntimeError("typeof : argument is unset");
        return;
    }
    RValue_SetString(&r, RValue_KindName(&a[0]));
}

// Null means the kind has no name here, and instanceof then leaves its result untouched.
const char* ClassName(ZqObjectBase* obj)
{
    switch (obj->m_kind) {
    case OBJECT_KIND_STRUCT: {
        const char* name = obj->m_class;
        // A struct without a class name is recognised as the global object only by its address.
        if (name == nullptr)
            return obj == g_pGlobalObject ? "global" : "<unknown>";
        // The prefix has 10 characters and one more is dropped after it, so "tql_Script_Foo" gives
        // "Foo". The length test keeps the bare prefix from being read past its terminator.
        if (std::strncmp(name, "tql_Script", 10) == 0)
            return std::strlen(name) >= 11 ? name + 11 : "";
        // Any name with this prefix reads as plain "struct", whatever follows it.
        if (std::strncmp(name, "___struct___", 12) == 0)
            return "struct";
        return name;
    }
    case OBJECT_KIND_INSTANCE: return "instance";
    case OBJECT_KIND_ACCESSOR: return "accessor";
    case OBJECT_KIND_METHOD: return "function";
    case OBJECT_KIND_WEAKREF: return "weakref";
    default: return nullptr;
    }
}

void F_InstanceOf(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    if (argc != 1) {
        RuntimeError("too many arguments to instanceof");
        return;
    }
    // A value that is not an object is no error; the result stays as it came in.
    if (!IsObject(&a[0]))
        return;
    if (const char* name = ClassName(a[0].pObj))
        RValue_SetString(&r, name);
}

void F_Real(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // A real is copied as it is; only other kinds are converted.
    if (KindWord(&a[0]) == VALUE_REAL)
        RValue_Assign(&r, &a[0]);
    else
        RValue_SetReal(&r, RValue_ToReal(&a[0]));
}

void F_Bool(RValue& r, CInstance*, CInstance*, int, Args a) { RValue_SetBool(&r, RValue_ToBool(&a[0])); }

void F_Int64(RValue& r, CInstance*, CInstance*, int, Args a)
{
    int64_t n = RValue_ToInt64(&a[0]);
    // The fields are written directly and nothing is released first, so r must not own a value at
    // this point. The conversion has already finished by then.
    r.v64 = n;
    r.flags = 0;
    r.kind = VALUE_INT64;
}

void F_Ptr(RValue& r, CInstance*, CInstance*, int, Args a)
{
    uintptr_t p = RValue_ToPointer(&a[0]);
    r.v64 = static_cast<int64_t>(p);
    r.flags = 0;
    r.kind = VALUE_PTR;
}

void F_String(RValue& r, CInstance*, CInstance*, int, Args a)
{
    RValue_SetString(&r, VM_ValueText(&a[0]).c_str());
}

void F_MethodGetIndex(RValue& r, CInstance*, CInstance*, int, Args a)
{
    if (MethodOf(&a[0]) == nullptr)
        return;
    // Gives -1 for a method whose script or native routine is not found in its table.
    RValue_SetReal(&r, Method_GetFunctionIndex(&a[0]));
}

void F_MethodGetSelf(RValue& r, CInstance*, CInstance*, int, Args a)
{
    CScriptRef* method = MethodOf(&a[0]);
    if (method == nullptr || !IsObject(&method->m_boundSelf))
        return;
    ZqObjectBase* bound = method->m_boundSelf.pObj;
    // A bound instance is returned as its id number, while any other bound object is returned as
    // the value itself.
    if (bound->m_kind == OBJECT_KIND_INSTANCE)
        RValue_SetReal(&r, Scope_BoundInstanceIdHook(bound));
    else
        RValue_Assign(&r, &method->m_boundSelf);
}

void F_WeakRefCreate(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    if (argc != 1) {
        RuntimeError("incorrect number of arguments to weak_ref_create");
        return;
    }
    if (!IsObject(&a[0])) {
        RuntimeError("invalid argument passed to weak_ref_create");
        return;
    }
    ZqObjectBase* target = a[0].pObj;
    CWeakRef* ref = new CWeakRef();
    // The link is made on both sides: the reference learns its target, and the target records the
    // reference. Both calls are needed to keep the two in agreement.
    ref->SetTarget(target);
    target->AddWeakRef(ref);
    r.pObj = ref;
    r.flags = 0;
    r.kind = VALUE_OBJECT;
}

CWeakRef* WeakRefOf(const RValue* v)
{
    return IsObject(v) && v->pObj->m_kind == OBJECT_KIND_WEAKREF ? static_cast<CWeakRef*>(v->pObj) : nullptr;
}

void F_WeakRefAlive(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    if (argc != 1) {
        RuntimeError("incorrect number of arguments to weak_ref_alive");
        return;
    }
    // An argument that is not a weak reference raises no error and leaves the result unset, which
    // differs from false.
    if (CWeakRef* ref = WeakRefOf(&a[0]))
        RValue_SetBool(&r, ref->LiveTarget() != nullptr);
}

void F_WeakRefAnyAlive(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    if (argc < 1 || argc > 3) {
        RuntimeError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_Kind(&a[0]) != VALUE_ARRAY) {
        RuntimeError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = a[0].pArray;
    if (array == nullptr || array->m_elements == nullptr) {
        RuntimeError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    // Works in 64 bits so start + length cannot overflow. In an array of 5, start 3 and length 10
    // give end = min(13, 5) = 5, so elements 3 and 4 are checked. A negative start becomes 0, and
    // an empty range returns without a result.
    int64_t start = argc > 1 ? std::max(ZqGI32(a, 1), 0) : 0;
    int64_t length = argc > 2 ? ZqGI32(a, 2) : array->m_length;
    int64_t end = std::min<int64_t>(start + length, array->m_length);
    if (start >= array->m_length || end <= start)
        return;
    RValue_SetBool(&r, false);
    // Goes on after a live reference is found, because a later element that is not a weak
    // reference must still turn the whole answer into undefined.
    for (int64_t i = start; i < end; ++i) {
        CWeakRef* ref = WeakRefOf(&array->m_elements[i]);
        if (ref == nullptr) {
            RValue_SetUndefined(&r);
            return;
        }
        if (ref->LiveTarget() != nullptr)
            RValue_SetBool(&r, true);
    }
}

// The text is fetched and dropped, and no result is set.
void F_ZqAsm(RValue&, CInstance*, CInstance*, int, Args a) { ZqGS(a, 0); }

// The simple kind tests share one template, so each entry differs only in the kind it compares
// with.
constexpr BuiltinRoutine kRoutines[] = {
    {"is_bool", F_IsKind<VALUE_BOOL>}, {"is_real", F_IsKind<VALUE_REAL>}, {"is_numeric", F_IsNumeric},
    {"is_string", F_IsKind<VALUE_STRING>}, {"is_array", F_IsKind<VALUE_ARRAY>},
    {"is_undefined", F_IsKind<VALUE_UNDEFINED>}, {"is_int32", F_IsKind<VALUE_INT32>},
    {"is_int64", F_IsKind<VALUE_INT64>}, {"is_ptr", F_IsKind<VALUE_PTR>}, {"is_vec3", F_IsKind<VALUE_VEC3>},
    {"is_vec4", F_IsKind<VALUE_VEC4>}, {"is_matrix", F_IsMatrix}, {"is_struct", F_IsStruct}, {"zqAsm", F_ZqAsm},
    {"method_get_index", F_MethodGetIndex}, {"method_get_self", F_MethodGetSelf}, {"is_method", F_IsMethod},
    {"is_nan", F_IsNan}, {"is_infinity", F_IsInfinity}, {"typeof", F_TypeOf}, {"instanceof", F_InstanceOf},
    {"real", F_Real}, {"bool", F_Bool}, {"string", F_String}, {"int64", F_Int64}, {"ptr", F_Ptr},
    {"weak_ref_create", F_WeakRefCreate}, {"weak_ref_alive", F_WeakRefAlive},
    {"weak_ref_any_alive", F_WeakRefAnyAlive},
};

} // namespace

// Finds the index by searching the tables for the method's target. A script takes precedence, and
// its index is offset by FUNCTION_ID_SCRIPT_BASE: script 4 gives the base plus 4. If that script
// is not in the table the answer is -1, without trying the native routine.
int32_t Method_GetFunctionIndex(const RValue* method)
{
    const CScriptRef* ref = MethodOf(method);
    if (ref == nullptr)
        return -1;
    if (ref->m_script != nullptr) {
        for (int i = Script_Count() - 1; i >= 0; --i)
            if (Script_Data(i) == ref->m_script)
                return FUNCTION_ID_SCRIPT_BASE + i;
        return -1;
    }
    if (ref->m_native != nullptr)
        for (int32_t i = g_BuiltinCount - 1; i >= 0; --i)
            if (g_BuiltinFunctions[i].m_routine == ref->m_native)
                return i;
    return -1;
}

BuiltinRoutines Math_TypeRoutines()
{
    return kRoutines;
}
