/*
 * Runs method objects, whether backed by script code or by a native routine, and builds the
 * function and Arguments objects that such calls need. CallMethodObject and the accessor calls
 * check what they are given and pass it to InvokeMethod, which picks the code, pads the arguments,
 * prepares the locals object and executes. Accessor functions without code go through a
 * process-wide table of registered routines instead. CreateNativeFunction links a function to
 * g_FunctionPrototype only when that is already set, so FunctionPrototype_Make has to come before
 * the functions that should share it.
 */
#include "vm/Method_Call.h"
#include "vm/Method_Object.h"

#include "vm/GC_Object.h"
#include "vm/GCObjectContainer.h"
#include "vm/Code_Entry.h"
#include "vm/Function_Language_Routines.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"
#include "vm/Language_Exceptions.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Value_Convert.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
// A declared "length" beyond this is not honoured: padding and backing stores are sized by it.
constexpr double kMaxDeclaredLength = 8192;

// The larger of argc and the method's declared "length" (its own member, or with
// throughPrototypes the first along its prototype chain).
int32_t DeclaredCount(ZqObjectBase* method, int32_t argc, bool throughPrototypes)
{
    // A prototype chain this long is a loop.
    constexpr int kMaxPrototypeDepth = 10000;
    int depth = 0;
    for (ZqObjectBase* p = method; p && depth < kMaxPrototypeDepth; p = p->m_prototype, ++depth) {
        const RValue* length = p->m_properties ? p->FindVarByName("length") : nullptr;
        // The first "length" that is set ends the search even when its value is not used. With
        // argc 2, a real length of 5 gives 5, while a length of 1 or of 9000 gives 2.
        if (length && RValue_Kind(length) != VALUE_UNSET) {
            if (RValue_Kind(length) == VALUE_REAL && length->val > argc && length->val <= kMaxDeclaredLength)
                return int32_t(length->val);
            return argc;
        }
        if (!throughPrototypes)
            break;
    }
    return argc;
}
} // namespace

void Arguments_AttachForScript(ZqObjectBase* locals, CScript* script, int argc, const RValue* args)
{
    // Tested here as well as in Arguments_Attach, so that no method object is made for locals that
    // have no slot to fill.
    if (!locals || !locals->m_slots || locals->m_numSlots < 1 || !script)
        return;
    RValue method;
    MakeScriptMethod(&method, script, nullptr);
    Arguments_Attach(locals, static_cast<CScriptRef*>(method.pObj), argc, args);
}

void Arguments_Attach(ZqObjectBase* locals, CScriptRef* method, int argc, const RValue* args)
{
    if (!locals || !locals->m_slots || locals->m_numSlots < 1)
        return;
    RValue made;
    CreateArgumentsObject(&made, method, argc, args, false);
    RValue* cell = &locals->m_slots[0];
    // The slot's old value is released before the new one overwrites it, and the write barrier
    // then tells the collector that locals refers to the new object.
    RValue_Free(cell);
    *cell = made;
    cell->flags = RVF_DEFAULT_MEMBER;
    GCWriteBarrier(locals, made.pObj);
}

int InvokeMethod(ZqObjectBase* self, ZqObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args)
{
    if (!method)
        return 0;
    // A bound self object replaces the self that the caller passed; other goes through unchanged.
    if (RValue_Kind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.pObj)
        self = method->m_boundSelf.pObj;
    // The method's own code comes before its script's code, and the native routine runs only when
    // neither gives any.
    CCode* code = method->m_code ? method->m_code : (method->m_script ? method->m_script->m_pCode : nullptr);
    if (code) {
        // A declared "length" above the count pads the arguments with undefined. The run hands
        // back what it left in the padded array: the caller's own arguments go back to the caller
        // (the code may have replaced them), the padding is released.
        const int passed = argc;
        RValue* given = args;
        struct Padding {
            std::vector<RValue> values;
            RValue* given;
            int passed;
            // With 2 arguments passed and a declared length of 5, values 0 and 1 go back to the
            // caller and values 2 to 4 are freed. An empty vector means that no padding was made,
            // so the code worked directly on the caller's array.
            ~Padding()
            {
                if (values.empty())
                    return;
                if (passed > 0)
                    std::memcpy(static_cast<void*>(given), values.data(), size_t(16) * size_t(passed));
                for (size_t i = size_t(passed); i < values.size(); ++i)
                    RValue_Free(&values[i]);
            }
        } padding{{}, given, passed};
        const int32_t declared = DeclaredCount(method, argc, false);
        if (declared > argc) {
            padding.values.resize(size_t(declared));
            for (RValue& v : padding.values)
                RValue_SetUndefined(&v);
            // The bytes are copied without taking a reference, so both arrays hold the same values
            // until the copy back. That is why the destructor must not free the first passed
            // values.
            if (argc > 0)
                std::memcpy(static_cast<void*>(padding.values.data()), args, size_t(16) * size_t(argc));
            argc = int(padding.values.size());
            args = padding.values.data();
        }
        ZqObjectBase* locals = CreateLocalsObjectFor(code);
        if (RValue_Kind(&method->m_static) == VALUE_OBJECT)
            locals->m_prototype = method->m_static.pObj;
        // Declared after padding and therefore destroyed before it: the locals are released first,
        // then the arguments go back. Being destructors, both also run when an exception unwinds
        // through this call. Code with either of the two low flag bits set keeps its locals
        // object; bit 0x1 is the one that gets an Arguments object below.
        struct Release {
            ZqObjectBase* locals;
            bool keep;
            ~Release() { if (!keep) ReleaseLocalsObject(locals); }
        } release{locals, (code->m_codeFlags & 0x3) != 0};
        // Takes the caller's count and array, not the padded ones, so the object's "length" tells
        // how many arguments were really passed. CreateArgumentsObject does its own padding.
        if (code->m_codeFlags & 0x1)
            Arguments_Attach(locals, method, passed, given);
        VM::Exec(code, self, other, result, locals, argc, args);
    } else if (method->m_native) {
        ContextStackScope owner(self);
        method->m_native(*result, AsInstance(self), AsInstance(other), argc, args);
    }
    return g_UnwindPending ? 2 : 0;
}

int CallMethodObject(ZqObjectBase* self, ZqObjectBase* other, RValue* result, const RValue* method, int argc, RValue* args)
{
    // Status 1 means that the value is not a method object. InvokeMethod returns only 0 or 2, so a
    // caller can tell the cases apart.
    if (RValue_Kind(method) != VALUE_OBJECT || !method->pObj || method->pObj->m_kind != OBJECT_KIND_METHOD)
        return 1;
    return InvokeMethod(self, other, result, static_cast<CScriptRef*>(method->pObj), argc, args);
}

namespace {
// An accessor pair holds its getter in value 0 and its setter in value 1, each an accessor value
// naming a method object.
CScriptRef* AccessorPart(ZqObjectBase* accessor, int32_t which)
{
    // Reads the slot directly when the object has it, and otherwise looks the value up as an own
    // variable.
    RValue* part = accessor->m_slots && which < accessor->m_numSlots ? &accessor->m_slots[which] : accessor->FindOwnVar(which);
    if (!part || RValue_Kind(part) != VALUE_ACCESSOR || !part->pObj || part->pObj->m_kind != OBJECT_KIND_METHOD)
        return nullptr;
    return static_cast<CScriptRef*>(part->pObj);
}
}  // namespace

namespace {
std::vector<NativeAccessor>& NativeAccessors()
{
    static std::vector<NativeAccessor> table;
    return table;
}

// The registered native accessor that a function object names through "[[Call_Cpp_Builtin]]".
NativeAccessor NativeAccessorOf(CScriptRef* f)
{
    const RValue* handle = f->m_properties ? f->FindVarByName("[[Call_Cpp_Builtin]]") : nullptr;
    if (!handle || RValue_Kind(handle) != VALUE_PTR)
        return nullptr;
    // As an unsigned number a negative handle becomes huge, so the one bound check below refuses
    // it too. In a table of 3 routines, handles 0 to 2 are found and 3 gives null.
    const uint64_t index = uint64_t(handle->v64);
    return index < NativeAccessors().size() ? NativeAccessors()[size_t(index)] : nullptr;
}

int CallAccessor(ZqObjectBase* obj, ZqObjectBase* accessor, int which, RValue* result, RValue* value)
{
    CScriptRef* f = AccessorPart(accessor, which);
    // A missing getter reads as undefined and a missing setter drops the write; both count as
    // success.
    if (!f) {
        if (which == 0)
            RValue_SetUndefined(result);
        return 0;
    }
    // which doubles as the argument count: a getter (0) is called with no arguments, a setter (1)
    // with value as its only one.
    if (f->m_code || f->m_script || f->m_native)
        return InvokeMethod(obj, obj, result, f, which, value);
    // The routine gets a single value pointer for both directions: the getter's result to fill, or
    // the setter's value to read.
    if (NativeAccessor accessorRoutine = NativeAccessorOf(f)) {
        ContextStackScope owner(obj);
        accessorRoutine(obj, 0, which == 0 ? result : value);
    }
    return 0;
}
} // namespace

int32_t NativeAccessor_Register(NativeAccessor routine)
{
    // The handle is the position in the table, so entries must not be removed or reordered while
    // function objects hold handles.
    NativeAccessors().push_back(routine);
    return int32_t(NativeAccessors().size() - 1);
}

int CallAccessorGetter(ZqObjectBase* obj, ZqObjectBase* accessor, RValue* result)
{
    return CallAccessor(obj, accessor, 0, result, nullptr);
}

int CallAccessorSetter(ZqObjectBase* obj, ZqObjectBase* accessor, RValue* value)
{
    // Whatever a setter returns lands here and is released, as an assignment has no use for it.
    RValue ignored;
    RValue_SetUndefined(&ignored);
    int status = CallAccessor(obj, accessor, 1, &ignored, value);
    RValue_Empty(&ignored);
    return status;
}

int FunctionHasInstance(ZqObjectBase* function, const RValue* value)
{
    if (RValue_Kind(value) != VALUE_OBJECT || !value->pObj)
        return 0;
    const RValue* prototype = function->m_slots && function->m_numSlots > 0 ? &function->m_slots[0] : nullptr;
    if (!prototype || RValue_Kind(prototype) != VALUE_OBJECT || !prototype->pObj)
        return 2;
    // The walk starts at the value's prototype and not at the value, so a prototype object is no
    // instance of its own function unless its chain leads back to it.
    for (ZqObjectBase* p = value->pObj->m_prototype; p; p = p->m_prototype) {
        GCWriteBarrier(value->pObj, p);
        if (p == prototype->pObj)
            return 1;
    }
    return 0;
}

namespace {
void FunctionConstruct(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_NewStruct(&result);
    Struct_InitPrototype(&result);
}
} // namespace

void CreateNativeFunction(RValue* out, TRoutine routine, const char* name, int argCount, bool constructor)
{
    RValue_NewMethodObject(out);
    CScriptRef* method = static_cast<CScriptRef*>(out->pObj);
    Object_InstallClass(method);
    if (g_FunctionPrototype) {
        method->m_prototype = g_FunctionPrototype;
        GCWriteBarrier(method, g_FunctionPrototype);
    }
    method->m_native = routine;
    // Only the pointer is stored, so name has to stay valid for as long as the function may be
    // used; FunctionToString reads it later.
    method->m_name = name;
    method->m_class = "Function";
    method->m_hasInstance = reinterpret_cast<void*>(&FunctionHasInstance);
    if (constructor)
        method->m_construct = reinterpret_cast<void*>(&FunctionConstruct);
    SetVarInt(method, "length", argCount, 0);
}

void ArgumentsGetOwnProperty(ZqObjectBase* obj, RValue* out, const char* name)
{
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
    ContextStackScope owner(nullptr);
    const int64_t index = name && *name == '\0' ? 0 : Object_DigitIndex(name);
    if (index < 0) {
        ObjectGetOwnProperty(obj, out, name);
        return;
    }
    // An index past the backing array leaves out unset, as prepared at the top: with three
    // elements, "2" is read and "3" is not found.
    RefDynamicArrayOfRValue* backing = Object_BackingArray(obj);
    if (backing && index < backing->m_length)
        *out = backing->m_elements[index];
}

void CreateArgumentsObject(RValue* result, CScriptRef* method, int argc, const RValue* args, bool strict)
{
    // A null args or a negative argc is treated as a call without arguments.
    argc = argc > 0 && args ? argc : 0;
    RValue_NewStruct(result);
    ZqObjectBase* obj = result->pObj;
    Object_InstallClass(obj);
    obj->m_prototype = nullptr;
    ContextStackScope owner(obj);
    obj->m_getOwnProperty = ArgumentsGetOwnProperty;
    obj->m_class = "Arguments";
    SetVarInt(obj, "length", argc, RVF_CONFIGURABLE | RVF_WRITABLE);

    // Unlike the padding in InvokeMethod, this follows the prototype chain. "length" stays at argc
    // while the backing array may be longer: 2 arguments with a declared 4 give length 2 and 4
    // elements, the last two undefined. A null method gives argc.
    const int32_t count = DeclaredCount(method, argc, true);
    RefDynamicArrayOfRValue* backing = CreateArrayRef();
    backing->Resize(count);
    for (int32_t i = 0; i < count; ++i)
        RValue_SetUndefined(&backing->m_elements[i]);
    RValue* cell = obj->GetSlotOrOwnVar(1);
    RValue_Free(cell);
    cell->pArray = backing;
    cell->flags = RVF_DEFAULT_MEMBER;
    cell->kind = VALUE_ARRAY;
    GCWriteBarrier(obj, backing);
    {
        ContextStackScope elementOwner(backing);
        for (int32_t i = argc - 1; i >= 0; --i) {
            RValue* element = &backing->m_elements[i];
            element->kind = args[i].kind;
            element->flags = args[i].flags;
            RValue_Copy(element, &args[i]);
            // Set again after the copy, so each element ends with the default member flags
            // whatever flags the argument carried.
            element->flags = RVF_DEFAULT_MEMBER;
        }
    }
    if (!strict && method) {
        RValue callee;
        callee.pObj = method;
        callee.flags = RVF_CONFIGURABLE | RVF_WRITABLE;
        callee.kind = VALUE_OBJECT;
        DefineOwnProperty(obj, "callee", &callee, false);
    }
}

namespace {
// The "toString" of every function: "function", then the function's name when it has one.
void FunctionToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZqObjectBase* obj = AsObject(self);
    // A function named foo gives "function foo"; a self that is not a method object, or one
    // without a name, gives just "function".
    const char* name = obj && obj->m_kind == OBJECT_KIND_METHOD ? static_cast<CScriptRef*>(obj)->m_name : nullptr;
    std::string text = "function";
    if (name && *name)
        text.append(" ").append(name);
    RValue_SetString(&result, text.c_str());
}
} // namespace

void FunctionPrototype_Make()
{
    // A prototype that exists is kept, since functions made earlier already link to it.
    if (g_FunctionPrototype)
        return;
    g_FunctionPrototype = NewMethodClassHolder();
    // The member's own function links to the prototype, so the prototype is known first.
    SetToStringMember(g_FunctionPrototype, FunctionToString);
}

void FunctionPrototype_Forget()
{
    // Undoes the registration made by NewMethodClassHolder, so the global container no longer
    // keeps the object alive. Clearing the pointer lets FunctionPrototype_Make build a new one.
    GCContainerRemove(g_FunctionPrototype);
    g_FunctionPrototype = nullptr;
}
