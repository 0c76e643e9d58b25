/*
 * Keeps the per-object side of a generational, incremental collector: which references from older
 * to younger objects are remembered, how an object is marked, and how a dead one gives up what it
 * holds. Stored references pass through the write barrier, which fills the per-generation
 * remembered sets and, during an incremental mark, queues targets that would otherwise be missed.
 * Marking stamps an object with the current epoch, sets its slot's bit and queues what it refers
 * to. Freeing empties slots and properties either at once or into a deferred list, which is
 * drained later for values that one thread alone may release. Value cells come from a page pool
 * that both ways of freeing feed.
 */
#include "vm/GC_Object.h"

#include "core/Console.h"
#include "core/Debug_MemoryUsage.h"
#include "vm/CScriptRef.h"
#include "vm/GC_Main.h"
#include "vm/CWeakRef.h"
#include "vm/Method_Call.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ZqObjectBase, m_kind) + sizeof(int32_t) <= GC_HEADER_HOT_BYTES,
              "the fields the collector reads of every object must stay in the header's first cache line");
#pragma GCC diagnostic pop

bool g_GCEnabled = true;
int32_t g_GCEpoch = 0;
// Mark turns away objects of a generation above this one, unless the mark is forced.
int32_t g_GCCollectedGeneration = GC_GENERATION_COUNT;
// One-shot: the next call of Mark takes it and clears it, whether or not that call marks anything.
bool g_GCForceMark = false;
bool g_GCMarkKeepsDisposeRan = false;
bool g_GCIncrementalMarking = false;
int32_t g_GCRangeStart = 0;
int32_t g_GCRangeEnd = 0;
int32_t g_GCMarkedCount = 0;
// Grows by entries really gained: remembering an object that is already in the set adds nothing.
int64_t g_GCRememberedAdded = 0;
ZqObjectBase* g_pGlobalObject = nullptr;

GCGeneration g_GCGenerations[GC_GENERATION_COUNT];
GCPromotion g_GCPromotion;

namespace {
// When the members added while a set was held need a larger table, a set at least this large
// grows by a rebuild spread over the collector's steps (a rehash in one go would cost the step a
// pause that grows with the set); a smaller one grows at once.
constexpr int32_t GROW_IN_STEPS_CAPACITY = 8192;
constexpr int32_t REMEMBERED_SMALLEST = 16;

// The capacity that count members need, doubled from capacity as inserting them one at a time
// would double it.
int32_t GrownCapacity(const ObjectSet& set, int32_t count)
{
    // The test uses count - 1 because growth is decided before the last member goes in. With
    // capacity 16 the limit is 9, so 10 members still fit, while 11 give 32. The starting capacity
    // must be above zero for doubling to get anywhere.
    int32_t capacity = set.m_capacity;
    while (count - 1 > static_cast<int32_t>(static_cast<double>(capacity) * 0.6))
        capacity *= 2;
    return capacity;
}
}  // namespace

// Adds obj without ever moving the entries of a held set, since whoever walks that set does so by
// position. An unheld set takes the object directly; a held one either refills the entry the
// object already has or puts it in m_added, which Settle merges later.
void GCGeneration::Remember(ZqObjectBase* obj)
{
    // One flag serves all generations, so it says only that some set may hold the object. Remove
    // uses it to leave early and does not clear it, as another generation's set may still have the
    // object.
    obj->m_flags |= OBJ_REMEMBERED;
    if (!Held()) {
        const int32_t before = m_remembered.m_count;
        m_remembered.Insert(obj, obj);
        g_GCRememberedAdded += m_remembered.m_count - before;
        return;
    }
    if (ObjectSet::Element* e = m_remembered.FindElement(obj)) {
        g_GCRememberedAdded += e->value ? 0 : 1;
        e->value = obj;  // back in its own entry (a dropped one, or a new object at its address)
        return;
    }
    // The side set exists only while additions are waiting: Settle and ClearRemembered drop it
    // again.
    if (!m_added)
        m_added = std::make_unique<ObjectSet>(16);
    const int32_t before = m_added->m_count;
    m_added->Insert(obj, obj);
    g_GCRememberedAdded += m_added->m_count - before;
}

// In a held set the entry is emptied rather than removed: its key stays so that FindElement still
// finds it and no other entry shifts under a walker. A null value therefore means "dropped", and
// m_dropped lists such keys so that Settle need not search the whole table for them.
void GCGeneration::Remove(ZqObjectBase* obj)
{
    if (!obj || !(obj->m_flags & OBJ_REMEMBERED))
        return;
    if (!Held()) {
        if (m_remembered.m_count > 0)
            m_remembered.Remove(obj);
        return;
    }
    if (ObjectSet::Element* e = m_remembered.FindElement(obj); e && e->value) {
        e->value = nullptr;
        m_dropped.Insert(obj, obj);
    }
    if (m_added && m_added->m_count > 0)
        m_added->Remove(obj);
}

// Both places count, and an entry with a null value does not, so the answer is right while the set
// is held too.
bool GCGeneration::IsRemembered(ZqObjectBase* obj) const
{
    if (const ObjectSet::Element* e = m_remembered.FindElement(obj); e && e->value)
        return true;
    return m_added && m_added->Find(obj) != nullptr;
}

// Holds nest: each one needs its own Release, and the deferred changes wait for the last.
void GCGeneration::Hold() { ++m_walkers; }

void GCGeneration::Release()
{
    if (m_walkers > 0)
        --m_walkers;
    Settle();
}

// The new table's memory is uncleared, so it has to be zeroed before entries are copied in.
// m_rebuildCleared and m_rebuildCursor start at zero to track that clearing and the copying across
// steps.
void GCGeneration::StartRebuild(int32_t capacity)
{
    m_rebuilt = std::make_unique<ObjectSet>(REMEMBERED_SMALLEST);
    m_rebuilt->ReallocateUncleared(capacity);
    m_rebuildCleared = 0;
    m_rebuildCursor = 0;
    m_rebuildCopied = false;
}

void GCGeneration::EndRebuildCopy()
{
    // Set before Settle is called, since Settle does nothing as long as Held() says the set is in
    // use.
    m_rebuildCopied = true;
    Settle();
}

// Exchanges the two tables field by field, so that the old array ends up in m_rebuilt and goes
// away with it.
void GCGeneration::SwapInRebuilt()
{
    std::swap(m_remembered.m_capacity, m_rebuilt->m_capacity);
    std::swap(m_remembered.m_count, m_rebuilt->m_count);
    std::swap(m_remembered.m_mask, m_rebuilt->m_mask);
    std::swap(m_remembered.m_growThreshold, m_rebuilt->m_growThreshold);
    std::swap(m_remembered.m_elements, m_rebuilt->m_elements);
    m_rebuilt.reset();
    m_rebuildCleared = 0;
    m_rebuildCursor = 0;
    m_rebuildCopied = false;
}

// Applies what was put off while the set was held, in an order that matters: drops first, in the
// table that will survive, then the rebuilt table takes over, then the added members go in. It is
// called after each release and after a rebuild's copy, and returns at once if the set is still
// held.
void GCGeneration::Settle()
{
    if (Held())
        return;
    // With a rebuild done, the corrections go into the new table, because an entry may have been
    // copied before it was dropped, or passed over while empty and then taken back.
    ObjectSet& table = m_rebuilt ? *m_rebuilt : m_remembered;
    // A dropped entry may have been taken back since; the held array still tells.
    int32_t pos = 0;
    while (const ObjectSet::Element* dropped = m_dropped.Next(&pos)) {
        ZqObjectBase* obj = dropped->key;
        // Looked up in m_remembered and not in table: only the held array was kept up to date by
        // Remember and Remove.
        const ObjectSet::Element* e = m_remembered.FindElement(obj);
        if (e && e->value)
            table.Insert(obj, obj);
        else
            table.Remove(obj);
    }
    ClearDropped();
    if (m_rebuilt)
        SwapInRebuilt();
    if (m_added && m_added->m_count > 0) {
        // For example, 4900 members at capacity 8192 plus 100 added make 5000, over the limit of
        // 4915, so 16384 is needed and a stepwise rebuild starts. When that ends, Settle comes
        // back here with the larger table and inserts the 100 directly.
        int32_t capacity = GrownCapacity(m_remembered, m_remembered.m_count + m_added->m_count);
        if (capacity > m_remembered.m_capacity && m_remembered.m_capacity >= GROW_IN_STEPS_CAPACITY) {
            StartRebuild(capacity);  // the added members wait for it
            return;
        }
        int32_t pos = 0;
        while (const ObjectSet::Element* e = m_added->Next(&pos))
            m_remembered.Insert(e->key, e->value);
        m_added = nullptr;
    }
}

// Must run only after the listed entries have been dealt with or the whole set is being emptied,
// as the emptied entries in m_remembered are then no longer listed anywhere.
void GCGeneration::ClearDropped()
{
    if (m_dropped.m_count == 0)
        return;
    m_dropped.Clear();
    // One that held many goes back to its first size.
    if (m_dropped.m_capacity > 16 * REMEMBERED_SMALLEST)
        m_dropped.Rehash(REMEMBERED_SMALLEST);
}

void GCGeneration::ClearRemembered()
{
    ClearDropped();
    m_added = nullptr;
    if (m_rebuilt) {
        // The new table may be partly uncleared and partly filled, so all of it is zeroed before
        // it takes over. The set thus ends up empty but with the grown capacity.
        std::memset(m_rebuilt->m_elements, 0, sizeof(ObjectSet::Element) * static_cast<size_t>(m_rebuilt->m_capacity));
        m_rebuilt->m_count = 0;
        SwapInRebuilt();
    }
    m_remembered.Clear();
}

// The walker count and any rebuild state travel with the table, so a held set stays held under its
// new generation. Roots, index bounds and statistics stay where they are.
void GCGeneration::SwapRemembered(GCGeneration& other)
{
    m_remembered.Swap(other.m_remembered);
    std::swap(m_walkers, other.m_walkers);
    std::swap(m_added, other.m_added);
    m_dropped.Swap(other.m_dropped);
    std::swap(m_rebuilt, other.m_rebuilt);
    std::swap(m_rebuildCleared, other.m_rebuildCleared);
    std::swap(m_rebuildCursor, other.m_rebuildCursor);
    std::swap(m_rebuildCopied, other.m_rebuildCopied);
}

void GCGeneration::Reset()
{
    m_walkers = 0;
    ClearRemembered();
    m_roots.m_count = 0;
    // Lowest above highest stands for an empty index range, so the first object to widen it sets
    // both ends.
    m_minIndex = 0x7FFFFFFF;
    m_maxIndex = -1;
    m_lastFrame = -1;
    m_refTouched = m_refFreed = m_lastTouched = m_lastFreed = 0;
    m_refEfficiency = 4096.0f;
    m_previousAge = m_age = m_refGeneration = 0;
}

namespace {
// Half-open: with both ends at zero, as at the start, no object is in range.
bool InCollectedRange(const ZqObjectBase* obj)
{
    return obj->m_slotIndex >= g_GCRangeStart && obj->m_slotIndex < g_GCRangeEnd;
}

// While an incremental mark is under way, a reference stored from an owner that this collection
// will not scan again (already marked, out of range, or of an older generation than the one
// collected, which is never scanned unless its remembered set queued it at the start) to an
// unscanned target must be queued, or the target would be swept while still referenced.
bool IncrementalBarrier(ZqObjectBase* owner, ZqObjectBase* target)
{
    // These targets need no help: no mark is running, or the target is out of range, already
    // marked, or too old for this collection.
    if (!g_GCIncrementalMarking || !InCollectedRange(target) || target->m_markEpoch == g_GCEpoch ||
        target->m_generation > g_GCCollectedGeneration)
        return false;
    // This owner is still to be marked, and its new reference will be found then.
    if (owner->m_markEpoch != g_GCEpoch && InCollectedRange(owner) && owner->m_generation <= g_GCCollectedGeneration)
        return false;
    GC_QueueObject(target, false);
    return true;
}

// Owner stack: the objects receiving stored values.
std::vector<ZqObjectBase*>& OwnerStack()
{
    static std::vector<ZqObjectBase*> stack;
    return stack;
}
}  // namespace

// Must see each reference stored from owner to target. An older owner is not scanned when a
// younger generation is collected, so the target is remembered in its own generation. The owner is
// remembered in those between: with owner 3 and target 1, set 1 gets the target and set 2 the
// owner, through which a collection of generation 2 reaches the target.
void GCWriteBarrier(ZqObjectBase* owner, ZqObjectBase* target)
{
    if (!g_GCEnabled || !owner || !target)
        return;
    // Comes before the comparison of generations, because a store between objects of the same
    // generation returns below but may still hide the target from a running mark.
    bool queued = IncrementalBarrier(owner, target);
    int32_t ownerGeneration = GC_Generation(owner);
    int32_t targetGeneration = GC_Generation(target);
    if (ownerGeneration <= targetGeneration)
        return;
    g_GCGenerations[targetGeneration].Remember(target);
    if (!queued)
        IncrementalBarrier(owner, target);
    for (int32_t g = targetGeneration + 1; g < ownerGeneration; ++g)
        g_GCGenerations[g].Remember(owner);
}

void PushContextStack(ZqObjectBase* owner)
{
    if (g_GCEnabled)
        OwnerStack().push_back(owner);
}

// Drops the top count owners and returns the depth left. A count of zero or less drops none, and
// one larger than the depth empties the stack.
int32_t PopContextStack(int32_t count)
{
    std::vector<ZqObjectBase*>& stack = OwnerStack();
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    stack.resize(n >= stack.size() ? 0 : stack.size() - n);
    return static_cast<int32_t>(stack.size());
}

ZqObjectBase* GetContextStackTop()
{
    std::vector<ZqObjectBase*>& stack = OwnerStack();
    return stack.empty() ? nullptr : stack.back();
}

int32_t GetContextStackDepth() { return static_cast<int32_t>(OwnerStack().size()); }

namespace {
// The objects a marked object refers to are queued a batch at a time: the batch's value cells,
// then its objects' headers, are asked for before any is read, so that marking an object with
// many references waits for one round of cache misses per batch rather than one per reference.
constexpr int32_t CHILD_BATCH = 16;

// Collects child objects and queues them sixteen at a time. With 35 references, two full batches
// go out from AddValue and the last 3 when the batch leaves scope, so no caller has to flush.
// Copying is barred, since a copy would queue its items a second time.
class ChildBatch {
public:
    ~ChildBatch() { Flush(); }
    ChildBatch() = default;
    ChildBatch(const ChildBatch&) = delete;
    ChildBatch& operator=(const ChildBatch&) = delete;

    void AddValue(const RValue* v)
    {
        // Values that refer to no object take no place in the batch.
        ZqObjectBase* obj = GC_ValueObject(v);
        if (!obj)
            return;
        __builtin_prefetch(&obj->m_flags);
        m_items[m_count++] = obj;
        if (m_count == CHILD_BATCH)
            Flush();
    }

    void Flush()
    {
        for (int32_t i = 0; i < m_count; ++i)
            GC_QueueObject(m_items[i], false);
        m_count = 0;
    }

private:
    ZqObjectBase* m_items[CHILD_BATCH];
    int32_t m_count = 0;
};

void QueuePropertyValues(const PropertyMap* map)
{
    const PropertyMap::Element* elements = map->m_elements;
    ChildBatch batch;
    // Walks the capacity and not the count, because used entries lie scattered among empty ones,
    // whose hash is 0. Each stretch is passed over twice: first to ask for the cells, then to read
    // them.
    for (int32_t start = 0; start < map->m_capacity; start += CHILD_BATCH) {
        int32_t end = start + CHILD_BATCH < map->m_capacity ? start + CHILD_BATCH : map->m_capacity;
        for (int32_t i = start; i < end; ++i) {
            if (elements[i].hash != 0)
                __builtin_prefetch(elements[i].value);
        }
        for (int32_t i = start; i < end; ++i) {
            if (elements[i].hash != 0)
                batch.AddValue(elements[i].value);
        }
    }
}
}  // namespace

// The values lie side by side in one array, so unlike property cells they need no prefetch of
// their own.
void GC_QueueValues(const RValue* values, int32_t count)
{
    ChildBatch batch;
    for (int32_t i = 0; i < count; ++i)
        batch.AddValue(&values[i]);
}

// Marks this object and queues what it refers to, without recursion, so deep object chains do not
// use up the stack. Returns true only when this call did the marking; false means already marked,
// or too old and not forced.
bool ZqObjectBase::Mark(uint32_t* bitset, int32_t bitCount)
{
    bool forced = g_GCForceMark;
    // Cleared before any early return, so that a force meant for this object cannot leak to the
    // next one.
    g_GCForceMark = false;
    if (!forced && m_generation > g_GCCollectedGeneration)
        return false;
    // Ends cycles: an object reached again in the same epoch is not scanned twice.
    if (m_markEpoch == g_GCEpoch)
        return false;
    m_markEpoch = g_GCEpoch;
    ++g_GCMarkedCount;
    if (!g_GCMarkKeepsDisposeRan)
        m_flags &= ~OBJ_DISPOSE_RAN;
    // One bit per slot, 32 to a word: slot 70 is bit 6 of word 2. An object without a slot, or
    // past the bitset's end, is marked by its epoch alone.
    if (m_slotIndex >= 0 && m_slotIndex < bitCount)
        bitset[m_slotIndex >> 5] |= 1u << (m_slotIndex & 31);
    // Objects mostly share a handful of prototypes, marked early on: one glance at a header that
    // is in the cache saves queueing it again for every object.
    if (m_prototype && m_prototype->m_markEpoch != g_GCEpoch)
        GC_QueueObject(m_prototype, false);
    if (m_properties)
        QueuePropertyValues(m_properties);
    if (m_slots)
        GC_QueueValues(m_slots, m_numSlots);
    // The count lies past the header's hot part: it is read only where there are weak references.
    if (m_weakRefs) {
        // These are the weak references that point at this object. Queueing them keeps the raw
        // pointers in the list valid for as long as the object itself lives on.
        for (int32_t i = 0; i < m_numWeakRefs; ++i)
            GC_QueueObject(m_weakRefs[i], false);
    }
    return true;
}

// Marks without following references or asking about the generation. As the epoch is now current,
// a later Mark in the same epoch returns false and does not scan the children, so a caller that
// wants those covered must use MarkChildren.
bool ZqObjectBase::MarkThisOnly(uint32_t* bitset, int32_t bitCount)
{
    if (m_markEpoch == g_GCEpoch)
        return false;
    m_markEpoch = g_GCEpoch;
    if (m_slotIndex >= 0 && m_slotIndex < bitCount)
        bitset[m_slotIndex >> 5] |= 1u << (m_slotIndex & 31);
    return true;
}

// Kinds other than object and accessor, arrays among them, are passed over and not looked into.
void RValue_MarkThisOnly(const RValue* v, uint32_t* bitset, int32_t bitCount)
{
    uint32_t kind = RValue_Kind(v);
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v->pObj)
        v->pObj->MarkThisOnly(bitset, bitCount);
}

// Goes one level down and no further: prototype, property values and slots are marked, but neither
// this object nor its weak references.
void ZqObjectBase::MarkChildren(uint32_t* bitset, int32_t bitCount)
{
    if (m_prototype)
        m_prototype->MarkThisOnly(bitset, bitCount);
    if (m_properties) {
        int32_t pos = 0;
        while (PropertyMap::Element* e = m_properties->Next(&pos))
            RValue_MarkThisOnly(e->value, bitset, bitCount);
    }
    if (m_slots) {
        for (int32_t i = 0; i < m_numSlots; ++i)
            RValue_MarkThisOnly(&m_slots[i], bitset, bitCount);
    }
}

// Appends the object a value refers to, if there is one, to a list the caller owns. The list may
// start as null with both numbers zero; growing it can move it, so the pointer is written back
// through list.
void RValue_CollectObject(const RValue* v, ZqObjectBase*** list, int32_t* count, int32_t* capacity)
{
    uint32_t kind = RValue_Kind(v);
    if ((kind != VALUE_OBJECT && kind != VALUE_ACCESSOR) || !v->pObj)
        return;
    if (*count >= *capacity) {
        *capacity = *capacity > 0 ? *capacity * 2 : 1;
        *list = static_cast<ZqObjectBase**>(std::realloc(*list, sizeof(ZqObjectBase*) * static_cast<size_t>(*capacity)));
    }
    (*list)[(*count)++] = v->pObj;
}

// The weak references outlive their target: each is told that the target is gone, and only the
// list of them is freed.
void ZqObjectBase::ReleaseWeakRefs()
{
    if (!m_weakRefs)
        return;
    for (int32_t i = 0; i < m_numWeakRefs; ++i)
        m_weakRefs[i]->m_target = nullptr;
    std::free(m_weakRefs);
    m_weakRefs = nullptr;
    m_numWeakRefs = 0;
}

// Overwrites out without releasing it first, so out must not own anything on entry. It stays unset
// when there is no such variable or the main loop is not running.
void ZqObjectBase::GetDisposeMethod(RValue* out)
{
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
    if (!g_MainLoopRunning || !HasDefinedVar("@@Dispose@@"))
        return;
    if (RValue* method = FindVarByName("@@Dispose@@"))
        RValue_Assign(out, method);
}

void ZqObjectBase::Free(bool keepMap)
{
    ReleaseWeakRefs();
    FreeVars(this, keepMap, nullptr);
}

// Unlike Free, this leaves the weak references alone, and puts values that must be released on the
// main thread into the list.
void ZqObjectBase::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    FreeVars(this, keepMap, list);
}

// Tells which values may not be released by the freeing thread: strings, arrays and non-null
// pointers that the value owns.
bool RValue_ReleaseIsMainThreadOnly(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_STRING:
    case VALUE_ARRAY:
        return true;
    case VALUE_PTR:
        return (v->flags & RVF_OWNS_POINTER) != 0 && v->ptr;
    default:
        return false;
    }
}

// Empties an object of its slots, properties and prototype. With a null list everything is
// released at once; with a list, main-thread values and the freed cells are handed over for Drain.
void FreeVars(ZqObjectBase* obj, bool keepMap, DeferredFreeList* list)
{
    if (obj->m_slots) {
        for (int32_t i = 0; i < obj->m_numSlots; ++i) {
            RValue* slot = &obj->m_slots[i];
            // The value is copied into the list, since the slot array it sits in is freed just
            // below. A property's cell is allocated on its own, so there the pointer is enough.
            if (list && RValue_ReleaseIsMainThreadOnly(slot))
                list->AddHeldValue(slot);
            else
                RValue_Empty(slot);
        }
        std::free(obj->m_slots);
        obj->m_slots = nullptr;
    }
    obj->m_slotCapacity = 0;
    obj->m_numSlots = 0;

    if (PropertyMap* map = obj->m_properties) {
        // A remembered cell of an instance's variable goes with the variables.
        if (obj->m_kind == OBJECT_KIND_INSTANCE)
            PropertyCell_Invalidate();
        for (int32_t i = 0; i < map->m_capacity; ++i) {
            PropertyMap::Element& e = map->m_elements[i];
            if (e.hash == 0)
                continue;
            RValue* cell = e.value;
            if (list && RValue_ReleaseIsMainThreadOnly(cell)) {
                list->AddValue(cell, true);
            } else {
                // The value goes before its cell: ReleaseValueCell writes a link over the cell's
                // first bytes and would destroy what is still to be released.
                RValue_Free(cell);
                ReleaseValueCell(cell, list);
            }
        }
        // A map of up to 8 entries can stay with the object for its next use; its entries must be
        // zeroed, as their cells have been given back.
        if (keepMap && map->m_capacity <= 8) {
            std::memset(map->m_elements, 0, sizeof(PropertyMap::Element) * static_cast<size_t>(map->m_capacity));
            map->m_count = 0;
        } else {
            delete map;
            obj->m_properties = nullptr;
        }
    }
    obj->m_prototype = nullptr;
}

namespace {
bool IsCallableObject(const RValue* v)
{
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_METHOD;
}

void ReleaseSlotIndex(ZqObjectBase* obj)
{
    // Makes a second call harmless, so a slot that has since gone to another object is not
    // released by mistake.
    if (obj->m_slotIndex < 0)
        return;
    ObjectSlotTable_Release(obj->m_slotIndex);
    obj->m_slotIndex = -1;
    obj->m_generation = 0;
}
}  // namespace

// Frees one object at once on the calling thread. The remembered sets and the mark queue hold bare
// pointers, so the object leaves them before anything else is undone.
void GC_FreeObject(ZqObjectBase* obj, bool keepMap)
{
    GC_RemoveFromRememberedSets(obj);
    if (GC_MayBeQueued(obj))
        GC_ForgetQueued(obj);
    // Method objects are deleted outright and take no part in the pool here.
    if (obj->m_kind == OBJECT_KIND_METHOD) {
        ReleaseSlotIndex(obj);
        obj->ReleaseWeakRefs();
        delete obj;
        return;
    }
    obj->ReleaseWeakRefs();
    ReleaseSlotIndex(obj);
    // The dispose method runs while the properties are still in place, so it can read them; they
    // go with Free below.
    if (obj->m_kind == OBJECT_KIND_STRUCT && !obj->m_slots) {
        RValue dispose;
        GetProperty(obj, &dispose, "dispose");
        if (IsCallableObject(&dispose)) {
            RValue result;
            RValue_SetUndefined(&result);
            CallMethodObject(obj, obj, &result, &dispose, 0, nullptr);
            RValue_Empty(&result);
        }
    }
    obj->m_class = nullptr;
    obj->m_prototype = nullptr;
    obj->m_flags = OBJ_EXTENSIBLE;
    int32_t kind = obj->m_kind;
    obj->Free(keepMap);
    if (ObjectKind_IsPooled(kind))
        ObjectPool_Push(obj);
}

// Does not touch the slot table, the remembered sets or the mark queue. Objects go to the pool's
// pending side, method objects too, which GC_FreeObject would delete.
void GC_FreeObjectDeferred(ZqObjectBase* obj, bool keepMap, DeferredFreeList* list)
{
    int32_t kind = obj->m_kind;
    obj->FreeDeferred(keepMap, list);
    if (ObjectKind_IsPooled(kind) || kind == OBJECT_KIND_METHOD)
        ObjectPool_PushPending(obj);
}

// Value cells: 16-byte cells carved from 1 MB pages, recycled through a free list threaded
// through their first 8 bytes.
namespace {
// 65535 cells of 16 bytes take 1048560, which leaves 40 bytes for the 8-byte link and up to 15 of
// alignment.
constexpr size_t CELL_PAGE_BYTES = 1048600;
constexpr int32_t CELLS_PER_PAGE = 65535;

struct CellPool {
    void* pages = nullptr;        // each page starts with the link to the next
    // The newest page's never-used cells, from freshNext up to freshEnd, handed out in address
    // order: a page's memory is touched only as its cells are used.
    RValue* freshNext = nullptr;
    RValue* freshEnd = nullptr;
    int64_t handedOut = 0;
    // Cells no one has used yet; those given back are counted in freeListCount.
    int64_t poolFree = 0;
    RValue* freeList = nullptr;   // cells given back
    int64_t freeListCount = 0;
};
CellPool g_cells;

// Reads the link that a free cell keeps in place of its value, so it may be used only on cells
// whose value has been released.
RValue*& NextCell(RValue* cell) { return *reinterpret_cast<RValue**>(cell); }

void AddPage()
{
    char* page = static_cast<char*>(std::malloc(CELL_PAGE_BYTES));
    *reinterpret_cast<void**>(page) = g_cells.pages;
    g_cells.pages = page;
    // Skips the link, then rounds up to 16: a page at 0x1010 has its first cell at 0x1020.
    uintptr_t first = (reinterpret_cast<uintptr_t>(page) + sizeof(void*) + 15) & ~static_cast<uintptr_t>(15);
    g_cells.freshNext = reinterpret_cast<RValue*>(first);
    g_cells.freshEnd = g_cells.freshNext + CELLS_PER_PAGE;
    g_cells.poolFree += CELLS_PER_PAGE;
}
}  // namespace

// Cells given back are reused first, the latest one first. The contents are not initialised, and a
// reused cell still holds its old link, so the caller must set the value before reading it.
RValue* AllocValueCell()
{
    if (RValue* cell = g_cells.freeList) {
        g_cells.freeList = NextCell(cell);
        --g_cells.freeListCount;
        return cell;
    }
    // Both pointers are null at the start, so the first call adds the first page.
    if (g_cells.freshNext == g_cells.freshEnd)
        AddPage();
    RValue* cell = g_cells.freshNext++;
    ++g_cells.handedOut;
    --g_cells.poolFree;
    return cell;
}

// With a list, the cell is chained there and the shared pool is left alone, so the freeing thread
// can give cells back without a lock. The list's tail is its first cell, kept so that Drain can
// join the whole chain in one go.
void ReleaseValueCell(RValue* cell, DeferredFreeList* list)
{
    if (list) {
        NextCell(cell) = list->m_cellHead;
        if (!list->m_cellHead)
            list->m_cellTail = cell;
        list->m_cellHead = cell;
        ++list->m_cellCount;
        return;
    }
    NextCell(cell) = g_cells.freeList;
    g_cells.freeList = cell;
    ++g_cells.freeListCount;
}

int64_t ValueCellFreeBytes() { return 16 * (g_cells.poolFree + g_cells.freeListCount); }

namespace {
// Core's memory figures count the free cells as free.
const bool s_valueCellsMeasured = (g_pValueCellFreeBytes = ValueCellFreeBytes, true);
} // namespace

namespace {
// Capacity runs 0, 1, 2, 4 and so on. Growing may move the array, so pointers to its items do not
// survive a call.
template <typename T>
void Append(T*& data, int32_t& count, int32_t& capacity, T item)
{
    if (count >= capacity) {
        capacity = capacity > 0 ? capacity * 2 : 1;
        data = static_cast<T*>(std::realloc(data, sizeof(T) * static_cast<size_t>(capacity)));
    }
    data[count++] = item;
}
}  // namespace

void DeferredFreeList::AddValue(RValue* v, bool inCell)
{
    // Values and flags are parallel arrays sharing one count and capacity. The copies are taken
    // before the first Append changes the originals: at 4 of 4 both arrays then grow to 8 and both
    // write index 4.
    int32_t flagCount = m_valueCount;
    int32_t flagCapacity = m_valueCapacity;
    Append(m_values, m_valueCount, m_valueCapacity, v);
    Append(m_valueInCell, flagCount, flagCapacity, static_cast<uint8_t>(inCell ? 1 : 0));
}

// Takes over the value by bitwise copy, so the place it came from must not release it as well.
void DeferredFreeList::AddHeldValue(const RValue* v)
{
    Append(m_held, m_heldCount, m_heldCapacity, *v);
}

void DeferredFreeList::AddArray(RefDynamicArrayOfRValue* array)
{
    Append(m_arrays, m_arrayCount, m_arrayCapacity, array);
}

namespace {
// Leaves the value unset afterwards, and reports instead of releasing one that did not belong in
// the list.
void ReleaseDeferredValue(RValue* v)
{
    if (RValue_ReleaseIsMainThreadOnly(v))
        RValue_Free(v);
    else
        g_pDebugConsole->Printf("Invalid rval found in decref list\n");
    v->v64 = 0;
    v->kind = VALUE_UNSET;
}
}  // namespace

// Releases all that was deferred and empties the list but keeps its storage for the next round. It
// gives cells to the shared pool without a lock, so it belongs to the main thread.
void DeferredFreeList::Drain()
{
    // Every value is released before any array is deleted: a dead array's elements and a dead
    // object's properties may hold other dead arrays.
    for (int32_t i = m_valueCount - 1; i >= 0; --i) {
        ReleaseDeferredValue(m_values[i]);
        // The cell goes back only after its value was released, for the same reason as in
        // FreeVars.
        if (m_valueInCell[i])
            ReleaseValueCell(m_values[i], nullptr);
    }
    m_valueCount = 0;
    // The elements the freeing thread left in dead arrays (see RefDynamicArrayOfRValue::FreeDeferred).
    for (int32_t i = m_arrayCount - 1; i >= 0; --i)
        if (m_arrays[i])
            m_arrays[i]->ReleaseDeferredElements();
    for (int32_t i = m_heldCount - 1; i >= 0; --i)
        ReleaseDeferredValue(&m_held[i]);
    m_heldCount = 0;
    // Deletion waits until values, array elements and held values are done, as any of them may
    // still refer to these arrays.
    for (int32_t i = m_arrayCount - 1; i >= 0; --i) {
        if (m_arrays[i])
            delete m_arrays[i];
        else
            g_pDebugConsole->Printf("NULL array found in free list\n");
    }
    m_arrayCount = 0;
    if (m_cellHead) {
        // Joins the whole chain to the pool's free list through its tail, at the same cost however
        // many cells it has.
        NextCell(m_cellTail) = g_cells.freeList;
        g_cells.freeList = m_cellHead;
        g_cells.freeListCount += m_cellCount;
        m_cellHead = m_cellTail = nullptr;
        m_cellCount = 0;
    }
}

// Drains first, or the pending values would be lost with the arrays. The pointers and capacities
// are reset, so the destructor can run after an explicit Release and the list can also be filled
// again.
void DeferredFreeList::Release()
{
    Drain();
    std::free(m_values);
    std::free(m_valueInCell);
    std::free(m_held);
    std::free(m_arrays);
    m_values = nullptr;
    m_valueInCell = nullptr;
    m_held = nullptr;
    m_arrays = nullptr;
    m_valueCapacity = m_heldCapacity = m_arrayCapacity = 0;
}

DeferredFreeList::~DeferredFreeList() { Release(); }

// Frees the array of pointers; the objects in it are not owned.
GCObjectList::~GCObjectList() { std::free(m_items); }

// Returns the index of obj, whether it was there or has just been added. The search is linear, so
// its cost grows with the list.
int32_t AddUniqueToList(GCObjectList* list, ZqObjectBase* obj)
{
    for (int32_t i = 0; i < list->m_count; ++i) {
        if (list->m_items[i] == obj)
            return i;
    }
    Append(list->m_items, list->m_count, list->m_capacity, obj);
    return list->m_count - 1;
}

// Makes no check for duplicates, unlike AddUniqueToList; force takes the object whatever its
// generation.
void AppendIfGeneration(GCObjectList* list, ZqObjectBase* obj, bool force)
{
    if (force || obj->m_generation == list->m_generation)
        Append(list->m_items, list->m_count, list->m_capacity, obj);
}
