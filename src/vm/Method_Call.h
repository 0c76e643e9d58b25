#pragma once
// Calls from native code into script functions and native function objects.

#include "vm/CScriptRef.h"

// Runs a method: its script code on a fresh interpreter run, else its native routine.
// Status 2 means a thrown value is on its way to a handler outside the call.
int InvokeMethod(ZqObjectBase* self, ZqObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args);
int CallMethodObject(ZqObjectBase* self, ZqObjectBase* other, RValue* result, const RValue* method, int argc, RValue* args);
// Calls the getter or setter of an accessor pair (object kind 2) with obj as self. A function
// without code names a registered native accessor by the handle in its "[[Call_Cpp_Builtin]]"
// member; an unknown handle calls nothing.
int CallAccessorGetter(ZqObjectBase* obj, ZqObjectBase* accessor, RValue* result);
int CallAccessorSetter(ZqObjectBase* obj, ZqObjectBase* accessor, RValue* value);
// Makes out a function object around a native routine, with its "length" and instance test, and
// with constructor set, a construct hook that makes a plain object.
void CreateNativeFunction(RValue* out, TRoutine routine, const char* name, int argCount, bool constructor = false);
// The instance test of native function objects: 1 when value 0 of the function is on the value's
// prototype chain, 0 when not, 2 when the function has no instance prototype.
int FunctionHasInstance(ZqObjectBase* function, const RValue* value);

// The shared prototype of function objects (class "[[Method]]", with the "toString" that names the
// function); made by script preparation when missing, forgotten with the other shared prototypes
// (GC_ForgetSharedPrototypes).
extern ZqObjectBase* g_FunctionPrototype;
void FunctionPrototype_Make();
void FunctionPrototype_Forget();

// Makes result a new "Arguments" object for a call of method with argc arguments: "length", the
// arguments (padded with undefined to the method's declared "length") as indexed members, and
// unless strict, "callee".
void CreateArgumentsObject(RValue* result, CScriptRef* method, int argc, const RValue* args, bool strict);
// The own-property lookup of "Arguments" objects: a name of digits (the empty name too) reads that
// argument; any other name is an ordinary member.
void ArgumentsGetOwnProperty(ZqObjectBase* obj, RValue* out, const char* name);
// Code that uses its "Arguments" object finds it in slot 0 of its locals object: the slot is
// filled for a call of method with argc arguments. Nothing happens when the locals have no slots.
void Arguments_Attach(ZqObjectBase* locals, CScriptRef* method, int argc, const RValue* args);
// The same for a call of a script by its id: its method object is made for "callee".
void Arguments_AttachForScript(ZqObjectBase* locals, CScript* script, int argc, const RValue* args);

using NativeAccessor = void (*)(ZqObjectBase* obj, int index, RValue* value);
// Enters a native accessor in the checked table; returns its handle.
int32_t NativeAccessor_Register(NativeAccessor routine);
