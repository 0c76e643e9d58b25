#pragma once
// The "[[Method]]" object: the prototype-like holder that code entries, scripts and instances
// use, with a "toString" of its own.

#include "vm/ZqObjectBase.h"

// A new object of class "[[Method]]" with no prototype, the Object get hook and a "toString"
// that gives its self's variables in the struct text form; kept alive in the collector's global
// container.
ZqObjectBase* CreateMethodObject();
