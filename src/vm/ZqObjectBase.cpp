/*
 * Finds, creates, recycles and deletes the objects that script values point to, and the member
 * cells they own. Members live in a property map from variable id to cell, with a per-thread cache
 * in front whose entries go stale as soon as g_PropertyCellEpoch moves on. AllocObject takes an
 * object from its kind's pool or makes a new one, then registers it with the slot table and the
 * collector. Finished objects wait in the pending lists until ObjectPool_MovePending puts them in
 * the pools or deletes them. The by-name setters turn a name into an id and write through
 * GetSlotOrOwnVar, so an object's slots come before its map.
 */
#include "vm/ZqObjectBase.h"

#include "vm/CWeakRef.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/GC_Object.h"
#include "vm/RefString.h"
#include "core/Timing.h"

#include <cstdlib>
#include <cstring>

int32_t g_DefaultStructSlotCount = 0;
std::atomic<uint64_t> g_PropertyCellEpoch{0};
// A zeroed entry has a null obj, so it matches no real object even while the epoch is still 0.
thread_local constinit MemberCellCacheEntry g_MemberCellCache[1u << MEMBER_CELL_CACHE_BITS] = {};

RValue* MemberCellCache_Fill(ZqObjectBase* obj, int32_t id, MemberCellCacheEntry& entry)
{
    // Read before the search: if the epoch moves on meanwhile, the entry is stored under the older
    // number and fails its next check. Read afterwards, it could pass off an outdated cell as
    // current.
    const uint64_t epoch = g_PropertyCellEpoch.load(std::memory_order_relaxed);
    RValue** found = obj->m_properties->Find(id);
    // A miss is not remembered, so a member added later is found by the next lookup.
    if (!found)
        return nullptr;
    if (obj->m_kind == OBJECT_KIND_STRUCT || obj->m_kind == OBJECT_KIND_INSTANCE)
        entry = MemberCellCacheEntry{obj, *found, id, epoch};
    return *found;
}

namespace {
// Values handed out by reads through native properties; each lives until the ring comes round.
RValue* ScratchValue()
{
    // The seventeenth call returns the same pointer as the first and frees what it held, so
    // callers must copy a value out before then.
    static RValue ring[16];
    static int next = 0;
    RValue* v = &ring[next];
    next = (next + 1) % 16;
    RValue_Free(v);
    RValue_SetUndefined(v);
    return v;
}

// The new cell's kind is the owner's default. With VALUE_UNSET the cell exists in the map, yet
// HasDefinedVar still reports the member as missing.
RValue* NewCell(int32_t defaultKind)
{
    RValue* cell = AllocValueCell();
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = static_cast<uint32_t>(defaultKind);
    return cell;
}

bool HoldsPropertyObject(const RValue* v)
{
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_PROPERTY;
}
}  // namespace

// A struct takes a 128-byte pool cell: a million objects then span half the memory, and half the
// pages, that collecting them walks.
static_assert(sizeof(ZqObjectBase) <= 128, "a plain object no longer fits a 128-byte cell");

// Records the slot count but leaves m_slots null; AllocObject allocates the array.
ZqObjectBase::ZqObjectBase(int32_t slotCount, int32_t defaultKind)
    : m_numSlots(slotCount), m_birthEpoch(g_GCEpoch), m_slotCapacity(slotCount), m_defaultKind(defaultKind)
{
    // The new object may sit at the address of a deleted one. A cache entry with that address and
    // the same id would otherwise match and return the old object's cell.
    PropertyCell_Invalidate();
}

ZqObjectBase::~ZqObjectBase()
{
    // Objects normally arrive here emptied by the collector; whatever is left is released so that
    // deleting a live object (shutdown, a pool being emptied) leaks nothing and leaves no dangling
    // weak reference or slot-table entry behind.
    for (int32_t i = 0; i < m_numWeakRefs; ++i)
        m_weakRefs[i]->m_target = nullptr;
    std::free(m_weakRefs);
    FreeVars(this, false, nullptr);
    // The index is given up only while the table still names this object there, so an entry that
    // now belongs to another object stays.
    if (m_slotIndex >= 0 && ObjectSlotTable_Get(m_slotIndex) == this)
        ObjectSlotTable_Release(m_slotIndex);
}

PropertyMap* ZqObjectBase::EnsurePropertyMap()
{
    if (!m_properties) {
        PropertyCell_Invalidate();
        m_properties = new PropertyMap(8);
    }
    return m_properties;
}

// Looks at neither slots nor prototype. A missing id gives null but leaves an empty map behind,
// because Object_FindMapCell needs one to search.
RValue* ZqObjectBase::FindOwnVar(int32_t id)
{
    EnsurePropertyMap();
    return Object_FindMapCell(this, id);
}

RValue* ZqObjectBase::GetOrCreateOwnVar(int32_t id)
{
    PropertyMap* map = EnsurePropertyMap();
    if (RValue* cell = Object_FindMapCell(this, id))
        return cell;
    RValue* cell = NewCell(m_defaultKind);
    map->Insert(id, cell);
    return cell;
}

// Slots hide map entries of the same id: with m_numSlots 3, ids 0 to 2 reach m_slots and id 3 goes
// to the map.
RValue* ZqObjectBase::GetSlotOrOwnVar(int32_t id)
{
    // A native property object's slots hold its routines and bound self; they are never
    // reachable through variable ids, so script writes can never replace them.
    if (m_slots && id >= 0 && id < m_numSlots && m_kind != OBJECT_KIND_PROPERTY)
        return &m_slots[id];
    return GetOrCreateOwnVar(id);
}

// Searches the own map, then the direct prototype and no further up. An inherited cell is returned
// itself, not a copy, so writing through it would change the value for all objects sharing that
// prototype; GetVarForWrite is the call for writes.
RValue* ZqObjectBase::GetOrCreateVar(int32_t id)
{
    PropertyMap* map = EnsurePropertyMap();
    RValue* cell = nullptr;
    if (RValue** own = map->Find(id))
        cell = *own;
    else if (m_prototype && m_prototype->m_properties) {
        if (RValue** inherited = m_prototype->m_properties->Find(id))
            cell = *inherited;
    }
    if (!cell) {
        cell = NewCell(m_defaultKind);
        map->Insert(id, cell);
        return cell;
    }
    if (HoldsPropertyObject(cell)) {
        // The caller gets the property's value for this object in a scratch cell, so a write to
        // the result does not reach the property.
        RValue* read = ScratchValue();
        RValue_GetIndexed(read, cell, AsInstance(this), ARRAY_INDEX_NONE, false, false);
        return read;
    }
    return cell;
}

RValue* ZqObjectBase::GetVarForWrite(int32_t id)
{
    PropertyMap* map = EnsurePropertyMap();
    if (RValue** own = map->Find(id))
        return *own;
    RValue* cell = NewCell(m_defaultKind);
    if (m_prototype && m_prototype->m_properties) {
        // Copying the inherited value first lets an update such as adding 1 start from it, while
        // the prototype keeps its own.
        if (RValue** inherited = m_prototype->m_properties->Find(id))
            RValue_Assign(cell, *inherited);
    }
    map->Insert(id, cell);
    return cell;
}

RValue* ZqObjectBase::GetOrCreateVarByName(const char* name)
{
    return GetSlotOrOwnVar(Variable_FindId(name));
}

// A name that Variable_Lookup does not know gives null. A known name gives a cell, created if the
// object lacks one, so a non-null result does not prove that the member existed; HasDefinedVar
// tests that without creating anything.
RValue* ZqObjectBase::FindVarByName(const char* name)
{
    int32_t id = Variable_Lookup(name);
    return id < 0 ? nullptr : GetSlotOrOwnVar(id);
}

bool ZqObjectBase::HasDefinedVar(const char* name)
{
    if (!m_properties)
        return false;
    int32_t id = Variable_Lookup(name);
    if (id < 0)
        return false;
    RValue** cell = m_properties->Find(id);
    return cell && RValue_Kind(*cell) != VALUE_UNSET;
}

void ZqObjectBase::AddWeakRef(CWeakRef* ref)
{
    m_weakRefs = static_cast<CWeakRef**>(std::realloc(m_weakRefs, sizeof(CWeakRef*) * static_cast<size_t>(m_numWeakRefs + 1)));
    m_weakRefs[m_numWeakRefs++] = ref;
}

// The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B. The
// array keeps its size, and an unknown ref is ignored.
void ZqObjectBase::RemoveWeakRef(CWeakRef* ref)
{
    for (int32_t i = 0; i < m_numWeakRefs; ++i) {
        if (m_weakRefs[i] == ref) {
            m_weakRefs[i] = m_weakRefs[--m_numWeakRefs];
            return;
        }
    }
}

// Null means a null map or the end of the entries; outKey is then left as it was.
RValue* PropertyMap_Next(PropertyMap* map, int32_t* pos, int32_t* outKey)
{
    if (!map)
        return nullptr;
    PropertyMap::Element* e = map->Next(pos);
    if (!e)
        return nullptr;
    if (outKey)
        *outKey = e->key;
    return e->value;
}

// The slot index and generation are set first because widening the generation's range uses both.
// With the collector off, the object still gets its index and generation.
void Object_RegisterNew(ZqObjectBase* obj)
{
    obj->m_slotIndex = ObjectSlotTable_Add(obj);
    obj->m_generation = GC_NewObjectGeneration();
    obj->m_birthEpoch = g_GCEpoch;
    if (g_GCEnabled) {
        g_GCGenerations[obj->m_generation].ExtendRange(obj->m_slotIndex);
        GC_KeepNewObject(obj);
    }
}

namespace {
// A singly linked list through m_pNext. Head and tail are null together, and the tail is kept so
// that a whole list can be joined to another without walking it.
struct KindList {
    ZqObjectBase* head = nullptr;
    ZqObjectBase* tail = nullptr;
    int32_t count = 0;
};
KindList g_pools[OBJECT_KIND_COUNT];
KindList g_pending[OBJECT_KIND_COUNT];

void PushFront(KindList& list, ZqObjectBase* obj)
{
    obj->m_pNext = list.head;
    if (!list.head)
        list.tail = obj;
    list.head = obj;
    ++list.count;
}

ZqObjectBase* PopFront(KindList& list)
{
    ZqObjectBase* obj = list.head;
    if (!obj)
        return nullptr;
    list.head = obj->m_pNext;
    if (!list.head)
        list.tail = nullptr;
    obj->m_pNext = nullptr;
    --list.count;
    return obj;
}

void SetSlotKinds(ZqObjectBase* obj, int32_t defaultKind)
{
    if (defaultKind == static_cast<int32_t>(VALUE_UNDEFINED) || !obj->m_slots)
        return;
    for (int32_t i = 0; i < obj->m_numSlots; ++i)
        obj->m_slots[i].kind = static_cast<uint32_t>(defaultKind);
}
}  // namespace

bool ObjectKind_IsPooled(int32_t objectKind)
{
    return objectKind == OBJECT_KIND_STRUCT || objectKind == OBJECT_KIND_ACCESSOR || objectKind == OBJECT_KIND_PROPERTY;
}

void ObjectPool_Push(ZqObjectBase* obj) { PushFront(g_pools[obj->m_kind], obj); }
void ObjectPool_PushPending(ZqObjectBase* obj) { PushFront(g_pending[obj->m_kind], obj); }
int32_t ObjectPool_Count(int32_t objectKind) { return g_pools[objectKind].count; }

void ObjectPool_MovePending()
{
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        KindList& pending = g_pending[kind];
        if (!pending.head)
            continue;
        if (!ObjectKind_IsPooled(kind)) {
            while (ZqObjectBase* obj = PopFront(pending))
                delete obj;
            continue;
        }
        // The whole list goes in front of the pool at once.
        KindList& pool = g_pools[kind];
        // With pending C, B and pool A, the pool becomes C, B, A with count 3. An empty pool also
        // takes over the pending tail.
        pending.tail->m_pNext = pool.head;
        if (!pool.head)
            pool.tail = pending.tail;
        pool.head = pending.head;
        pool.count += pending.count;
        // Without this reset the same objects would hang in both lists and be handed out or
        // deleted twice.
        pending = KindList{};
    }
}

int64_t ObjectPool_DeleteWithin(int64_t budget)
{
    const int64_t start = Timing_Time();
    for (KindList& pool : g_pools) {
        // Restarts with each pool, so a pool of 7 objects is emptied without reading the clock;
        // the subtraction at the end still counts its time.
        int32_t deleted = 0;
        while (ZqObjectBase* obj = PopFront(pool)) {
            delete obj;
            if (++deleted % 8 == 0 && Timing_Time() - start > budget)
                return 0;
        }
    }
    const int64_t left = budget - (Timing_Time() - start);
    return left > 0 ? left : 0;
}

void FreeObjectPools()
{
    // Moves waiting objects first; otherwise those still in the pending lists would outlive the
    // pools.
    ObjectPool_MovePending();
    for (KindList& pool : g_pools) {
        while (ZqObjectBase* obj = PopFront(pool))
            delete obj;
    }
}

ZqObjectBase* AllocObject(int32_t slotCount, int32_t defaultKind, int32_t objectKind, bool allocSlots)
{
    ZqObjectBase* obj = nullptr;
    if (objectKind >= 0 && objectKind < OBJECT_KIND_COUNT)
        obj = PopFront(g_pools[objectKind]);
    if (obj) {
        // A recycled object is a new one at an old address: nothing remembered of the old may serve it.
        PropertyCell_Invalidate();
        if (slotCount > obj->m_slotCapacity) {
            obj->m_slotCapacity = slotCount;
            if (allocSlots && obj->m_slots)
                obj->m_slots = static_cast<RValue*>(std::realloc(obj->m_slots, sizeof(RValue) * static_cast<size_t>(slotCount)));
        }
        obj->m_numSlots = slotCount;
        obj->m_defaultKind = defaultKind;
        obj->m_kind = objectKind;
        obj->m_prototype = nullptr;
        SetSlotKinds(obj, defaultKind);
    } else {
        obj = new ZqObjectBase(slotCount, defaultKind);
        obj->m_kind = objectKind;
    }
    if (allocSlots && !obj->m_slots && slotCount > 0) {
        obj->m_slots = static_cast<RValue*>(std::calloc(static_cast<size_t>(slotCount), sizeof(RValue)));
        obj->m_slotCapacity = slotCount;
        // Needed again here: for a recycled object without slots, the earlier call found no array
        // and did nothing.
        SetSlotKinds(obj, defaultKind);
    }
    Object_RegisterNew(obj);
    // Assigned whole, so flags left from a recycled object's earlier life, such as
    // OBJ_DISPOSE_RAN, do not carry over.
    obj->m_flags = OBJ_EXTENSIBLE;
    obj->m_localsLayout = 0;
    return obj;
}

namespace {
// The cell that a by-name setter writes, with its old contents released; null when refused.
RValue* SetterCell(ZqObjectBase* obj, const char* name)
{
    // An object that is not extensible refuses writes to members it already has, too. On success
    // the caller must set both payload and kind, since the old contents are gone.
    if (!(obj->m_flags & OBJ_EXTENSIBLE))
        return nullptr;
    RValue* cell = obj->GetSlotOrOwnVar(Variable_FindId(name));
    RValue_Free(cell);
    return cell;
}
}  // namespace

void SetVarString(ZqObjectBase* obj, const char* name, const char* text, uint32_t flags)
{
    if (RValue* cell = SetterCell(obj, name)) {
        RValue_InitString(cell, text);
        cell->flags = flags;
    }
}

void SetVarRValue(ZqObjectBase* obj, const char* name, const RValue* value, uint32_t flags)
{
    if (!(obj->m_flags & OBJ_EXTENSIBLE))
        return;
    RValue* cell = obj->GetSlotOrOwnVar(Variable_FindId(name));
    ContextStackScope owner(obj);
    RValue_Assign(cell, value);
    // Set after the assignment, so the caller's flags stand whatever RValue_Assign wrote there.
    cell->flags = flags;
}

void SetVarInt(ZqObjectBase* obj, const char* name, int32_t value, uint32_t flags)
{
    // Stored as a double, which holds each int32_t exactly. SetVarInt64 keeps its value as an
    // integer because a double is exact only up to 2^53.
    SetVarReal(obj, name, static_cast<double>(value), flags);
}

void SetVarReal(ZqObjectBase* obj, const char* name, double value, uint32_t flags)
{
    if (RValue* cell = SetterCell(obj, name)) {
        RValue_SetReal(cell, value);
        cell->flags = flags;
    }
}

void SetVarObject(ZqObjectBase* obj, const char* name, ZqObjectBase* value, uint32_t flags)
{
    if (RValue* cell = SetterCell(obj, name)) {
        cell->pObj = value;
        cell->flags = flags;
        cell->kind = VALUE_OBJECT;
        // The cell was written directly, so the collector has to be told that obj now refers to
        // value; otherwise it could miss a young object held by an old one.
        GCWriteBarrier(obj, value);
    }
}

void SetVarPointer(ZqObjectBase* obj, const char* name, void* value, uint32_t flags)
{
    if (RValue* cell = SetterCell(obj, name)) {
        cell->ptr = value;
        cell->flags = flags;
        cell->kind = VALUE_PTR;
    }
}

void SetVarInt64(ZqObjectBase* obj, const char* name, int64_t value, uint32_t flags)
{
    if (RValue* cell = SetterCell(obj, name)) {
        cell->v64 = value;
        cell->flags = flags;
        cell->kind = VALUE_INT64;
    }
}

void SetVarBool(ZqObjectBase* obj, const char* name, bool value, uint32_t flags)
{
    if (RValue* cell = SetterCell(obj, name)) {
        RValue_SetBool(cell, value);
        cell->flags = flags;
    }
}
