// The native data-structure interface.
#include "data/DS_Native.h"

#include <cstdarg>
#include <initializer_list>

#include "data/Function_DS_Routines.h"

namespace {
// Calls a built-in as a script would, with its own argument values; the result is released.
RValue CallBuiltin(TRoutine routine, std::initializer_list<RValue> values)
{
    // The array holds four arguments, so callers must keep their list to four or fewer; the
    // longest list here has three.
    RValue args[4];
    int argc = 0;
    for (const RValue& v : values)
        args[argc++] = v;
    RValue result;
    // A routine may free result before writing to it, as SetNumber in DS_Secure.cpp does, so it
    // has to be a valid value beforehand.
    RValue_SetUndefined(&result);
    routine(result, nullptr, nullptr, argc, args);
    return result;
}

RValue Real(double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

// A string key or value that releases its text.
struct TextValue {
    RValue v;
    explicit TextValue(const char* text)
    {
        v.flags = 0;
        RValue_InitString(&v, text);
    }
    ~TextValue() { RValue_Free(&v); }
    // Copies are ruled out because two destructors would then free the same text.
    TextValue(const TextValue&) = delete;
    TextValue& operator=(const TextValue&) = delete;
};

bool AddUnderLock(int32_t handle, const char* key, const RValue* value)
{
    // The lock spans both the lookup and Add, so a thread that takes the same lock cannot remove
    // the map in between. k is destroyed before the lock is released.
    DsMutexScope lock;
    CDS_Map* map = g_DSMaps.Get(handle);
    if (!map || !key)
        return false;
    TextValue k(key);
    return map->Add(&k.v, value);
}

// Adds without holding the lock while the map works, as the callers that hold it expect.
bool AddChecked(int32_t handle, const char* key, const RValue* value)
{
    if (!key)
        return false;
    CDS_Map* map = DsMap_Find(handle);
    if (!map)
        return false;
    TextValue k(key);
    // The result of Add is dropped: a key that is already present still gives true here, while
    // AddUnderLock reports false for it.
    map->Add(&k.v, value);
    return true;
}
} // namespace

// DsMap_CreateFromPairs(2, "id", 7.0, nullptr, "status", 0.0, "ok") makes a map with id 7 and
// status "ok". The caller must pass exactly three arguments per record, and the real as a double:
// a plain 7 would be read with the wrong type.
int32_t DsMap_CreateFromPairs(int count, ...)
{
    auto* map = new CDS_Map();
    va_list records;
    va_start(records, count);
    for (int i = 0; i < count; ++i) {
        const char* key = va_arg(records, const char*);
        double real = va_arg(records, double);
        const char* text = va_arg(records, const char*);
        map->AddValue(key, real, text);
    }
    va_end(records);
    // The map is filled before it has a handle, so only the slot search and the store need the
    // lock. Both must share one hold, or two threads could pick the same slot.
    DsMutexScope lock;
    int32_t handle = g_DSMaps.FindFreeSlot();
    g_DSMaps.m_pSlots[handle] = map;
    return handle;
}

bool DsMap_AddReal(int32_t handle, const char* key, double value)
{
    RValue v = Real(value);
    return AddChecked(handle, key, &v);
}

bool DsMap_AddBool(int32_t handle, const char* key, bool value)
{
    RValue v;
    RValue_SetBool(&v, value);
    return AddChecked(handle, key, &v);
}

bool DsMapAddString(int32_t handle, const char* key, const char* value)
{
    TextValue v(value);
    return AddUnderLock(handle, key, &v.v);
}

// Unlike DsMap_AddReal, this holds the lock during the add and passes on whether the key was new.
bool DsMapAddDouble(int32_t handle, const char* key, double value)
{
    RValue v = Real(value);
    return AddUnderLock(handle, key, &v);
}

bool DsMapAddInt64(int32_t handle, const char* key, int64_t value)
{
    RValue v;
    // The fields are set directly so the number stays a 64-bit integer. As a real,
    // 9007199254740993 would turn into 9007199254740992.
    v.v64 = value;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return AddUnderLock(handle, key, &v);
}

void DsMapAddList(int32_t map, const char* key, int32_t list)
{
    // k owns the key text and must outlive the call, which works on a raw copy of k.v.
    TextValue k(key);
    RValue result = CallBuiltin(F_DsMapAddList, {Real(map), k.v, Real(list)});
    RValue_Empty(&result);
}

void DsMapClear(int32_t map)
{
    RValue result = CallBuiltin(F_DsMapClear, {Real(map)});
    RValue_Empty(&result);
}

void DsMap_Destroy(int32_t handle)
{
    RValue result = CallBuiltin(F_DsMapDestroy, {Real(handle)});
    RValue_Empty(&result);
}

int32_t DsListCreate()
{
    RValue result = CallBuiltin(F_DsListCreate, {});
    // The handle is read out before RValue_Empty resets the result.
    int32_t handle = int32_t(result.val);
    RValue_Empty(&result);
    return handle;
}

void DsListClear(int32_t list)
{
    RValue result = CallBuiltin(F_DsListClear, {Real(list)});
    RValue_Empty(&result);
}

void DsListAddMap(int32_t list, int32_t map)
{
    // Held until the mark is set, so that Size() - 1 is still the index of the map just added: a
    // list of 3 grows to 4 and element 3 is marked.
    DsMutexScope lock;
    CDS_List* l = DsList_Get(list);
    if (!l)
        return;
    RValue v = Real(map);
    l->Add(&v);
    RValue result = CallBuiltin(F_DsListMarkAsMap, {Real(list), Real(l->Size() - 1)});
    RValue_Empty(&result);
}

void DsListAddInt64(int32_t list, int64_t value)
{
    CDS_List* l = DsList_Get(list);
    if (!l)
        return;
    RValue v;
    v.v64 = value;
    v.flags = 0;
    v.kind = VALUE_INT64;
    l->Add(&v);
}

CDS_Map* DsMap_Find(int32_t handle)
{
    if (handle < 0)
        return nullptr;
    // The lock covers the lookup alone. Once this returns, the pointer is good only as long as
    // nothing destroys the map.
    DsMutexScope lock;
    return g_DSMaps.Get(handle);
}

const char* RValue_StringPtr(const RValue* v) { return v ? RValue_GetString(v) : nullptr; }

const char* RValue_StringOrEmpty(const RValue* v)
{
    const char* text = RValue_StringPtr(v);
    return text ? text : "";
}
