#pragma once
// The "[[Method]]" object: the prototype-like holder that code entries, scripts and instances
// use, with a "toString" of its own.

#include "vm/Code_Function.h"
#include "vm/ZqObjectBase.h"

// A new object of class "[[Method]]" with no prototype, the Object get hook and a "toString"
// that gives its self's variables in the struct text form; kept alive in the collector's global
// container.
ZqObjectBase* CreateMethodObject();

// The holder alone, and its "toString" member, for holders that need to be known (to the native
// functions made for them) before the member is made.
ZqObjectBase* NewMethodClassHolder();
void SetToStringMember(ZqObjectBase* obj, TRoutine routine);
