#pragma once
// The collector as objects see it: write barrier, owner stack, marking state, freeing and the
// pool of value cells that hold property-map values.

#include "vm/ZqObjectBase.h"

#include <memory>
#include <vector>

constexpr int32_t GC_GENERATION_COUNT = 5;

// Collector state read by the object side.
extern bool g_GCEnabled;
extern int32_t g_GCEpoch;
extern int32_t g_GCCollectedGeneration;  // oldest generation of the collection under way
extern bool g_GCForceMark;               // one-shot: the next Mark ignores the generation
// Set while the collector marks what only a doubtful source reaches (a remembered target, whose
// entry may have outlived the reference it recorded; an object whose dispose method ran, found
// through a remembered entry or kept for one more collection after its method ran): Mark then
// leaves the dispose-ran flag as it is, and what it queues is marked the same way.
extern bool g_GCMarkKeepsDisposeRan;
extern bool g_GCIncrementalMarking;
extern int32_t g_GCRangeStart;           // slot-index range being collected
extern int32_t g_GCRangeEnd;
extern int32_t g_GCMarkedCount;
// Entries ever added to the remembered sets: with the objects made, what the collector's steps
// keep pace with.
extern int64_t g_GCRememberedAdded;
extern ZqObjectBase* g_pGlobalObject;
// g_MainLoopRunning: dispose methods run only while a game runs.
#include "core/Runner_State.h"

// A growable list of objects belonging to one generation (capacity doubling from 1).
struct GCObjectList {
    ZqObjectBase** m_items = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_generation = 0;

    GCObjectList() = default;
    GCObjectList(const GCObjectList&) = delete;
    GCObjectList& operator=(const GCObjectList&) = delete;
    ~GCObjectList();
};

// One generation: its remembered set, the slot range its objects occupy, and the statistics
// the collector chooses the next generation from.
struct GCGeneration {
    ObjectSet m_remembered{16};
    GCObjectList m_roots;            // queued as roots at each step of a collection of this generation
    int32_t m_index = 0;
    int32_t m_minIndex = 0x7FFFFFFF;
    int32_t m_maxIndex = -1;
    int32_t m_lastFrame = -1;        // collector frame of the last completed collection
    int32_t m_refTouched = 0;        // the reference collection's marked and freed counts
    int32_t m_refFreed = 0;
    int32_t m_lastTouched = 0;
    int32_t m_lastFreed = 0;
    float m_refEfficiency = 4096.0f; // freed per marked object of the reference collection
    int32_t m_previousAge = 0;
    int32_t m_age = 0;               // oldest remembered object of this generation, in epochs
    int32_t m_refGeneration = 0;
    uint64_t m_time = 0;             // microseconds of the last collection, over all its steps

    // While the collector walks the set's entry array over several steps (queueing it at a
    // collection's start, rebuilding it at another capacity), the array is held still: nothing
    // is placed into it or shifted within it. A held set takes new members aside and empties the
    // entries of removed ones where they stand (value null, key kept); the last release files
    // both into the table (the rebuilt one, when a rebuild finished).
    int32_t m_walkers = 0;                           // walks under way (Hold, then Release)
    std::unique_ptr<ObjectSet> m_added;              // remembered while held, not in the array
    // Emptied in place while held, each once however often it is taken back and emptied again.
    ObjectSet m_dropped{16};
    std::unique_ptr<ObjectSet> m_rebuilt;            // the table being filled (shrunk or grown)
    int32_t m_rebuildCleared = 0;                    // entries of the new table cleared so far
    int32_t m_rebuildCursor = 0;                     // entries of the array copied so far
    bool m_rebuildCopied = false;                    // waits only for the walkers to finish

    // Inline: packing calls it for every object it keeps.
    void ExtendRange(int32_t index)
    {
        if (index < m_minIndex)
            m_minIndex = index;
        if (index > m_maxIndex)
            m_maxIndex = index;
    }
    void Remember(ZqObjectBase* obj);
    // Only objects that were ever remembered are looked up: freeing the others costs no probe.
    void Remove(ZqObjectBase* obj);
    // Whether obj is a member, held or not.
    bool IsRemembered(ZqObjectBase* obj) const;
    bool Held() const { return m_walkers > 0 || (m_rebuilt && !m_rebuildCopied); }
    void Hold();
    void Release();
    // The array is copied into a table of capacity entries, then that table takes its place.
    // The table's memory is cleared by the steps too, before the copy.
    void StartRebuild(int32_t capacity);
    void EndRebuildCopy();
    // Empties the set; a rebuild under way ends at its new capacity, as if it had finished.
    void ClearRemembered();
    // Exchanges the remembered sets of two generations, with any walk or rebuild under way.
    void SwapRemembered(GCGeneration& other);
    // Empties the set and the slot range and clears the statistics; the time is kept.
    void Reset();

private:
    void SwapInRebuilt();
    // Files what was added and dropped while held, once nothing holds the set.
    void Settle();
    void ClearDropped();
};
extern GCGeneration g_GCGenerations[GC_GENERATION_COUNT];

void GCWriteBarrier(ZqObjectBase* owner, ZqObjectBase* target);

// After a collection of generation 2 or older, the objects of the younger generations move up one
// as the collector packs their slots down, over several steps; the remembered sets moved up when
// the packing began. An object the packing has not reached yet is already of its new generation to
// everything else (the barrier, the remembered sets, the statistics): GC_Generation says which.
struct GCPromotion {
    bool active = false;
    int32_t cursor = 0;  // slots from here to end have not been reached
    int32_t end = 0;
    int32_t below = 0;   // generations below this one move up
};
extern GCPromotion g_GCPromotion;

inline int32_t GC_Generation(const ZqObjectBase* obj)
{
    int32_t generation = obj->m_generation;
    if (g_GCPromotion.active && generation < g_GCPromotion.below && obj->m_slotIndex >= g_GCPromotion.cursor &&
        obj->m_slotIndex < g_GCPromotion.end)
        return generation + 1;
    return generation;
}

// Beside each slot-table entry, a byte no greater than its object's generation: it is set when the
// object is entered and when the collector promotes it, and moves with it. Sweeps and compaction
// pass over objects of older generations than they collect by this byte, without reading their
// headers; a smaller byte only sends them to the header (a generation raised by other means).
const uint8_t* ObjectSlotTable_Generations();
void ObjectSlotTable_SetGeneration(int32_t index, int32_t generation);
// Objects ever entered in the slot table: the collector paces a sweep by how many are made while
// it runs.
int64_t ObjectSlotTable_Entered();

// The bytes at the front of an object's header that marking, sweeping and queueing read.
constexpr size_t GC_HEADER_HOT_BYTES = 64;

// Asks for the part of obj's header that marking and sweeping read, so that the misses of a run
// of objects overlap instead of following one another. (Objects whose cells are not aligned to a
// cache line may have it on two lines.)
inline void GC_PrefetchObject(const ZqObjectBase* obj)
{
    const char* p = reinterpret_cast<const char*>(obj);
    __builtin_prefetch(p);
    __builtin_prefetch(p + GC_HEADER_HOT_BYTES - 1);
}

// The stack of objects that receive stored values; the barrier of a value copy starts at its top.
void PushContextStack(ZqObjectBase* owner);
int32_t PopContextStack(int32_t count);
ZqObjectBase* GetContextStackTop();
int32_t GetContextStackDepth();

// Keeps owner on the owner stack for a scope, also when a runtime error unwinds through it.
class ContextStackScope {
public:
    explicit ContextStackScope(ZqObjectBase* owner) : m_pushed(g_GCEnabled) { PushContextStack(owner); }
    ~ContextStackScope() { if (m_pushed) PopContextStack(1); }
    ContextStackScope(const ContextStackScope&) = delete;
    ContextStackScope& operator=(const ContextStackScope&) = delete;

private:
    bool m_pushed;
};

// The object that the collector follows from a value: that of an array, object or accessor.
inline ZqObjectBase* GC_ValueObject(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_ARRAY:
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        return v->pObj;
    default:
        return nullptr;
    }
}

// The collector's mark queue (the collector itself is vm/GC_Main.h).
void GC_QueueObject(ZqObjectBase* obj, bool forced);
void GC_QueueValue(const RValue* v);
// GC_QueueValue for each of count values, with the objects' headers fetched a batch ahead.
void GC_QueueValues(const RValue* values, int32_t count);
// Whether obj was found unreachable by a collection whose sweep has not reached it yet: it must
// not be handed out again (a weak reference to it reads as dead).
bool GC_IsCondemned(const ZqObjectBase* obj);
// A new object that took a free slot inside the range a collection scans is kept by it: its bit is
// set, so that neither the dispose pass nor the sweep takes it for unreachable, and marking goes
// through it before it ends, as through an object made outside the range and reached. (Kept out of
// the range, every frame's objects would widen the next collection's range, and collections that
// go on over frames would widen it for good.)
void GC_KeepNewObject(ZqObjectBase* obj);
// 4 while the game data file is read, 0 otherwise.
int32_t GC_NewObjectGeneration();

// Values and cells whose release the freeing thread leaves to the main thread: reference counts
// of strings and arrays, owned pointees and the cell free list are main-thread state.
struct DeferredFreeList {
    RValue* m_cellHead = nullptr;
    RValue* m_cellTail = nullptr;
    int64_t m_cellCount = 0;
    RValue** m_values = nullptr;
    uint8_t* m_valueInCell = nullptr;
    int32_t m_valueCapacity = 0;
    int32_t m_valueCount = 0;
    // Values whose storage (an object's slot array) is freed before the main thread sees them.
    RValue* m_held = nullptr;
    int32_t m_heldCapacity = 0;
    int32_t m_heldCount = 0;
    RefDynamicArrayOfRValue** m_arrays = nullptr;
    int32_t m_arrayCapacity = 0;
    int32_t m_arrayCount = 0;

    void AddValue(RValue* v, bool inCell);
    void AddHeldValue(const RValue* v);
    void AddArray(RefDynamicArrayOfRValue* array);
    // Main thread: releases the values, gives the cells back and deletes the arrays.
    void Drain();
    // Drain, and the lists' own storage freed.
    void Release();
    ~DeferredFreeList();
};
// Whether releasing v touches main-thread state (a string, an array or an owned pointee).
bool RValue_ReleaseIsMainThreadOnly(const RValue* v);

// Releases obj at once (main thread): out of the remembered sets and the mark queue, slot given
// back, contents released, pooled or deleted.
void GC_FreeObject(ZqObjectBase* obj, bool keepMap);
void GC_FreeObjectDeferred(ZqObjectBase* obj, bool keepMap, DeferredFreeList* list);
void FreeVars(ZqObjectBase* obj, bool keepMap, DeferredFreeList* list);

RValue* AllocValueCell();
void ReleaseValueCell(RValue* cell, DeferredFreeList* list);
int64_t ValueCellFreeBytes();

// The index of obj in the list, appending it when absent.
int32_t AddUniqueToList(GCObjectList* list, ZqObjectBase* obj);
// Appends obj when force is set or obj belongs to the list's generation.
void AppendIfGeneration(GCObjectList* list, ZqObjectBase* obj, bool force);

void RValue_MarkThisOnly(const RValue* v, uint32_t* bitset, int32_t bitCount);
void RValue_CollectObject(const RValue* v, ZqObjectBase*** list, int32_t* count, int32_t* capacity);
