// Variable access by name: globals, instance variables and struct members whose names a script
// only knows at run time.
#include "game/Function_Variable.h"

#include "game/Instance_Commands.h"

#include "vm/Builtin_Args.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/Function_Math.h"
#include "vm/Function_Table.h"
#include "vm/GC_Object.h"
#include "vm/PropertyMap.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"

#include <cstring>

namespace {

using Args = RValue*;

// Reads, writes, tests, lists and removes variables whose names arrive as script text. ReadId or
// WriteId turns the name into an id, and Target picks the object from a struct or a number. Target
// and id then decide whether access goes through the general ReadObjectVariable and
// WriteObjectVariable or straight to the variable's cell. The instance and struct built-ins share
// their routines. NameArg replaces a null string with an empty one, so the lookups and the prefix
// test do not receive null.
const char* NameArg(Args a, int index)
{
    const char* name = ZqGS(a, index);
    return name != nullptr ? name : "";
}

// The id of a name for reading: built-in first, else the name table (-1 for a name never used).
int32_t ReadId(const char* name)
{
    int id = FindBuiltinVariable(name);
    return id >= 0 ? id : Variable_Lookup(name);
}

// Differs from ReadId in using Variable_FindId for names that are not built-in. Callers use the id
// without testing for -1, as they must with ReadId.
int32_t WriteId(const char* name)
{
    int id = FindBuiltinVariable(name);
    return id >= 0 ? id : Variable_FindId(name);
}

// Built-in ids below g_FirstGlobalBuiltinVariable belong to instances, and the global get and set
// refuse them. A name that is not built-in has a negative id and gives false.
bool IsBuiltinInstanceVariable(const char* name)
{
    int id = FindBuiltinVariable(name);
    return id >= 0 && id < g_FirstGlobalBuiltinVariable;
}

void UnsetToUndefined(RValue& r)
{
    if (RValue_Kind(&r) == VALUE_UNSET)
        RValue_SetUndefined(&r);
}

} // namespace

// Takes just the first object of the iteration, so further instances that match the number are
// left alone. Callers must be ready for null.
ZqObjectBase* Variable_FirstInstance(int32_t target, CInstance* self, CInstance* other)
{
    WithIterator instances(target, self, other, false);
    return AsObject(instances.Current());
}

namespace {

// The object a struct argument names, or the first instance a number names.
ZqObjectBase* Target(Args a, CInstance* self, CInstance* other)
{
    if (RValue_Kind(&a[0]) == VALUE_OBJECT)
        return a[0].pObj;
    return Variable_FirstInstance(ZqGI32(a, 0), self, other);
}

// The own cell of obj (slot array or property map) for id, else its prototype's; with where.
RValue* FindCell(ZqObjectBase* obj, int32_t id, ZqObjectBase** where)
{
    // The object's own cell comes first and hides one of the same id in the prototype. The search
    // goes one level up and no further. where is written only when a cell is found.
    for (ZqObjectBase* o : {obj, obj->m_prototype}) {
        if (o == nullptr)
            continue;
        if (RValue* cell = FindOwnCell(o, id)) {
            *where = o;
            return cell;
        }
    }
    return nullptr;
}

void F_GlobalExists(RValue& r, CInstance*, CInstance*, int, Args a)
{
    int32_t id = ReadId(NameArg(a, 0));
    RValue value;
    RValue_SetUndefined(&value);
    // The variable is read into a temporary because a successful read is not enough: one that
    // yields an unset value counts as missing. The temporary is freed on both outcomes, as it may
    // hold a reference.
    bool exists = id >= 0 && ReadObjectVariable(g_pGlobalObject, id, ARRAY_INDEX_NONE, &value, false, false) &&
                  RValue_Kind(&value) != VALUE_UNSET;
    RValue_Free(&value);
    RValue_SetBool(&r, exists);
}

void F_GlobalGet(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* name = NameArg(a, 0);
    int32_t id = ReadId(name);
    if (id < 0 || IsBuiltinInstanceVariable(name))
        return;
    ReadObjectVariable(g_pGlobalObject, id, ARRAY_INDEX_NONE, &r, false, false);
    UnsetToUndefined(r);
}

void F_GlobalSet(RValue&, CInstance*, CInstance*, int, Args a)
{
    const char* name = NameArg(a, 0);
    if (IsBuiltinInstanceVariable(name))
        return;
    // Instance built-ins have already been turned away, so an id found here is that of a global
    // built-in.
    int builtin = FindBuiltinVariable(name);
    if (builtin >= 0)
        WriteObjectVariable(g_pGlobalObject, builtin, ARRAY_INDEX_NONE, &a[1]);
    else
        WriteGlobalVariable(Variable_FindId(name), ARRAY_INDEX_NONE, &a[1]);
}

bool HasVariable(ZqObjectBase* obj, const char* name)
{
    int32_t id = ReadId(name);
    if (id < 0)
        return false;
    // Instances are tested by a real read, where an unset value counts as absent. For other
    // objects a cell, their own or the prototype's, is enough whatever it holds.
    if (obj->m_kind == OBJECT_KIND_INSTANCE) {
        RValue value;
        RValue_SetUndefined(&value);
        bool found = ReadObjectVariable(obj, id, ARRAY_INDEX_NONE, &value, false, false) &&
                     RValue_Kind(&value) != VALUE_UNSET;
        RValue_Free(&value);
        return found;
    }
    ZqObjectBase* where = nullptr;
    return FindCell(obj, id, &where) != nullptr;
}

void F_Exists(RValue& r, CInstance* self, CInstance* other, int, Args a)
{
    ZqObjectBase* target = Target(a, self, other);
    RValue_SetBool(&r, target != nullptr && HasVariable(target, NameArg(a, 1)));
}

void F_Get(RValue& r, CInstance* self, CInstance* other, int, Args a)
{
    ZqObjectBase* target = Target(a, self, other);
    int32_t id = ReadId(NameArg(a, 1));
    if (target == nullptr || id < 0)
        return;
    if (target == g_pGlobalObject || id <= g_FirstGlobalBuiltinVariable) {
        ReadObjectVariable(target, id, ARRAY_INDEX_NONE, &r, false, false);
    } else {
        ZqObjectBase* where = nullptr;
        if (RValue* cell = FindCell(target, id, &where)) {
            // The read owner becomes the object that holds the cell, which may be the prototype,
            // while the instance passed along is still the target. The previous owner is restored
            // so that an enclosing read keeps its own.
            ZqObjectBase* savedOwner = g_CurrentReadOwner;
            g_CurrentReadOwner = where;
            RValue_GetIndexed(&r, cell, AsInstance(target), ARRAY_INDEX_NONE, false, false);
            g_CurrentReadOwner = savedOwner;
        }
    }
    UnsetToUndefined(r);
}

// Selects what Set returns: the pre form gives NewValue, the post form OldValue, and the plain
// form leaves the result alone.
enum class Give { Nothing, NewValue, OldValue };

void Set(RValue& r, CInstance* self, CInstance* other, Args a, Give give)
{
    const char* name = NameArg(a, 1);
    // Tested before the target is resolved, so the error is raised even when no object matches. A
    // name such as @@x is refused, while @x passes.
    if (std::strncmp(name, "@@", 2) == 0) {
        RuntimeError("illegal to use internal names (names that start with @@)");
        return;
    }
    ZqObjectBase* target = Target(a, self, other);
    if (target == nullptr)
        return;
    int32_t id = WriteId(name);
    if (target != g_pGlobalObject && id > g_FirstGlobalBuiltinVariable) {
        ContextStackScope owner(target);
        RValue* cell = target->GetSlotOrOwnVar(id);
        // The old value must be copied before the write replaces it: with 5 stored and 8 written,
        // the post form returns 5 and the pre form 8.
        if (give == Give::OldValue) {
            RValue_Assign(&r, cell);
            UnsetToUndefined(r);
        }
        RValue_SetIndexed(cell, &a[2], AsInstance(target), ARRAY_INDEX_NONE);
    } else {
        if (give == Give::OldValue) {
            ReadObjectVariable(target, id, ARRAY_INDEX_NONE, &r, false, false);
            UnsetToUndefined(r);
        }
        WriteObjectVariable(target, id, ARRAY_INDEX_NONE, &a[2]);
    }
    // Returns the argument itself; the variable is not read back.
    if (give == Give::NewValue)
        RValue_Assign(&r, &a[2]);
}

void F_Set(RValue& r, CInstance* s, CInstance* o, int, Args a) { Set(r, s, o, a, Give::Nothing); }
void F_SetPre(RValue& r, CInstance* s, CInstance* o, int, Args a) { Set(r, s, o, a, Give::NewValue); }
void F_SetPost(RValue& r, CInstance* s, CInstance* o, int, Args a) { Set(r, s, o, a, Give::OldValue); }

void F_GetNames(RValue& r, CInstance* self, CInstance* other, int, Args a)
{
    ZqObjectBase* target = Target(a, self, other);
    // Made before the tests, so a missing target or an object without properties gives an empty
    // array.
    CreateRealArray(&r, 0);
    if (target == nullptr || target->m_properties == nullptr)
        return;
    int32_t pos = 0;
    int32_t key = 0;
    // pos is the cursor of the walk and must start at 0 and be left to PropertyMap_Next. Only the
    // target's own map is walked, so names held by the prototype are not listed.
    while (PropertyMap_Next(target->m_properties, &pos, &key) != nullptr) {
        RValue name;
        name.flags = 0;
        RValue_InitString(&name, Variable_GetName(key));
        ArrayPushValue(&r, &name);
        RValue_Free(&name);
    }
}

void F_NamesCount(RValue& r, CInstance* self, CInstance* other, int, Args a)
{
    ZqObjectBase* target = Target(a, self, other);
    // -1 tells a missing target apart from an object without properties, which counts 0.
    RValue_SetReal(&r, target == nullptr ? -1.0 : target->m_properties ? target->m_properties->m_count : 0);
}

void F_Remove(RValue&, CInstance* self, CInstance* other, int, Args a)
{
    ZqObjectBase* target = Target(a, self, other);
    if (target == nullptr || target->m_properties == nullptr)
        return;
    const char* name = NameArg(a, 1);
    int32_t id = ReadId(name);
    RValue** cell = id >= 0 ? target->m_properties->Find(id) : nullptr;
    // ReadId prefers a built-in id, but the map may hold a member of that name under its
    // name-table id. The second try covers this, and id is updated too because Remove below needs
    // the id that matched.
    if (cell == nullptr) {
        id = Variable_Lookup(name);
        cell = id >= 0 ? target->m_properties->Find(id) : nullptr;
    }
    if (cell == nullptr)
        return;
    // The pointer is copied out first, because cell points into the map and cannot be relied on
    // after Remove.
    RValue* value = *cell;
    RValue_Empty(value);
    target->m_properties->Remove(id);
    // The map held the only reference to the cell: give it back to the pool.
    ReleaseValueCell(value, nullptr);
}

// Several routines stand under both an instance and a struct name, so a change to one of them
// alters both built-ins.
constexpr BuiltinRoutine kRoutines[] = {
    {"variable_global_exists", F_GlobalExists}, {"variable_global_get", F_GlobalGet},
    {"variable_global_set", F_GlobalSet}, {"variable_instance_exists", F_Exists},
    {"variable_instance_get", F_Get}, {"variable_instance_set", F_Set},
    {"variable_instance_get_names", F_GetNames}, {"variable_instance_names_count", F_NamesCount},
    {"variable_struct_exists", F_Exists}, {"variable_struct_get", F_Get}, {"variable_struct_set", F_Set},
    {"variable_struct_set_pre", F_SetPre}, {"variable_struct_set_post", F_SetPost},
    {"variable_struct_get_names", F_GetNames}, {"variable_struct_names_count", F_NamesCount},
    {"variable_struct_remove", F_Remove},
};

} // namespace

BuiltinRoutines Variable_Routines()
{
    return kRoutines;
}
