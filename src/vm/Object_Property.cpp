/*
 * Gives objects named members in the JavaScript manner: values with configurable, enumerable and
 * writable flags, accessors, and a prototype chain. Reads go through GetProperty, which asks each
 * object of the chain for its own member through the nearest m_getOwnProperty hook. Writes enter
 * at PutValue, which settles whether the store is allowed and then ends in a setter call, an
 * element of the backing array, or the define hook, by default ObjectDefineOwnProperty. An unset
 * value means no member at all, while undefined is a real one that ends a lookup. Prototypes are
 * built on first need, kept in the GC container, and carry the native toString.
 */
#include "vm/Object_Property.h"

#include "vm/Code_Main.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Variable.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/Method_Call.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Text.h"
#include "vm/Variable_Builtin.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Prototype chains are made by scripts; a cycle must end a walk rather than hang it.
constexpr int MAX_PROTOTYPE_DEPTH = 10000;

bool IsUnset(const RValue* v) { return RValue_Kind(v) == VALUE_UNSET; }
// Undefined counts as missing here but not in IsUnset: ObjectDefineOwnProperty treats an undefined
// member as new, whereas GetProperty stops at one.
bool IsAbsent(const RValue* v) { return IsUnset(v) || RValue_Kind(v) == VALUE_UNDEFINED; }

// An accessor is held as an ordinary object value, so only the kind of the object it points to
// tells it from a plain struct.
bool IsAccessorMember(const RValue* v)
{
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// Overwrites the fields without releasing what they held, so a cell that may own something is
// emptied first, as ObjectDelete does.
void SetUnset(RValue* v)
{
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}

// Answers the nearest hook along the prototype chain, so an object without one of its own behaves
// as its prototype does. Callers pass the hook the object they started from, not the one that held
// it.
template <typename Hook>
Hook FindHook(ZqObjectBase* obj, Hook ZqObjectBase::*field)
{
    int depth = 0;
    for (ZqObjectBase* p = obj; p && depth < MAX_PROTOTYPE_DEPTH; p = p->m_prototype, ++depth) {
        if (p->*field)
            return p->*field;
    }
    return nullptr;
}

void FetchOwn(ZqObjectBase* obj, RValue* out, const char* name)
{
    // Unset first, so that a chain without a hook reads the same as a missing member.
    SetUnset(out);
    if (GetOwnPropertyHook hook = FindHook(obj, &ZqObjectBase::m_getOwnProperty))
        hook(obj, out, name);
}

bool SetterIsSet(ZqObjectBase* accessor)
{
    // The setter is value 1 of the accessor, taken from the slots when they reach that far and
    // otherwise looked up as an own variable. An undefined setter counts as none, which makes
    // PutValue refuse the store.
    RValue* setter = accessor->m_slots && accessor->m_numSlots > 1 ? &accessor->m_slots[1] : accessor->FindOwnVar(1);
    return setter && !IsAbsent(setter);
}

} // namespace

// Decimal index of a member name made only of digits; -1 for any other name.
int64_t Object_DigitIndex(const char* name)
{
    if (!name || !*name)
        return -1;
    int64_t value = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return -1;
        value = value * 10 + (*c - '0');
        // Tested after every digit, so the 64-bit value cannot overflow however long the name is:
        // "2147483647" is an index, "2147483648" gives -1. Leading zeros are accepted, so "007" is
        // 7.
        if (value > 0x7FFFFFFF)
            return -1;
    }
    return value;
}

RefDynamicArrayOfRValue* Object_BackingArray(ZqObjectBase* obj)
{
    RValue* backing = obj->m_slots && obj->m_numSlots > 1 ? &obj->m_slots[1] : obj->FindOwnVar(1);
    return backing && RValue_Kind(backing) == VALUE_ARRAY ? backing->pArray : nullptr;
}

namespace {

bool HasClass(const ZqObjectBase* obj, const char* name) { return obj->m_class && std::strcmp(obj->m_class, name) == 0; }

// Stores of "Array" and "Arguments" objects into their backing elements; false when the name
// is not an index or there is no backing array.
bool BackingStore(ZqObjectBase* obj, RValue* value, const char* name)
{
    int64_t index = Object_DigitIndex(name);
    RefDynamicArrayOfRValue* backing = index >= 0 ? Object_BackingArray(obj) : nullptr;
    if (!backing)
        return false;
    // Object_DigitIndex caps the index at 0x7FFFFFFF, so the narrowing loses nothing. The new
    // length below is still added in 64 bits, because that largest index plus one would overflow
    // int32.
    int32_t i = static_cast<int32_t>(index);
    ContextStackScope owner(backing);
    if (HasClass(obj, "Arguments")) {
        // An index past the arguments that exist is refused rather than written out of bounds.
        if (i < backing->m_length)
            RValue_Assign(&backing->m_elements[i], value);
        // True even for a refused index: the store is settled, and PutValue must not go on to
        // define a member of that name.
        return true;
    }
    if (i >= backing->m_length) {
        int32_t oldLength = backing->m_length;
        backing->Resize(int64_t{i} + 1);
        for (int32_t k = oldLength; k < i; ++k)
            SetUnset(&backing->m_elements[k]);
        for (int32_t k = oldLength; k + 1 < i; ++k)
            RValue_SetUndefined(&backing->m_elements[k]);
    }
    RValue_Assign(&backing->m_elements[i], value);
    // Set after the assign, so the element ends with exactly these flags whatever the assign left
    // there.
    backing->m_elements[i].flags = RVF_CONFIGURABLE | RVF_WRITABLE;
    return true;
}

// Own storage of a member, without creating it.
RValue* ExistingOwnCell(ZqObjectBase* obj, int32_t id)
{
    // Ids within the slot range live in the slots; higher ids, and all ids of OBJECT_KIND_PROPERTY
    // objects, are sought in the property map.
    if (obj->m_slots && id >= 0 && id < obj->m_numSlots && obj->m_kind != OBJECT_KIND_PROPERTY)
        return &obj->m_slots[id];
    return obj->m_properties ? Object_FindMapCell(obj, id) : nullptr;
}

// Keeps a struct in the set of containers being converted while its text is built.
class VisitGuard {
public:
    explicit VisitGuard(ZqObjectBase* obj) : m_obj(obj)
    {
        // If the table already holds obj, m_pos stays -1 and the destructor removes nothing, so a
        // nested guard on the same struct leaves the outer guard's entry in place.
        if (!FindInSortedPointerTable(obj))
            m_pos = VisitedSet_Insert(obj);
    }
    ~VisitGuard()
    {
        if (m_pos >= 0)
            VisitedSet_Remove(m_pos, m_obj);
    }
    VisitGuard(const VisitGuard&) = delete;
    VisitGuard& operator=(const VisitGuard&) = delete;

private:
    ZqObjectBase* m_obj;
    int32_t m_pos = -1;
};

void StructText(RValue* result, ZqObjectBase* obj, bool withPrototypes)
{
    VisitGuard guard(obj);
    int32_t capacity = 256;
    char* block = static_cast<char*>(std::calloc(size_t(capacity), 1));
    // Holds the address of the block pointer rather than its value, because Struct_AppendText
    // receives &block and may replace the buffer; the one current at return is freed.
    struct Release {
        char** block;
        ~Release() { std::free(*block); }
    } release{&block};
    if (block == nullptr)
        return;
    char* cursor = block;
    Struct_AppendText(&cursor, &block, &capacity, obj, withPrototypes);
    RValue_SetString(result, block);
}

// The address of this routine doubles as its identity: Struct_IsOwnToString recognises the two
// built-in methods by comparing function pointers.
void StructToStringRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    if (ZqObjectBase* obj = AsObject(self))
        StructToString(&result, obj);
}

void ValueToStringRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    if (ZqObjectBase* obj = AsObject(self))
        ValueToString(&result, obj);
}

// Enumerable is left out, so toString is not marked as a member to enumerate.
constexpr uint32_t PROTOTYPE_METHOD_FLAGS = RVF_CONFIGURABLE | RVF_WRITABLE;
}  // namespace

// Looks only in the property map, never in the slots or the prototype chain. The copy must carry
// the cell's flags, since PutValue and ObjectDefineOwnProperty decide by them.
void ObjectGetOwnProperty(ZqObjectBase* obj, RValue* out, const char* name)
{
    SetUnset(out);
    if (!obj->m_properties)
        return;
    if (RValue** cell = obj->m_properties->Find(Variable_FindId(name)))
        *out = **cell;
}

void Object_InstallClass(ZqObjectBase* obj)
{
    obj->m_flags |= OBJ_EXTENSIBLE;
    obj->m_class = "Object";
    obj->m_getOwnProperty = ObjectGetOwnProperty;
    obj->m_deleteProperty = ObjectDelete;
    obj->m_defineOwnProperty = ObjectDefineOwnProperty;
}

// The first object of the chain that has the member wins, even when its value is undefined. An
// accessor is answered as the accessor object, not called; out stays unset when nothing is found.
void GetProperty(ZqObjectBase* obj, RValue* out, const char* name)
{
    SetUnset(out);
    int depth = 0;
    for (ZqObjectBase* p = obj; p && depth < MAX_PROTOTYPE_DEPTH; p = p->m_prototype, ++depth) {
        FetchOwn(p, out, name);
        if (!IsUnset(out))
            return;
    }
}

bool SameValue(const RValue* a, const RValue* b)
{
    uint32_t kind = RValue_Kind(a);
    // Kinds must match before values are compared, so int32 5 and real 5.0 differ.
    if (kind != RValue_Kind(b))
        return false;
    switch (kind) {
    case VALUE_REAL:
        return a->val == b->val;
    case VALUE_INT32:
    case VALUE_REF:
        return static_cast<double>(a->v32) == static_cast<double>(b->v32);
    case VALUE_INT64:
        return static_cast<double>(a->v64) == static_cast<double>(b->v64);
    case VALUE_STRING: {
        const char* x = RValue_GetString(a);
        const char* y = RValue_GetString(b);
        // Two null strings match and a null never matches text; strcmp must not be given a null.
        if (!x || !y)
            return x == y;
        return std::strcmp(x, y) == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT:
        return a->pObj == b->pObj;
    // Kinds not listed, arrays among them, never match, so defining the same array again counts as
    // a change.
    default:
        return false;
    }
}

// Creates an own member or redefines it within the limits of its current flags. Answers 1 when the
// definition stands, and when refused 2 in strict mode or 0 otherwise; it raises no error for a
// refusal, so the caller must look at the result.
int ObjectDefineOwnProperty(ZqObjectBase* obj, const char* name, RValue* value, bool strict)
{
    ContextStackScope owner(obj);
    const int refused = strict ? 2 : 0;
    RValue current;
    FetchOwn(obj, &current, name);
    if (IsAbsent(&current)) {
        if (!(obj->m_flags & OBJ_EXTENSIBLE))
            return refused;
        int32_t id = Variable_FindId(name);
        if (id >= 0)
            RValue_Assign(obj->GetSlotOrOwnVar(id), value);
        return 1;
    }
    if (IsUnset(value) || (SameValue(value, &current) && value->flags == current.flags))
        return 1;
    // A member that is not configurable can neither become so again nor turn enumerable.
    bool configurable = (current.flags & RVF_CONFIGURABLE) != 0;
    if (!configurable && ((value->flags & RVF_CONFIGURABLE) ||
                          ((value->flags & RVF_ENUMERABLE) && !(current.flags & RVF_ENUMERABLE))))
        return refused;
    uint32_t flags = value->flags;
    bool currentAccessor = IsAccessorMember(&current);
    bool valueAccessor = IsAccessorMember(value);
    if (currentAccessor != valueAccessor) {
        if (!configurable)
            return refused;
        // Switching between plain value and accessor keeps each of the two lowest flag bits only
        // if the member already had it; higher bits come from value. With value flags 7 and
        // current flags 5 the result is 5.
        flags &= current.flags | ~3u;
    } else if (currentAccessor) {
        RuntimeError("these are both accessors i guess??");
    } else if (!configurable && !(current.flags & RVF_WRITABLE) &&
               ((value->flags & RVF_WRITABLE) || !SameValue(value, &current))) {
        // A locked read-only member accepts neither a new value nor the writable flag. One that is
        // locked but still writable may change its value or become read-only.
        return refused;
    }
    int32_t id = Variable_Lookup(name);
    if (id < 0) {
        SetVarRValue(obj, name, value, flags);
    } else {
        RValue* cell = obj->GetSlotOrOwnVar(id);
        RValue_Assign(cell, value);
        cell->flags = flags;
    }
    return 1;
}

int DefineOwnProperty(ZqObjectBase* obj, const char* name, RValue* value, bool strict)
{
    DefineOwnPropertyHook hook = FindHook(obj, &ZqObjectBase::m_defineOwnProperty);
    // Falls back to the plain object rules when no object of the chain sets a hook.
    return (hook ? hook : ObjectDefineOwnProperty)(obj, name, value, strict);
}

// Assignment in two stages: first whether the store is allowed, then where it goes. A refusal
// raises an error only in strict mode and is otherwise silent.
void PutValue(ZqObjectBase* obj, RValue* value, const char* name, bool strict)
{
    bool extensible = (obj->m_flags & OBJ_EXTENSIBLE) != 0;
    RValue own;
    FetchOwn(obj, &own, name);
    bool canPut;
    if (IsUnset(&own)) {
        canPut = extensible;
        if (obj->m_prototype) {
            RValue inherited;
            GetProperty(obj, &inherited, name);
            // An inherited plain value decides by its own writable flag in place of extensible, so
            // a read-only member of a prototype blocks the same name here. An inherited accessor
            // leaves the answer to extensible.
            if (!IsUnset(&inherited) && !IsAccessorMember(&inherited))
                canPut = (inherited.flags & RVF_WRITABLE) != 0;
        }
    } else if (IsAccessorMember(&own)) {
        canPut = SetterIsSet(own.pObj);
    } else {
        canPut = (own.flags & RVF_WRITABLE) != 0;
    }
    if (!canPut) {
        if (strict)
            RuntimeError("NoMessage");
        return;
    }
    FetchOwn(obj, &own, name);
    RValue define = *value;
    if (IsUnset(&own) || IsAccessorMember(&own)) {
        RValue found;
        GetProperty(obj, &found, name);
        if (IsAccessorMember(&found)) {
            // The setter may come from a prototype, but it is called for obj, the object being
            // assigned to.
            CallAccessorSetter(obj, found.pObj, value);
            return;
        }
        define.flags = RVF_DEFAULT_MEMBER;
    } else {
        // Keeping the present flags makes this a pure change of value, which the define hook does
        // not take for an attempt to alter attributes.
        define.flags = own.flags;
        if ((HasClass(obj, "Array") || HasClass(obj, "Arguments")) && BackingStore(obj, value, name))
            return;
    }
    DefineOwnProperty(obj, name, &define, strict);
}

// Removes own members only; a prototype's member of the same name shows through afterwards. Out
// becomes true for a missing name as well, but false for an index outside the backing array, whose
// length never changes here.
void ObjectDelete(ZqObjectBase* obj, RValue* out, const char* name, bool strict)
{
    bool deleted = true;
    int64_t index = Object_DigitIndex(name);
    if (index >= 0 && (HasClass(obj, "Array") || HasClass(obj, "Arguments"))) {
        RefDynamicArrayOfRValue* backing = Object_BackingArray(obj);
        deleted = backing && index < backing->m_length;
        if (deleted)
            RValue_Empty(&backing->m_elements[index]);
    } else {
        int32_t id = Variable_Lookup(name);
        RValue* cell = id >= 0 ? ExistingOwnCell(obj, id) : nullptr;
        if (cell && !IsUnset(cell)) {
            if (!(cell->flags & RVF_CONFIGURABLE)) {
                deleted = false;
                if (strict)
                    RuntimeError("Trying to delete a non-configurable variable in a strict mode script.");
            } else {
                RValue_Empty(cell);
                // The cell stays where it is and is marked unset, which lookups and
                // StructMembers_Next treat as no member.
                SetUnset(cell);
            }
        }
    }
    RValue_SetBool(out, deleted);
}

void StructToString(RValue* result, ZqObjectBase* obj) { StructText(result, obj, false); }
void ValueToString(RValue* result, ZqObjectBase* obj) { StructText(result, obj, true); }

// Code, a script or a bound object on the method rules it out. On those early exits withPrototypes
// is not written, so read it only after a true answer.
bool Struct_IsOwnToString(const RValue* method, bool* withPrototypes)
{
    if (RValue_Kind(method) != VALUE_OBJECT || !method->pObj || method->pObj->m_kind != OBJECT_KIND_METHOD)
        return false;
    const auto* f = static_cast<const CScriptRef*>(method->pObj);
    if (f->m_code || f->m_script || (RValue_Kind(&f->m_boundSelf) == VALUE_OBJECT && f->m_boundSelf.pObj))
        return false;
    *withPrototypes = f->m_native == ValueToStringRoutine;
    return f->m_native == StructToStringRoutine || f->m_native == ValueToStringRoutine;
}

// The caller sets at to the first struct, and the position kept in walk lets each call resume
// after the last property. Names are not remembered, so one set on both a struct and its prototype
// is answered twice.
RValue* StructMembers_Next(StructMembers& walk)
{
    while (walk.at && walk.depth < MAX_PROTOTYPE_DEPTH) {
        while (RValue* cell = PropertyMap_Next(walk.at->m_properties, &walk.pos, &walk.id))
            if (!IsUnset(cell))
                return cell;
        walk.at = walk.withPrototypes ? walk.at->m_prototype : nullptr;
        ++walk.depth;
        // Positions belong to one map, so the next struct starts from its beginning.
        walk.pos = 0;
    }
    return nullptr;
}

namespace {
ZqObjectBase* s_objectPrototype = nullptr;
}  // namespace

void Struct_ForgetObjectPrototype()
{
    GCContainerRemove(s_objectPrototype);
    s_objectPrototype = nullptr;
}

ZqObjectBase* Struct_GetObjectPrototype()
{
    ZqObjectBase*& prototype = s_objectPrototype;
    if (!prototype) {
        RValue holder;
        RValue_NewStruct(&holder);
        prototype = holder.pObj;
        Object_InstallClass(prototype);
        // Must follow Object_InstallClass, which sets the class to "Object".
        prototype->m_class = "[[Object]]";
        RValue toString;
        CreateNativeFunction(&toString, StructToStringRoutine, "toString", 0);
        SetVarRValue(prototype, "toString", &toString, PROTOTYPE_METHOD_FLAGS);
        // Pairs with GCContainerRemove in Struct_ForgetObjectPrototype.
        GCContainerAdd(prototype);
    }
    return prototype;
}

void Struct_InitPrototype(RValue* value)
{
    // The pointer is read before the kind is set, so value must already hold a struct or null;
    // null leaves it unchanged.
    ZqObjectBase* obj = value->pObj;
    if (!obj)
        return;
    Object_InstallClass(obj);
    ZqObjectBase* prototype = Struct_GetObjectPrototype();
    obj->m_prototype = prototype;
    GCWriteBarrier(obj, prototype);
    value->kind = VALUE_OBJECT;
}

// Makes obj an instance of a native class. The first call builds the shared prototype into
// prototypeHolder, and later calls only link to it, so their members are ignored. The class names
// are kept as pointers and must outlive the objects.
void InitNativeClass(ZqObjectBase* obj, ZqObjectBase** prototypeHolder, const char* className,
                     const char* prototypeClassName, const NativeMember* members, int memberCount)
{
    obj->m_flags |= OBJ_EXTENSIBLE;
    obj->m_class = className;
    obj->m_getOwnProperty = ObjectGetOwnProperty;
    obj->m_deleteProperty = ObjectDelete;
    obj->m_defineOwnProperty = ObjectDefineOwnProperty;
    if (!*prototypeHolder) {
        RValue holder;
        RValue_NewStruct(&holder);
        ZqObjectBase* prototype = holder.pObj;
        prototype->m_flags |= OBJ_EXTENSIBLE;
        prototype->m_prototype = nullptr;
        prototype->m_class = prototypeClassName;
        RValue toString;
        CreateNativeFunction(&toString, ValueToStringRoutine, "toString", 0);
        SetVarRValue(prototype, "toString", &toString, PROTOTYPE_METHOD_FLAGS);
        prototype->m_getOwnProperty = ObjectGetOwnProperty;
        for (int i = 0; i < memberCount; ++i) {
            // Built-in variable ids take precedence; other names get theirs from the general
            // table.
            int32_t id = FindBuiltinVariable(members[i].name);
            if (id < 0)
                id = Variable_FindId(members[i].name);
            ZqObjectBase* property = CreatePropertyObject(nullptr, members[i].getter, members[i].setter);
            RValue* cell = prototype->GetSlotOrOwnVar(id);
            RValue_Free(cell);
            cell->pObj = property;
            // Zero flags leave the member neither configurable nor writable, so ObjectDelete
            // refuses to remove it from the prototype.
            cell->flags = 0;
            cell->kind = VALUE_OBJECT;
            GCWriteBarrier(prototype, property);
        }
        GCContainerAdd(prototype);
        *prototypeHolder = prototype;
    }
    obj->m_prototype = *prototypeHolder;
    GCWriteBarrier(obj, *prototypeHolder);
}
