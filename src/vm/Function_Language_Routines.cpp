// The hidden built-ins that carry language constructs (literals, new, typeof, instanceof, delete,
// self/other/global, accessors, static inheritance, try/catch/finally/throw), and method.
#include "vm/Function_Language_Routines.h"

#include "vm/Instance_Scope_Hooks.h"
#include "core/Console.h"
#include "vm/Builtin_Args.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/JS_Convert.h"
#include "vm/Language_Exceptions.h"
#include "vm/Method_Call.h"
#include "vm/Object_Property.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"
#include "vm/Value_Convert.h"
#include "vm/Variable_Scope.h"

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Releases what result held before overwriting it, since writing pObj first would lose the old
// value. A null obj is allowed and gives an object value with a null pointer, which is how
// F_NullObject makes its result.
void SetObject(RValue& result, ZqObjectBase* obj)
{
    RValue_Free(&result);
    result.pObj = obj;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

// An object value may hold a null pointer, so the pointer is tested before m_kind is read. Callers
// rely on this before casting to CScriptRef.
bool IsMethod(const RValue* v)
{
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_METHOD;
}

// Returns a reference to the list head, so that F_TryHook can push and F_TryUnhook can pop through
// it. The caller must have checked frame and callRecord for null.
TryRecord*& CurrentTryList(VMFrame* frame) { return frame->callRecord->tryList; }

} // namespace

// The method object of a script: named after it, its static struct as the prototype of what it
// constructs, and the constructor flag of its code id.
void MakeScriptMethod(RValue* out, CScript* script, ZqObjectBase* boundSelf)
{
    RValue_NewMethodObject(out);
    CScriptRef* method = static_cast<CScriptRef*>(out->pObj);
    method->m_class = "method";
    method->m_script = script;
    method->m_code = script->m_pCode;
    method->m_name = script->m_pName;
    // A script without code keeps the prototype that the new method object came with. Otherwise
    // the static struct is also stored on the script, so both refer to the same object.
    if (script->m_pCode) {
        ZqObjectBase* statics = Code_GetStaticStruct(script->m_pCode);
        script->m_pStaticStruct = statics;
        method->m_methodPrototype = statics;
    }
    // The top bit of the code id marks a constructor. The cast to unsigned makes this a plain bit
    // test: 0x80000005 sets the flag, 0x00000005 does not.
    if (uint32_t(script->m_codeId) & 0x80000000u)
        method->m_flags |= METHOD_FLAG_CONSTRUCTOR;
    // With no boundSelf the field stays as RValue_NewMethodObject left it. With one, the write
    // barrier must follow the store, because the collector has to learn of the new reference from
    // method to boundSelf.
    if (boundSelf) {
        method->m_boundSelf.pObj = boundSelf;
        method->m_boundSelf.flags = 0;
        method->m_boundSelf.kind = VALUE_OBJECT;
        GCWriteBarrier(method, boundSelf);
    }
}

// Constructs a struct from args[0], which is a method object or a script id, with the remaining
// arguments going to the constructor. The struct is placed in result before the constructor is
// resolved, so a later error exit leaves result holding a struct whose constructor has not run.
void F_NewTQLObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        RuntimeError("Trying to construct something that isn't a function");
        return;
    }
    RValue_NewStruct(&result);
    Struct_InitPrototype(&result);
    ZqObjectBase* obj = result.pObj;
    RValue constructor = args[0];
    RValue made;
    RValue_SetUndefined(&made);
    // Anything but an object is read as a function id. An unset value is sorted out first, as it
    // means that the name was not found and deserves a reference error.
    if (RValue_Kind(&args[0]) != VALUE_OBJECT) {
        if (RValue_Kind(&args[0]) == VALUE_UNSET) {
            ThrowReferenceError("Trying to find a constructor which does not exist");
            return;
        }
        const int32_t id = ZqGI32(args, 0);
        if (id >= FUNCTION_ID_SCRIPT_BASE && Script_Data(id - FUNCTION_ID_SCRIPT_BASE)) {
            CScript* script = Script_Data(id - FUNCTION_ID_SCRIPT_BASE);
            const char* name = script->m_pName ? script->m_pName : "";
            // The prefix is 11 characters long, so "tql_Script_Foo" looks up the global variable
            // "Foo".
            if (std::strncmp(name, "tql_Script_", 11) == 0)
                name += 11;
            RValue found;
            const int32_t var = Variable_FindId(name);
            // A method already stored in the global variable is reused. Otherwise a new one is
            // made and written there, so that the next construction from the same id finds it
            // instead of building another.
            if (ReadGlobalVariable(var, ARRAY_INDEX_NONE, &found, false, false) && IsMethod(&found)) {
                constructor = found;
            } else {
                MakeScriptMethod(&made, script, nullptr);
                WriteGlobalVariable(var, ARRAY_INDEX_NONE, &made);
                constructor = made;
            }
        }
    }
    // Also catches numbers that named no script, because constructor is then still the plain value
    // from args[0].
    if (!IsMethod(&constructor)) {
        RuntimeError("Trying to construct something that isn't a function");
        return;
    }
    CScriptRef* method = static_cast<CScriptRef*>(constructor.pObj);
    // The prototype link is set before the constructor runs, so the constructor's code can already
    // reach the static members through the new struct.
    obj->m_prototype = method->m_methodPrototype;
    GCWriteBarrier(obj, obj->m_prototype);
    if (method->m_script && method->m_script->m_pName)
        obj->m_class = method->m_script->m_pName;
    if (!(method->m_flags & METHOD_FLAG_CONSTRUCTOR)) {
        RuntimeError("target function for 'new' must be a constructor");
        return;
    }
    ContextStackScope owner(obj);
    std::vector<RValue*> pointers;
    for (int i = 1; i < argc; ++i)
        pointers.push_back(&args[i]);
    // Receives the constructor's return value, which is dropped: the outcome of the construction
    // is the struct already in result.
    RValue scratch;
    RValue_SetUndefined(&scratch);
    // args[0] is the constructor itself, so argc - 1 arguments are passed: with argc 3 the
    // pointers are those of args[1] and args[2]. The new struct goes first and the calling self
    // second.
    CallMethodValue(obj, AsObject(self), &scratch, argc - 1, &constructor, pointers.data());
    RValue_Free(&scratch);
}

// Builds an array from the arguments, one element for each; no arguments give an empty array.
void F_NewTQLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    const int64_t savedOwner = g_CurrentArrayOwner;
    // The owner is global state shared with other array writes, so it is saved, set to 0 for the
    // element writes, and put back afterwards.
    g_CurrentArrayOwner = 0;
    {
        ContextStackScope owner(AsObject(self));
        // Runs from the highest index down: three arguments are written at 2, 1 and 0, so the
        // first write already reaches the final length.
        for (int i = argc - 1; i >= 0; --i)
            ArraySetElement(array, &args[i], nullptr, i);
    }
    g_CurrentArrayOwner = savedOwner;
    RValue_Free(&result);
    result.pArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}

void F_This(RValue& result, CInstance* self, CInstance*, int, RValue*) { SetObject(result, AsObject(self)); }
void F_Other(RValue& result, CInstance*, CInstance* other, int, RValue*) { SetObject(result, AsObject(other)); }
void F_Global(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(result, g_pGlobalObject); }
// Gives a value of kind VALUE_NULL, not an object value with a null pointer as F_NullObject does.
// F_Typeof reports "object" for both.
void F_Null(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Free(&result);
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_NULL;
}
void F_NullObject(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(result, nullptr); }

// Resolves a target number relative to the calling self and other; without an argument the target
// is -1. When nothing is found the result is an object value with a null pointer.
void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = argc > 0 ? ZqGI32(args, 0) : -1;
    SetObject(result, Scope_FirstOfTargetHook(target, AsObject(self), AsObject(other)));
}

// Opens a try block by pushing a record on the current call's list. The record keeps what is
// needed to resume there: self, other, the stack position, the arguments and the two jump targets.
// A target that was not passed is stored as -1.
void F_TryHook(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    VMFrame* frame = g_pCurrentVMFrame;
    if (!frame || !frame->callRecord || !g_pBuiltinArgSlots)
        return;
    uint8_t* end = VM_ChunkEnd(frame);
    TryRecord* record = new TryRecord;
    record->savedSelf = AsObject(self);
    record->savedOther = AsObject(other);
    // Stack positions are kept as distances back from the chunk's end, not as addresses, so
    // whoever restores them must subtract from that same end.
    record->stackOffset = int32_t(end - (g_pBuiltinArgSlots + 32));
    record->savedArgCount = frame->argCount;
    record->savedArgsOffset = int32_t(end - reinterpret_cast<uint8_t*>(frame->args));
    record->catchTarget = argc > 0 ? ZqGI32(args, 0) : -1;
    record->finallyTarget = argc > 1 ? ZqGI32(args, 1) : -1;
    // The newest record goes to the front, so nested try blocks unwind from the inside out.
    record->next = CurrentTryList(frame);
    CurrentTryList(frame) = record;
}

// Closes the innermost try block. Each call must match one F_TryHook, as it removes exactly one
// record; with an empty list it does nothing.
void F_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VMFrame* frame = g_pCurrentVMFrame;
    if (!frame || !frame->callRecord || !CurrentTryList(frame))
        return;
    TryRecord* head = CurrentTryList(frame);
    // Self and other return to their values at the hook, and must be read before the record is
    // deleted.
    frame->self = head->savedSelf;
    frame->other = head->savedOther;
    CurrentTryList(frame) = head->next;
    delete head;
}

void F_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue undefinedValue;
    RValue_SetUndefined(&undefinedValue);
    // A throw without an argument throws undefined.
    ThrowValue(argc > 0 ? &args[0] : &undefinedValue);
}

// Marks the exception as handled. F_FinishFinally tests the same flag, so a finally block that
// ends after this does not throw again.
void F_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_ThrowInFlight = false;
    g_UnwindTargetContext = nullptr;
}

// At the end of a finally block, an exception still in flight goes on to the next handler and its
// value is put in result. With none in flight, execution simply continues.
void F_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (!g_ThrowInFlight)
        return;
    UnwindToHandler();
    RValue_Assign(&result, &g_ThrownValue);
}

void F_Print(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0)
        g_pDebugConsole->Output(ZqGS(args, 0));
}

void F_Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The text is passed through "%s" because it comes from the script: a message such as "100%
    // done" must not be read as a format string.
    RuntimeError("%s", argc > 0 ? ZqGS(args, 0) : "");
}

// Maps value kinds to type names. The numeric kinds and references share "number", a method object
// is "function", and any kind without a case, arrays among them, gives "[[unknown]]".
void F_Typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = "undefined";
    if (argc > 0) {
        switch (RValue_Kind(&args[0])) {
        case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_REF: name = "number"; break;
        case VALUE_STRING: name = "string"; break;
        case VALUE_UNDEFINED: case VALUE_UNSET: name = "undefined"; break;
        case VALUE_OBJECT: name = IsMethod(&args[0]) ? "function" : "object"; break;
        case VALUE_NULL: name = "object"; break;
        case VALUE_BOOL: name = "boolean"; break;
        default: name = "[[unknown]]"; break;
        }
    }
    RValue_SetString(&result, name);
}

// Constructs through the method's own m_construct routine, unlike F_NewTQLObject, which makes the
// struct itself and calls a script. Script ids are not accepted here.
void F_New(RValue& result, CInstance*, CInstance* other, int argc, RValue* args)
{
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_OBJECT) {
        if (argc >= 1 && RValue_Kind(&args[0]) == VALUE_UNSET)
            ThrowReferenceError("Trying to find a constructor which does not exist");
        else
            RuntimeError("Trying to construct something which isn't an object");
        return;
    }
    if (!IsMethod(&args[0])) {
        RuntimeError("Trying to construct something that isn't a function");
        return;
    }
    CScriptRef* method = static_cast<CScriptRef*>(args[0].pObj);
    if (!method->m_construct) {
        RuntimeError("Trying to construct something that does not have a constructor");
        return;
    }
    ContextStackScope owner(method);
    // The routine runs with the method object as self and fills result directly. It sees the
    // arguments after args[0], so argc 3 becomes 2.
    reinterpret_cast<TRoutine>(method->m_construct)(result, AsInstance(method), other, argc - 1, args + 1);
}

// Empties the argument slot in place. Setting it to undefined after the free keeps a later release
// of the slot from touching the old value again.
void F_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1)
        return;
    RValue_Free(&args[0]);
    RValue_SetUndefined(&args[0]);
}

// Installs the handler for unhandled exceptions and returns the previous one. Undefined, or no
// argument, removes the handler; a number is taken as a function id and wrapped in a method
// object; other values must be callable. The error exits come before the global is touched, so a
// rejected argument leaves the old handler in place.
void F_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue handler;
    RValue_SetUndefined(&handler);
    if (argc > 0)
        RValue_Assign(&handler, &args[0]);
    const uint32_t kind = RValue_Kind(&handler);
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
        const int32_t i = RValue_ToInt32(&handler);
        const bool isScript = i >= FUNCTION_ID_SCRIPT_BASE && Script_Exists(i);
        // Valid ids are those of built-ins, from 0 to g_BuiltinCount - 1, and those of existing
        // scripts.
        if (i < 0 || (i >= g_BuiltinCount && !isScript)) {
            RuntimeError("attempting to call invalid function with script index %d", i);
            return;
        }
        RValue_Free(&handler);
        if (isScript) {
            MakeScriptMethod(&handler, Script_Data(i - FUNCTION_ID_SCRIPT_BASE), nullptr);
        } else {
            RValue_NewMethodObject(&handler);
            static_cast<CScriptRef*>(handler.pObj)->m_native = g_BuiltinFunctions[i].m_routine;
        }
    } else if (kind != VALUE_UNDEFINED && !JS_IsCallable(&handler)) {
        RValue_Free(&handler);
        RuntimeError("argument needs to be callable");
        return;
    }
    // The old handler leaves the container before the new one enters. If both are the same object
    // it ends up listed; the opposite order would take it out while still in use.
    if (RValue_Kind(&g_UnhandledExceptionHandler) == VALUE_OBJECT && g_UnhandledExceptionHandler.pObj)
        GCContainerRemove(g_UnhandledExceptionHandler.pObj);
    if (RValue_Kind(&handler) == VALUE_OBJECT && handler.pObj)
        GCContainerAdd(handler.pObj);
    // The old handler is copied to result before it is freed. The new one is then taken over by a
    // plain copy, which is why handler is not freed here.
    RValue_Assign(&result, &g_UnhandledExceptionHandler);
    RValue_Free(&g_UnhandledExceptionHandler);
    g_UnhandledExceptionHandler = handler;
}

// The operands arrive in reverse: args[0] is the function on the right of instanceof, args[1] the
// value on the left. The error texts follow the order in the script.
void F_InstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2 || RValue_Kind(&args[1]) == VALUE_UNSET) {
        ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (RValue_Kind(&args[0]) == VALUE_UNSET) {
        ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // Sets the answer for the early exits below; a null object as the function ends with false and
    // no error.
    RValue_SetBool(&result, false);
    if (RValue_Kind(&args[0]) != VALUE_OBJECT) {
        RuntimeError("Trying to look for instances of something which isn't an object");
        return;
    }
    if (!args[0].pObj)
        return;
    if (args[0].pObj->m_kind != OBJECT_KIND_METHOD) {
        RuntimeError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    CScriptRef* f = static_cast<CScriptRef*>(args[0].pObj);
    if (!f->m_hasInstance) {
        RuntimeError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    using HasInstance = int (*)(ZqObjectBase*, const RValue*);
    // The hook answers 1 for an instance and 2 when the tested value is not an object, which is an
    // error; other answers count as false.
    const int answer = reinterpret_cast<HasInstance>(f->m_hasInstance)(f, &args[1]);
    if (answer == 2) {
        RuntimeError("Left-hand side of instanceof is not an object");
        return;
    }
    RValue_SetBool(&result, answer == 1);
}

void F_GlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(result, g_pGlobalObject); }

// Builds a struct literal from alternating names and values: with four arguments, the names are
// args[0] and args[2], the values args[1] and args[3]. No arguments give an empty struct, and a
// repeated name keeps its last value.
void F_NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc % 2 != 0) {
        RuntimeError("@@NewObject@@ :: names and values must come in pairs");
        return;
    }
    RValue_NewStruct(&result);
    Struct_InitPrototype(&result);
    ZqObjectBase* obj = result.pObj;
    ContextStackScope owner(obj);
    for (int i = 0; i + 1 < argc; i += 2) {
        const char* name = RValue_Kind(&args[i]) == VALUE_STRING ? RValue_GetString(&args[i]) : ZqGS(args, i);
        RValue* cell = obj->GetSlotOrOwnVar(Variable_FindId(name ? name : ""));
        RValue_Assign(cell, &args[i + 1]);
        // Set after the assignment, so the member ends up with exactly this flag whatever the copy
        // left there.
        cell->flags = RVF_DEFAULT_MEMBER;
    }
}

// Packs a getter and a setter into one accessor object. An argument that is absent or not an
// object leaves its slot as allocated, so a property can have just one of the two.
void F_NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ZqObjectBase* property = AllocObject(2, int32_t(VALUE_UNSET), OBJECT_KIND_ACCESSOR, true);
    for (int which = 0; which < 2; ++which) {
        // value 0 the getter (argument 1), value 1 the setter (argument 0)
        const int arg = which == 0 ? 1 : 0;
        RValue& slot = property->m_slots[which];
        if (arg < argc && RValue_Kind(&args[arg]) == VALUE_OBJECT && args[arg].pObj) {
            slot.pObj = args[arg].pObj;
            slot.flags = 0;
            slot.kind = VALUE_ACCESSOR;
            GCWriteBarrier(property, slot.pObj);
        }
    }
    SetObject(result, property);
}

// Copies the static members of a parent constructor, given by script id or plain index, into the
// prototype of self, so that a derived constructor inherits them.
void F_CopyStatic(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (argc < 1)
        return;
    int32_t id = ZqGI32(args, 0);
    if (id >= FUNCTION_ID_SCRIPT_BASE)
        id -= FUNCTION_ID_SCRIPT_BASE;
    CScript* script = Script_Data(id);
    if (!script) {
        RuntimeError("@@CopyStatic@@ :: no script with index %d", id);
        return;
    }
    ZqObjectBase* parent = script->m_pCode ? Code_GetStaticStruct(script->m_pCode) : nullptr;
    ZqObjectBase* statics = self ? AsObject(self)->m_prototype : nullptr;
    // Does nothing when either side is missing or the prototype already has its own cell 99999.
    // The loop below skips that same key, so the copy does not create it.
    if (!parent || !statics || FindOwnCell(statics, 99999) || !parent->m_properties)
        return;
    ContextStackScope owner(statics);
    int32_t pos = 0, key = 0;
    while (RValue* value = PropertyMap_Next(parent->m_properties, &pos, &key)) {
        // The position must move past the entry just returned before any continue, or the loop
        // would stay on a skipped key.
        ++pos;
        if (key == 99999)
            continue;
        RValue* cell = statics->GetSlotOrOwnVar(key);
        RValue_Assign(cell, value);
    }
}

// Makes a new method object from a function and an instance to bind it to. The source method is
// not changed, so one function can be bound to several instances.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2)
        return;
    ZqObjectBase* bound = nullptr;
    const uint32_t kind = RValue_Kind(&args[0]);
    if (kind == VALUE_OBJECT) {
        bound = args[0].pObj;
    } else if (kind != VALUE_UNDEFINED) {
        const int32_t target = ZqGI32(args, 0);
        bound = Scope_FirstOfTargetHook(target, AsObject(self), AsObject(other));
        // Target -16 may resolve to nothing without an error and then gives an unbound method;
        // other targets must find an instance.
        if (!bound && target != -16) {
            RuntimeError("Unable to find instance for id %d", target);
            return;
        }
    }
    CScript* script = nullptr;
    if (RValue_Kind(&args[1]) == VALUE_OBJECT) {
        if (!IsMethod(&args[1]))
            return;
        CScriptRef* source = static_cast<CScriptRef*>(args[1].pObj);
        // A method without a script wraps a native routine or bare code, so its fields are copied
        // one by one. The binding of the source is not carried over; the new one comes from
        // args[0].
        if (!source->m_script) {
            if (!source->m_native && !source->m_code)
                return;
            RValue_NewMethodObject(&result);
            CScriptRef* method = static_cast<CScriptRef*>(result.pObj);
            method->m_class = "method";
            method->m_native = source->m_native;
            method->m_code = source->m_code;
            method->m_name = source->m_name;
            method->m_methodPrototype = source->m_methodPrototype;
            method->m_flags |= source->m_flags & METHOD_FLAG_CONSTRUCTOR;
            if (bound) {
                method->m_boundSelf.pObj = bound;
                method->m_boundSelf.flags = 0;
                method->m_boundSelf.kind = VALUE_OBJECT;
                GCWriteBarrier(method, bound);
            }
            return;
        }
        script = source->m_script;
    } else {
        // Keeps the low 24 bits, which turns -1 into 0xffffff, the value rejected next.
        const int32_t index = ZqGI32(args, 1) & 0xffffff;
        if (index == 0xffffff || (index & 0x1000000))
            return;
        if (index < g_BuiltinCount) {
            RValue_NewMethodObject(&result);
            CScriptRef* method = static_cast<CScriptRef*>(result.pObj);
            method->m_native = g_BuiltinFunctions[index].m_routine;
            method->m_name = g_BuiltinFunctions[index].m_name;
            method->m_flags = 1;
            SetVarInt(method, "length", g_BuiltinFunctions[index].m_argumentCount, 0);
            return;
        }
        // Takes both a full script id and a plain script index, as F_CopyStatic does.
        script = Script_Data(index >= FUNCTION_ID_SCRIPT_BASE ? index - FUNCTION_ID_SCRIPT_BASE : index);
    }
    if (!script)
        return;
    MakeScriptMethod(&result, script, bound);
}

// Returns the call stack as an array of strings, limited to the requested number of entries, or
// 100 by default.
void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t maximum = argc > 0 ? ZqGI32(args, 0) : 100;
    int32_t total = 0;
    // Each frame stands for its own position plus callDepth further ones, so depths 2 and 0 make 4
    // entries.
    for (VMFrame* f = g_pCurrentVMFrame; f; f = f->outer)
        total += f->callDepth + 1;
    const int32_t n = std::max(0, std::min(total, maximum));
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    // One element more than n is made, and the loop leaves the last one as Resize created it. A
    // negative maximum gives n = 0.
    array->Resize(int64_t(n) + 1);
    char* text = BuildCallStackText();
    // One "name:line" line per position, innermost first, as the call stack text gives them.
    const char* line = text;
    for (int32_t i = 0; i < n && line && *line; ++i) {
        const char* end = std::strchr(line, '\n');
        std::string entry(line, end ? size_t(end - line) : std::strlen(line));
        // Drops a line number of -1 from the entry: "name:-1" becomes "name".
        if (entry.size() > 3 && entry.compare(entry.size() - 3, 3, ":-1") == 0)
            entry.resize(entry.size() - 3);
        RValue_SetString(&array->m_elements[i], entry.c_str());
        line = end ? end + 1 : nullptr;
    }
    StringFree(text);
    RValue_Free(&result);
    result.pArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}
