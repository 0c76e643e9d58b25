#pragma once
// The property protocol of class "Object": own-property lookup, definition with attribute flags,
// assignment through accessors, deletion, and the struct text form.

#include "vm/ZqObjectBase.h"

struct RefDynamicArrayOfRValue;

void ObjectGetOwnProperty(ZqObjectBase* obj, RValue* out, const char* name);
void ObjectDelete(ZqObjectBase* obj, RValue* out, const char* name, bool strict);
int ObjectDefineOwnProperty(ZqObjectBase* obj, const char* name, RValue* value, bool strict);

// Installs the Object class on obj: extensible, class "Object" and the three hooks.
void Object_InstallClass(ZqObjectBase* obj);

// "Array" and "Arguments" objects keep their elements in an array held in value 1; null when the
// object holds none.
RefDynamicArrayOfRValue* Object_BackingArray(ZqObjectBase* obj);
// The decimal value of a member name made only of digits; -1 for any other name (the empty one too).
int64_t Object_DigitIndex(const char* name);

void GetProperty(ZqObjectBase* obj, RValue* out, const char* name);
int DefineOwnProperty(ZqObjectBase* obj, const char* name, RValue* value, bool strict);
void PutValue(ZqObjectBase* obj, RValue* value, const char* name, bool strict);
bool SameValue(const RValue* a, const RValue* b);

// The "toString" of structs, and of native classes' prototypes.
void StructToString(RValue* result, ZqObjectBase* obj);
void ValueToString(RValue* result, ZqObjectBase* obj);
// Whether method is one of those two, called on the struct it is read from (not bound to
// another); withPrototypes tells the second.
bool Struct_IsOwnToString(const RValue* method, bool* withPrototypes);

// A walk over the properties that a struct's text lists: its own, or with prototypes those of its
// whole prototype chain.
struct StructMembers {
    ZqObjectBase* self; // the struct whose text is written
    ZqObjectBase* at;   // the struct of the chain walked now
    bool withPrototypes;
    int depth = 0;
    int32_t pos = 0;
    int32_t id = 0;     // the variable id of the last property answered
};
// The next property that is set, null after the last.
RValue* StructMembers_Next(StructMembers& walk);

// The shared "[[Object]]" prototype of plain structs, made on first use.
ZqObjectBase* Struct_GetObjectPrototype();
// At shutdown, and whenever the variable names are read afresh: the prototype is left to the
// collector and made again on next use.
void Struct_ForgetObjectPrototype();
