#pragma once
// Calls from native code into script functions and native function objects.

#include "vm/CScriptRef.h"

// Runs a method: its script code on a fresh interpreter run, else its native routine.
// Status 2 means a thrown value is on its way to a handler outside the call.
int InvokeMethod(ZqObjectBase* self, ZqObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args);
int CallMethodObject(ZqObjectBase* self, ZqObjectBase* other, RValue* result, const RValue* method, int argc, RValue* args);
// STAND-IN: calls the getter or setter of an accessor pair (object kind 2) with obj as self.
int CallAccessorGetter(ZqObjectBase* obj, ZqObjectBase* accessor, RValue* result);
int CallAccessorSetter(ZqObjectBase* obj, ZqObjectBase* accessor, RValue* value);
// STAND-IN: makes out a function object around a native routine.
void CreateNativeFunction(RValue* out, TRoutine routine, const char* name, int argCount);
