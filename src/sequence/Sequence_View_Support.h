#pragma once
// What every property accessor of the sequence family's script views shares: the index it was
// called with, the refusal of an index on a scalar, arrays of objects read and written whole, and
// the way an out-of-range write is reported (a console line, not an error).
#include "vm/RValue.h"
#include "vm/Value_Convert.h"
#include "vm/ZqObjectBase.h"

#include <cstdint>
#include <vector>

class CInstance;

// The object an accessor runs on.
inline ZqObjectBase* View_Self(CInstance* self) { return AsObject(self); }

// The array index an accessor was called with (argument 0 of a read, 1 of a write, whatever the
// count says); ARRAY_INDEX_NONE for the whole value.
inline int32_t View_IndexArg(RValue** args, int at)
{
    return args[at] ? static_cast<int32_t>(args[at]->v64) : ARRAY_INDEX_NONE;
}

// Raises "trying to index a property which is not an array" for an indexed access.
void View_RefuseIndex(int32_t index);

// Accessors of one plain field of an object of class C: read as a real (flags as 1 or 0), written
// through the runtime's real, 32-bit integer or boolean conversion.
template <class C, auto Field>
void View_GetNumber(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    RValue_SetReal(&result, double(static_cast<C*>(View_Self(self))->*Field));
}
template <class C, auto Field>
void View_GetFlag(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    RValue_SetReal(&result, static_cast<C*>(View_Self(self))->*Field ? 1.0 : 0.0);
}
template <class C, auto Field>
void View_SetFloat(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    static_cast<C*>(View_Self(self))->*Field = static_cast<float>(RValue_ToReal(args[0]));
}
template <class C, auto Field>
void View_SetInt(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    static_cast<C*>(View_Self(self))->*Field = RValue_ToInt32(args[0]);
}
template <class C, auto Field>
void View_SetFlag(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    static_cast<C*>(View_Self(self))->*Field = RValue_ToBool(args[0]) ? 1 : 0;
}

// An object value, or the number -1 for none.
void View_GiveObjectOrNone(RValue& result, ZqObjectBase* obj);
// A volume as a float: a value not above 0 (NaN included) gives 0.
float View_PositiveElseZero(const RValue* value);

// A number made as an int32.
inline void View_GiveInt32(RValue& result, int32_t value)
{
    result.v64 = 0;
    result.v32 = value;
    result.flags = 0;
    result.kind = VALUE_INT32;
}
// A string value; null gives the empty string.
void View_GiveText(RValue& result, const char* text);
// The value through the runtime's string-argument check, copied into an owned text that replaces
// the previous one.
void View_ReplaceText(char*& text, const RValue* value);

// The index message of rule 2 and the one the curve views and message keys use.
extern const char* const kViewIndexMessage; // "trying to access index %d from
                                            // an array with %d elements"
extern const char* const kViewEntryMessage; // "Trying to access entry %d in an
                                            // array with %d elements"

// A whole read gives a new array of the objects; an indexed read one of them, an index outside the
// count raising the message (index, count).
void View_GiveObjects(RValue& result, ZqObjectBase* const* items, int32_t count, int32_t index,
                      const char* indexMessage);
template <class T>
void View_GiveObjects(RValue& result, T* const* items, int32_t count, int32_t index, const char* indexMessage)
{
    std::vector<ZqObjectBase*> objects(items, items + (count > 0 ? count : 0));
    View_GiveObjects(result, objects.data(), count, index, indexMessage);
}

// The objects of an array written whole to a list property, all checked before anything changes. An
// indexed write raises "Can't currently set an individual element of the <property> property"; a
// value that is not an array, or has no storage, gives false (the write is then ignored); an array
// with elements but no element storage raises "Invalid array passed to <property> property"; the
// first element that isAllowed refuses raises "Entry %d in array passed to <property> property is
// not <entryText>".
bool View_ObjectsFromArray(const RValue* value, int32_t index, const char* property, const char* entryText,
                           bool (*isAllowed)(ZqObjectBase*), std::vector<ZqObjectBase*>& out);

// With the collector off, the old objects that the new list leaves out are deleted.
void View_DeleteLeftOut(ZqObjectBase* const* old, int32_t count, const std::vector<ZqObjectBase*>& kept);
template <class T>
void View_DeleteLeftOut(T* const* old, int32_t count, const std::vector<ZqObjectBase*>& kept)
{
    std::vector<ZqObjectBase*> objects(old, old + (count > 0 ? count : 0));
    View_DeleteLeftOut(objects.data(), count, kept);
}

// The objects of a checked list as the class the check allowed.
template <class T>
std::vector<T*> View_As(const std::vector<ZqObjectBase*>& objects)
{
    std::vector<T*> out;
    out.reserve(objects.size());
    for (ZqObjectBase* obj : objects)
        out.push_back(static_cast<T*>(obj));
    return out;
}

// An out-of-range write: the line goes to the diagnostics console and the write is ignored.
void View_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
