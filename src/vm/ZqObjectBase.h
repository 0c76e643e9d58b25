#pragma once
// The base of every object that script code can hold in a value.

#include "vm/PropertyMap.h"
#include "vm/RValue.h"

#include <cstdint>

class CWeakRef;
class CInstance;
struct DeferredFreeList;

// Object kinds.
enum : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_METHOD = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_ANIMCURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_SEQUENCE_KEY = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_EFFECT_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
    OBJECT_KIND_COUNT = 23,
};

// Object flags.
enum : int32_t {
    OBJ_EXTENSIBLE = 0x1,      // accepts new properties by name
    OBJ_DISPOSE_RAN = 0x2,     // dispose method called; kept one more collection
    OBJ_IN_MARK_QUEUE = 0x10,  // on the collector's pending list
    OBJ_REMEMBERED = 0x20,     // entered a remembered set since it was made
};

// A variable id naming no variable, and the array index meaning "the whole value".
constexpr int32_t NO_VARIABLE_ID = -1;
constexpr int32_t ARRAY_INDEX_NONE = static_cast<int32_t>(0x80000000u);

using GetOwnPropertyHook = void (*)(ZqObjectBase* obj, RValue* out, const char* name);
using DeletePropertyHook = void (*)(ZqObjectBase* obj, RValue* out, const char* name, bool strict);
using DefineOwnPropertyHook = int (*)(ZqObjectBase* obj, const char* name, RValue* value, bool strict);

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    virtual RValue* GetOrCreateVar(int32_t id) = 0;
    virtual RValue* GetVarForWrite(int32_t id) = 0;
};

class ZqObjectBase : public CInstanceBase {
public:
    ZqObjectBase(int32_t slotCount, int32_t defaultKind);
    ~ZqObjectBase() override;

    RValue* GetOrCreateVar(int32_t id) override;
    RValue* GetVarForWrite(int32_t id) override;
    virtual bool Mark(uint32_t* bitset, int32_t bitCount);
    virtual bool MarkThisOnly(uint32_t* bitset, int32_t bitCount);
    virtual void MarkChildren(uint32_t* bitset, int32_t bitCount);
    virtual void Free(bool keepMap);
    virtual void FreeDeferred(bool keepMap, DeferredFreeList* list);
    virtual void ReleaseWeakRefs();
    virtual void GetDisposeMethod(RValue* out);

    RValue* GetSlotOrOwnVar(int32_t id);
    RValue* GetOrCreateOwnVar(int32_t id);
    RValue* FindOwnVar(int32_t id);
    RValue* GetOrCreateVarByName(const char* name);
    RValue* FindVarByName(const char* name);
    bool HasDefinedVar(const char* name);
    void AddWeakRef(CWeakRef* ref);
    // Swap-removes ref from this object's weak-reference array.
    void RemoveWeakRef(CWeakRef* ref);
    PropertyMap* EnsurePropertyMap();

    // What the collector reads of every object it marks or sweeps, and what queueing a child
    // reads, comes first: with the table pointer these fill the header's first cache line (an
    // object's cell is aligned to its size), so marking an object misses once on its header.
    RValue* m_slots = nullptr;
    ZqObjectBase* m_prototype = nullptr;
    PropertyMap* m_properties = nullptr;
    CWeakRef** m_weakRefs = nullptr;  // set whenever m_numWeakRefs is above 0
    int32_t m_flags = OBJ_EXTENSIBLE;
    int32_t m_markEpoch = 0;
    int32_t m_generation = 0;
    int32_t m_slotIndex = -1;
    int32_t m_numSlots = 0;
    int32_t m_kind = OBJECT_KIND_STRUCT;

    int32_t m_numWeakRefs = 0;
    int32_t m_birthEpoch = 0;
    ZqObjectBase* m_pNext = nullptr;  // chain of a free pool or of a pending list (head end only)
    const char* m_class = nullptr;
    GetOwnPropertyHook m_getOwnProperty = nullptr;
    DeletePropertyHook m_deleteProperty = nullptr;
    DefineOwnPropertyHook m_defineOwnProperty = nullptr;
    int32_t m_slotCapacity = 0;
    int32_t m_textVisit = 0;
    int32_t m_defaultKind = static_cast<int32_t>(VALUE_UNSET);
    // A locals object's layout: which slot holds which local (Locals_Layout.h); 0 elsewhere.
    int32_t m_localsLayout = 0;
};

// Struct members found by (object, variable id) are remembered, so code that reads and writes the
// same member of the same struct again and again finds its cell without walking the property map.
// An access site may keep an entry of its own; others share a small direct-mapped table of the
// thread's own. An entry serves only while no property map has dropped or replaced a value and no
// object has been made since it was filled (see g_PropertyCellEpoch). Only structs and instances
// are remembered: a struct's map loses values through the map alone, and an instance's also where
// its variables are released or replaced whole, which moves the epoch on too. An entry holds the
// cell that the map gives for the id, which is the member's own cell wherever the object has no
// slot for it.
struct MemberCellCacheEntry {
    ZqObjectBase* obj;
    RValue* cell;
    int32_t id;
    uint64_t epoch;  // 64 bits: the count never comes round to a stale entry's again
};
constexpr uint32_t MEMBER_CELL_CACHE_BITS = 8;
extern thread_local constinit MemberCellCacheEntry g_MemberCellCache[1u << MEMBER_CELL_CACHE_BITS];

// Looks id up in obj's property map (obj has one) and remembers the cell in entry when obj is a
// struct or an instance.
RValue* MemberCellCache_Fill(ZqObjectBase* obj, int32_t id, MemberCellCacheEntry& entry);

inline MemberCellCacheEntry& MemberCellCache_Entry(ZqObjectBase* obj, int32_t id)
{
    const uint32_t mixed = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(obj) >> 4) ^ static_cast<uint32_t>(id)) * 0x9E3779B1u;
    return g_MemberCellCache[mixed >> (32 - MEMBER_CELL_CACHE_BITS)];
}

inline bool MemberCellCache_Holds(const MemberCellCacheEntry& entry, const ZqObjectBase* obj, int32_t id)
{
    return entry.obj == obj && entry.id == id && entry.epoch == g_PropertyCellEpoch.load(std::memory_order_relaxed);
}

// The property-map cell of member id of obj (which has a property map), or null when it has none.
inline RValue* Object_FindMapCell(ZqObjectBase* obj, int32_t id, MemberCellCacheEntry& entry)
{
    return MemberCellCache_Holds(entry, obj, id) ? entry.cell : MemberCellCache_Fill(obj, id, entry);
}
inline RValue* Object_FindMapCell(ZqObjectBase* obj, int32_t id)
{
    return Object_FindMapCell(obj, id, MemberCellCache_Entry(obj, id));
}

// Every object can stand as the self of a call; instances derive from ZqObjectBase first, so
// both views share one address.
inline CInstance* AsInstance(ZqObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }
inline ZqObjectBase* AsObject(CInstance* inst) { return reinterpret_cast<ZqObjectBase*>(inst); }

// An object of the given kind, from that kind's pool when one waits there, entered in the
// slot table and in the new-object generation.
ZqObjectBase* AllocObject(int32_t slotCount, int32_t defaultKind, int32_t objectKind, bool allocSlots);

// Enters a newly made object in the slot table and in the new-object generation.
void Object_RegisterNew(ZqObjectBase* obj);

// The object slot table: every live object's index is its bit in the collector's mark bitset.
int32_t ObjectSlotTable_Add(ZqObjectBase* obj);
void ObjectSlotTable_Release(int32_t index);
ZqObjectBase* ObjectSlotTable_Get(int32_t index);
int32_t ObjectSlotTable_Capacity();
// The slot array itself, for the collector's scans; valid until the table next grows.
ZqObjectBase* const* ObjectSlotTable_Entries();
int32_t ObjectSlotTable_Count();
// Moves the object in slot from to the empty slot to (compaction); its recorded index follows.
void ObjectSlotTable_Move(int32_t from, int32_t to);
// Freed indexes are handed out last freed first. A sweep frees its slots from the lowest up: the
// collector turns over what it freed since the stack held `from` entries, so that new objects fill
// the lowest of them first and the highest empty out (a range widened once can narrow again).
int32_t ObjectSlotTable_FreeStackSize();
void ObjectSlotTable_HandOutLowestFirst(int32_t from);
// While the collector packs the range [start, end) down over several steps, no index inside it
// is handed out, and one freed there stays empty until the packing ends.
void ObjectSlotTable_BeginPacking(int32_t start, int32_t end);
// The range being packed reaches up to end (no lower).
void ObjectSlotTable_ExtendPacking(int32_t end);
// The packing ended with every object of the range below lowestFree: freed indexes are forgotten,
// and new objects take the first empty slot from lowestFree on.
void ObjectSlotTable_EndPacking(int32_t lowestFree);

// By-name setters; each does nothing unless the object accepts new properties.
void SetVarString(ZqObjectBase* obj, const char* name, const char* text, uint32_t flags);
void SetVarRValue(ZqObjectBase* obj, const char* name, const RValue* value, uint32_t flags);
void SetVarInt(ZqObjectBase* obj, const char* name, int32_t value, uint32_t flags);
void SetVarReal(ZqObjectBase* obj, const char* name, double value, uint32_t flags);
void SetVarObject(ZqObjectBase* obj, const char* name, ZqObjectBase* value, uint32_t flags);
void SetVarPointer(ZqObjectBase* obj, const char* name, void* value, uint32_t flags);
void SetVarInt64(ZqObjectBase* obj, const char* name, int64_t value, uint32_t flags);
void SetVarBool(ZqObjectBase* obj, const char* name, bool value, uint32_t flags);

// The next used property-map entry at or after *pos (entry order), with its variable id.
RValue* PropertyMap_Next(PropertyMap* map, int32_t* pos, int32_t* outKey);

// Makes obj (held by value, an object value) a plain struct: class "Object", the Object hooks and
// the shared "[[Object]]" prototype.
void Struct_InitPrototype(RValue* value);

struct NativeMember {
    const char* name;
    void (*getter)(RValue& result, CInstance* self, CInstance* other, int argc, RValue** args);
    void (*setter)(RValue& result, CInstance* self, CInstance* other, int argc, RValue** args);
};
void InitNativeClass(ZqObjectBase* obj, ZqObjectBase** prototypeHolder, const char* className,
                     const char* prototypeClassName, const NativeMember* members, int memberCount);

// Per-kind pools of recycled objects (kinds 0, 2 and 4), and the lists of objects that the
// freeing thread finished and that wait for the main thread to reuse or delete them.
bool ObjectKind_IsPooled(int32_t objectKind);
void ObjectPool_Push(ZqObjectBase* obj);
void ObjectPool_PushPending(ZqObjectBase* obj);
void ObjectPool_MovePending();
int32_t ObjectPool_Count(int32_t objectKind);
// Deletes pooled objects, kind by kind from each pool's head, until the pools are empty or more
// than the budget (microseconds) has passed; the clock is read after every 8 deletions of a pool.
// Returns the budget left, 0 when it was used up.
int64_t ObjectPool_DeleteWithin(int64_t budget);
void FreeObjectPools();

// The default number of slots of a struct (from the game data).
extern int32_t g_DefaultStructSlotCount;
