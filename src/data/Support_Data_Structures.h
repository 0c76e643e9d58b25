#pragma once
// The six ds containers that scripts reach by handle: lists, maps, grids, queues, stacks and
// priority queues. Every element, key, value, priority and cell is an RValue held by value.

#include <cstddef>
#include <cstdint>

#include "vm/RValue.h"
#include "vm/Value_Compare.h"
#include "vm/ZqObjectBase.h"

class CStream;

// The top two bits of a stored value's kind word: this list or map owns the ds map (bit 31) or
// the ds list (bit 30) whose handle the value holds.
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

// Container kind codes of the collector proxy and of ds_exists.
enum DS_ProxyKind : int32_t {
    DS_KIND_RELEASED = -1,
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

// The most slots one container block or grid may hold. Sizes come from scripts and texts; a
// size above this is refused as too large rather than handed to the allocator.
constexpr int64_t DS_MAX_SLOTS = int64_t(1) << 27;
constexpr int32_t DS_MAX_MAP_BUCKETS = 1 << 24;

// Stands for one container towards the collector, so that arrays and structs stored in it stay
// alive. Made only once a container holds such a value.
class DS_GCProxy : public ZqObjectBase {
public:
    DS_GCProxy(int32_t kind, void* container);
    ~DS_GCProxy() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;

    int32_t m_dsKind;
    void* m_pContainer;
};

// Values of kind array, struct or accessor need the container's proxy.
inline bool DS_NeedsProxy(const RValue* v)
{
    uint32_t k = v->kind & KIND_MASK;
    return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}
// Makes the proxy when the value needs one and there is none yet.
void DS_AttachProxy(DS_GCProxy** proxy, int32_t kind, void* container, const RValue* value);
// Releases the proxy: it leaves the keep-alive set and the collector frees it later.
void DS_ReleaseProxy(DS_GCProxy** proxy);
// Stores a copy of value (kind word whole, marks included) into slot, releasing the old value.
void DS_StoreValue(RValue* slot, const RValue* value);
// A copy of value for a script: the same with the top byte of the kind word cleared.
void DS_CopyOut(RValue* out, const RValue* value);
// Grows a block of slots to exactly newCapacity slots, zero-filled. False (block unchanged) when
// the size is refused or cannot be allocated.
bool DS_GrowBlock(RValue** block, int64_t newCapacity);
// Raises the runtime error of a container that cannot grow to the given number of slots.
void DS_TooLarge(int64_t slots);

class CDS_List {
public:
    CDS_List();
    ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue* value);
    void Insert(int32_t index, const RValue* value);
    void Delete(int32_t index);
    void Set(int32_t index, const RValue* value, RValue* oldValue);
    void Replace(int32_t index, const RValue* value);
    int32_t FindIndex(const RValue* value) const;
    RValue* GetPtr(int32_t index) const;
    int32_t Size() const { return m_count; }
    void Copy(const CDS_List* source);
    void Clear();
    void Sort(bool ascending);
    void Shuffle();
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_pElements = nullptr;
    uint32_t m_destroyStamp = 0;
    DS_GCProxy* m_pProxy = nullptr;
    uint32_t m_serial;
    bool m_clearing = false;

private:
    bool Reserve(int64_t needed, int64_t growth);
};

class CDS_Stack {
public:
    CDS_Stack() = default;
    ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    RValue* Pop();
    RValue* Top() const;
    int32_t Size() const { return m_count; }
    void Clear();
    void Copy(const CDS_Stack* source);
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_pElements = nullptr;
    DS_GCProxy* m_pProxy = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    RValue* Dequeue();
    RValue* Head() const;
    RValue* Tail() const;
    int32_t Size() const { return m_tail - m_head; }
    void Clear();
    void Copy(const CDS_Queue* source);
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_pElements = nullptr;
    DS_GCProxy* m_pProxy = nullptr;
};

class CDS_Priority {
public:
    CDS_Priority() = default;
    ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    RValue* FindPriority(const RValue* value) const;
    void DeleteValue(const RValue* value);
    RValue* FindMax() const;
    RValue* FindMin() const;
    void DeleteMax(RValue* out);
    void DeleteMin(RValue* out);
    int32_t Size() const { return m_count; }
    void Clear();
    void Copy(const CDS_Priority* source);
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_pValues = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_pPriorities = nullptr;
    DS_GCProxy* m_pProxy = nullptr;

private:
    int32_t FindIndex(const RValue* value) const;
    int32_t BestIndex(bool highest) const;
    void RemoveAt(int32_t index);
};

// One key and value of a map.
struct DsMapEntry {
    RValue m_key;
    RValue m_value;
};

// A map node: its entry, its neighbours in the bucket, and the next node of the same hash in
// bucket order (the lookup index's chain).
struct DsMapNode {
    DsMapEntry m_entry;
    DsMapNode* m_pPrev;
    DsMapNode* m_pNext;
    DsMapNode* m_pSameHash;
    uint32_t m_hash;
};

// One slot of the lookup index: the first node of a hash, and the hash itself so that probes
// never touch the nodes.
struct DsMapIndexSlot {
    DsMapNode* m_pNode;
    uint32_t m_hash;
};

struct DsMapBucket {
    DsMapNode* m_pFirst;
    DsMapNode* m_pLast;
};

// The map's table. The buckets and their chains fix the iteration order; beside them an open
// addressing index from each hash to its first node keeps lookups short however long the chains
// of the fixed bucket count grow.
struct DsMapChunk;
struct DsHash {
    // Maps of up to a few thousand buckets (the default is 256) keep only their non-empty buckets,
    // in bucket order, with one bit per bucket saying which are present: most maps hold a handful
    // of keys, and a full bucket array would be most of their memory and of the time spent walking
    // them. Larger bucket counts keep one entry per bucket and no bits.
    DsMapBucket* m_pBuckets = nullptr;
    uint64_t* m_pOccupied = nullptr;
    int32_t m_bucketsUsed = 0;
    int32_t m_bucketCapacity = 0;
    int32_t m_mask = 0;
    int32_t m_count = 0;
    DsMapIndexSlot* m_pIndex = nullptr;
    uint32_t m_indexMask = 0;
    int32_t m_indexUsed = 0;
    // Nodes come from small chunks of the map's own; deleted nodes wait on a free list for the
    // next insertion.
    DsMapChunk* m_pChunks = nullptr;
    DsMapNode* m_pFreeNodes = nullptr;
};

// The key hash: a CRC-32 over the key's bytes. Raises the real conversion's error for null and
// iterator keys.
uint32_t DsMap_HashKey(const RValue* key);

class CDS_Map {
public:
    explicit CDS_Map(int32_t bucketCount = 256);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    DsMapEntry* FindValue(const RValue* key) const;
    bool Add(const RValue* key, const RValue* value);
    bool AddValue(const char* key, double value, const char* text);
    void Set(const RValue* key, const RValue* value, RValue* oldValue);
    bool Replace(const RValue* key, const RValue* value);
    void Delete(const RValue* key);
    bool Exists(const RValue* key) const { return FindValue(key) != nullptr; }
    int32_t Size() const { return m_pHash->m_count; }
    DsMapEntry* FirstEntry() const;
    // Cache hints for a walk of a large map coming next: every node, in memory order.
    void PrefetchNodes() const;
    DsMapEntry* LastEntry() const;
    DsMapEntry* NextEntry(const RValue* key) const;
    DsMapEntry* PrevEntry(const RValue* key) const;
    void Copy(const CDS_Map* source);
    void Clear();
    // Clears, frees the table and releases the proxy; the map is then only deleted.
    void Free();
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

    // Walks the map in iteration order: buckets upwards, each bucket's nodes in insertion order.
    class Iterator {
    public:
        explicit Iterator(const CDS_Map* map) : m_pHash(map->m_pHash) {}
        DsMapEntry* Next();

    private:
        const DsHash* m_pHash;
        int32_t m_bucket = 0;
        DsMapNode* m_pNode = nullptr;
    };

    DsHash* m_pHash;
    uint32_t m_destroyStamp = 0;
    DS_GCProxy* m_pProxy = nullptr;
    uint32_t m_serial;
    bool m_clearing = false;

private:
    DsMapNode* Lookup(const RValue* key, uint32_t hash) const;
    // Appends a node holding copies of key and value to its bucket and to the index.
    void Append(const RValue* key, const RValue* value, uint32_t hash);
    void EmptyTable();
};

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // False when width times height cells are too many: the grid then has no cells and is 0 by 0.
    bool SetSize(int32_t width, int32_t height);
    bool Resize(int32_t width, int32_t height);
    RValue* Cell(int32_t x, int32_t y) const { return &m_pCells[int64_t(x) + int64_t(y) * m_Width]; }
    bool InGrid(int32_t x, int32_t y) const { return x >= 0 && x < m_Width && y >= 0 && y < m_Height && m_pCells; }
    void CellOp(int32_t op, RValue* cell, const RValue* value);
    void SetCellChecked(int32_t handle, int32_t op, int32_t x, int32_t y, const RValue* value);
    void SetAll(const RValue* value);
    void SetRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void SetDisk(int32_t op, double xm, double ym, double r, const RValue* value);
    void CopyRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y);
    // False when the source's size cannot be had: the target is then 0 by 0.
    bool Copy(const CDS_Grid* source);

    void RegionMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void RegionMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void RegionMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void RegionSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void DiskMax(RValue* out, double xm, double ym, double r) const;
    void DiskMin(RValue* out, double xm, double ym, double r) const;
    void DiskMean(RValue* out, double xm, double ym, double r) const;
    void DiskSum(RValue* out, double xm, double ym, double r) const;
    void RegionExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void RegionValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void RegionValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void DiskExists(RValue* out, double xm, double ym, double r, const RValue* value) const;
    void DiskValueX(RValue* out, double xm, double ym, double r, const RValue* value) const;
    void DiskValueY(RValue* out, double xm, double ym, double r, const RValue* value) const;

    void SortColumn(int32_t column, int32_t direction);
    void Shuffle();
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

    RValue* m_pCells = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    DS_GCProxy* m_pProxy = nullptr;
};

// Handle tables: slot i holds the container with handle i, or null.
template <class T> struct DsTable {
    int32_t m_capacity = 0;
    T** m_pSlots = nullptr;
    int32_t m_length = 0;
    // Every slot below this one is taken, so the search for the lowest empty slot starts here:
    // making many containers in a row (a large JSON text) stays linear. Emptying a slot goes
    // through Release, which lowers it again.
    int32_t m_searchFrom = 0;

    bool Valid(int32_t handle) const { return handle >= 0 && handle < m_length && m_pSlots[handle] != nullptr; }
    T* Get(int32_t handle) const { return Valid(handle) ? m_pSlots[handle] : nullptr; }
    // The lowest empty slot, else a new slot at the end (the array grows by 16 slots).
    int32_t FindFreeSlot();
    // Empties a slot (the caller frees the container).
    void Release(int32_t handle)
    {
        m_pSlots[handle] = nullptr;
        if (handle < m_searchFrom)
            m_searchFrom = handle;
    }
    int32_t Count() const;
};

extern DsTable<CDS_Map> g_DSMaps;
extern DsTable<CDS_List> g_DSLists;
extern DsTable<CDS_Stack> g_DSStacks;
extern DsTable<CDS_Queue> g_DSQueues;
extern DsTable<CDS_Priority> g_DSPriorities;
extern DsTable<CDS_Grid> g_DSGrids;

extern uint32_t g_DSDestroyStamp;
extern uint32_t g_DSMapPassStamp;
extern uint32_t g_DSListPassStamp;

// "DsMutex", recursive, made on first use.
void DsMutex_Lock();
void DsMutex_Unlock();
class DsMutexScope {
public:
    DsMutexScope() { DsMutex_Lock(); }
    ~DsMutexScope() { DsMutex_Unlock(); }
    DsMutexScope(const DsMutexScope&) = delete;
    DsMutexScope& operator=(const DsMutexScope&) = delete;
};

int32_t DsMap_FindFreeSlot();
int32_t DsList_FindFreeSlot();
// A new grid in the first free grid slot: its handle, or -1 when that many cells cannot be had.
int32_t DsGrid_Create(int32_t width, int32_t height);
// Destroys the grid in a slot; nothing for an empty or invalid slot.
void DsGrid_Destroy(int32_t handle);

CDS_Stack** DsStackPool_Get(int32_t* length);
CDS_Queue** DsQueuePool_Get(int32_t* length);
CDS_Grid** DsGridPool_Get(int32_t* length);
CDS_Priority** DsPriorityPool_Get(int32_t* length);

int32_t DsGridPool_Count(int32_t* length);
int32_t DsListPool_Count(int32_t* length);
int32_t DsMapPool_Count(int32_t* length);
int32_t DsPriorityPool_Count(int32_t* length);
int32_t DsQueuePool_Count(int32_t* length);
int32_t DsStackPool_Count(int32_t* length);
// The same counts under the names the shell's debug queries use.
inline int32_t DsList_Count(int32_t* length) { return DsListPool_Count(length); }
inline int32_t DsMap_Count(int32_t* length) { return DsMapPool_Count(length); }
inline int32_t DsQueue_Count(int32_t* length) { return DsQueuePool_Count(length); }
inline int32_t DsGrid_Count(int32_t* length) { return DsGridPool_Count(length); }
inline int32_t DsPriority_Count(int32_t* length) { return DsPriorityPool_Count(length); }
inline int32_t DsStack_Count(int32_t* length) { return DsStackPool_Count(length); }

// Owned nested containers. A marked value also carries, in its flags word, the serial of the
// container it was marked for: a stale owner (a list copy that shares the mark, a slot reused
// since) never destroys another container, and a container being cleared is never destroyed
// from inside its own clear, so ownership cycles are safe.
uint32_t DS_NewSerial();
// Sets the map or list mark on v and records the serial of the container its handle names.
void DS_MarkValue(RValue* v, uint32_t mark);
// A cache hint for one level of what a value holds, for walks that fetch ahead in stages: level
// 0 the string record or the nested container, level 1 a container's table, and so on down
// through small nested containers; each level reads only what the level above fetched.
void DS_PrefetchValue(const RValue* v, int level);
// The nested destroy of a clear: destroys the container that a marked value owns.
void DS_DestroyNested(const RValue* v);

// Destroys the list or map in a slot (nested marked containers go with it) and empties the slot;
// the destroy built-ins and the nested destroys of the clears share them.
void DsList_DestroySlot(int32_t handle);
void DsMap_DestroySlot(int32_t handle);

// The handle of the current async_load map, reset when everything is freed.
extern int32_t g_AsyncLoadMap;

void DS_FreeAll();

// Whether the checked ds_grid_set and ds_grid_get are installed (release mode turns them off);
// also enables the grids' mixed-kind warnings.
extern uint8_t g_DSChecksEnabled;

extern double g_DSPrecision;

// Value streams of the text form. Forms of DS_ReadValue.
enum : int32_t {
    DS_FORM_V3 = 0,
    DS_FORM_LEGACY = 1,
    DS_FORM_V1 = 2,
    DS_FORM_V2 = 3,
};
void DS_WriteValue(CStream* stream, const RValue* value);
void DS_ReadValue(RValue* out, CStream* stream, int32_t form);
