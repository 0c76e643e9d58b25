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

using NativeAccessor = void (*)(ZqObjectBase* obj, int index, RValue* value);
// Enters a native accessor in the checked table; returns its handle.
int32_t NativeAccessor_Register(NativeAccessor routine);
