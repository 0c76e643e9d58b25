/*
 * Declares the native side of language constructs that scripts reach as built-in functions. The
 * routines share one signature, so they can sit in a registration table: the outcome goes to
 * result, and args holds argc values. Some work in sequence through shared state: F_TryHook and
 * F_TryUnhook keep a list of open try blocks, while F_FinishCatch and F_FinishFinally act on the
 * exception in flight. F_NewTQLObject and F_Method both build their method objects with
 * MakeScriptMethod.
 */
#pragma once
// The routines of the language's hidden built-ins and of method.

class CInstance;
class CScript;
class ZqObjectBase;
struct RValue;

// Makes out the method object of a script: named after it, its static struct as the prototype of
// what it constructs, the constructor flag of its code id, and bound to boundSelf when given.
void MakeScriptMethod(RValue* out, CScript* script, ZqObjectBase* boundSelf);

void F_NewTQLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_NewTQLArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_This(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Global(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Takes the catch target, then the finally target, and must be paired with F_TryUnhook.
void F_TryHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TryUnhook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Throw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FinishCatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FinishFinally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Print(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Fail(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Typeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Needs a method object that carries its own construct routine; script ids belong to
// F_NewTQLObject.
void F_New(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Delete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Expects the function first and the tested value second.
void F_InstanceOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Null(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_NullObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Other(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GlobalScope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_NewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Expects the setter first and the getter second.
void F_NewProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CopyStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Registered with the math family, not with the language helpers.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
