#pragma once
// The collector as objects see it: write barrier, owner stack, marking state, freeing and the
// pool of value cells that hold property-map values.

#include "vm/ZqObjectBase.h"

constexpr int32_t GC_GENERATION_COUNT = 5;

// Collector state read by the object side.
extern bool g_GCEnabled;
extern int32_t g_GCEpoch;
extern int32_t g_GCCollectedGeneration;  // oldest generation of the collection under way
extern bool g_GCForceMark;               // one-shot: the next Mark ignores the generation
extern bool g_GCIncrementalMarking;
extern int32_t g_GCRangeStart;           // slot-index range being collected
extern int32_t g_GCRangeEnd;
extern int32_t g_GCMarkedCount;
extern ZqObjectBase* g_pGlobalObject;
// STAND-IN: set by the runner while its main loop runs; lives with the program entry.
#include "shell/Runner.h" // g_MainLoopRunning

struct GCGeneration {
    ObjectSet m_remembered{16};
    int32_t m_minIndex = 0x7FFFFFFF;
    int32_t m_maxIndex = -1;

    void ExtendRange(int32_t index);
    void Remove(ZqObjectBase* obj);
    void Reset();
};
extern GCGeneration g_GCGenerations[GC_GENERATION_COUNT];

void GCWriteBarrier(ZqObjectBase* owner, ZqObjectBase* target);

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

// STAND-IN: the collector's mark queue, its generations and its sweep come with the collector.
void GC_QueueObject(ZqObjectBase* obj, bool forced);
void GC_QueueValue(const RValue* v);
int32_t GC_NewObjectGeneration();

// Values and cells whose release the freeing thread leaves to the main thread.
struct DeferredFreeList {
    RValue* m_cellHead = nullptr;
    RValue* m_cellTail = nullptr;
    RValue** m_values = nullptr;
    uint8_t* m_valueInCell = nullptr;
    int32_t m_valueCapacity = 0;
    int32_t m_valueCount = 0;
    RefDynamicArrayOfRValue** m_arrays = nullptr;
    int32_t m_arrayCapacity = 0;
    int32_t m_arrayCount = 0;

    void AddValue(RValue* v, bool inCell);
    void AddArray(RefDynamicArrayOfRValue* array);
    // Main thread: releases the values, gives the cells back and deletes the arrays.
    void Drain();
    ~DeferredFreeList();
};

void GC_FreeObject(ZqObjectBase* obj, bool keepMap);
void GC_FreeObjectDeferred(ZqObjectBase* obj, bool keepMap, DeferredFreeList* list);
void FreeVars(ZqObjectBase* obj, bool keepMap, DeferredFreeList* list);

RValue* AllocValueCell();
void ReleaseValueCell(RValue* cell, DeferredFreeList* list);
int64_t ValueCellFreeBytes();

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
// The index of obj in the list, appending it when absent.
int32_t AddUniqueToList(GCObjectList* list, ZqObjectBase* obj);
// Appends obj when force is set or obj belongs to the list's generation.
void AppendIfGeneration(GCObjectList* list, ZqObjectBase* obj, bool force);

void RValue_MarkThisOnly(const RValue* v, uint32_t* bitset, int32_t bitCount);
void RValue_CollectObject(const RValue* v, ZqObjectBase*** list, int32_t* count, int32_t* capacity);
