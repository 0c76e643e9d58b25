// The six handle tables, "DsMutex", nested-container ownership and the shutdown pass.
#include "data/Support_Data_Structures.h"

#include "core/Memory_Manager.h"
#include "core/Mutex.h"
#include "vm/Number_Text.h"

DsTable<CDS_Map> g_DSMaps;
DsTable<CDS_List> g_DSLists;
DsTable<CDS_Stack> g_DSStacks;
DsTable<CDS_Queue> g_DSQueues;
DsTable<CDS_Priority> g_DSPriorities;
DsTable<CDS_Grid> g_DSGrids;

uint8_t g_DSChecksEnabled = 1;

// The map of the asynchronous event being performed; -1 outside those events.
int32_t g_AsyncLoadMap = -1;
uint32_t g_DSDestroyStamp = 1;
uint32_t g_DSMapPassStamp = 1;
uint32_t g_DSListPassStamp = 1;

template <class T> int32_t DsTable<T>::FindFreeSlot()
{
    for (int32_t i = m_searchFrom; i < m_length; ++i)
        if (m_pSlots[i] == nullptr) {
            m_searchFrom = i;
            return i;
        }
    m_searchFrom = m_length;
    // The storage doubles, so that making thousands of containers in a row (a large JSON text)
    // does not copy the table once per 16 of them; the length, which scripts and the resource
    // counts see, still grows one slot at a time.
    if (m_length >= m_capacity) {
        const int32_t capacity = m_capacity < 16 ? 16 : m_capacity * 2;
        MM_REALLOC_INTO(&m_pSlots, sizeof(T*) * static_cast<size_t>(capacity));
        m_capacity = capacity;
    }
    return m_length++;
}

template <class T> int32_t DsTable<T>::Count() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < m_length; ++i)
        n += m_pSlots[i] != nullptr ? 1 : 0;
    return n;
}

template struct DsTable<CDS_Map>;
template struct DsTable<CDS_List>;
template struct DsTable<CDS_Stack>;
template struct DsTable<CDS_Queue>;
template struct DsTable<CDS_Priority>;
template struct DsTable<CDS_Grid>;

namespace {
Mutex* DsMutex()
{
    // Made on first use, from any thread; a function-local static makes that safe.
    static Mutex* mutex = new Mutex("DsMutex");
    return mutex;
}

uint32_t g_DSSerial = 0;
} // namespace

void DsMutex_Lock() { DsMutex()->Enter(); }
void DsMutex_Unlock() { DsMutex()->Leave(); }

int32_t DsMap_FindFreeSlot()
{
    DsMutexScope lock;
    return g_DSMaps.FindFreeSlot();
}

int32_t DsList_FindFreeSlot() { return g_DSLists.FindFreeSlot(); }

int32_t DsGrid_Create(int32_t width, int32_t height)
{
    auto* grid = new CDS_Grid(0, 0);
    if (!grid->SetSize(width, height)) {
        delete grid;
        return -1;
    }
    int32_t handle = g_DSGrids.FindFreeSlot();
    g_DSGrids.m_pSlots[handle] = grid;
    return handle;
}

void DsGrid_Destroy(int32_t handle)
{
    CDS_Grid* grid = g_DSGrids.Get(handle);
    if (!grid)
        return;
    g_DSGrids.Release(handle);
    delete grid;
}

CDS_Stack** DsStackPool_Get(int32_t* length)
{
    *length = g_DSStacks.m_length;
    return g_DSStacks.m_pSlots;
}
CDS_Queue** DsQueuePool_Get(int32_t* length)
{
    *length = g_DSQueues.m_length;
    return g_DSQueues.m_pSlots;
}
CDS_Grid** DsGridPool_Get(int32_t* length)
{
    *length = g_DSGrids.m_length;
    return g_DSGrids.m_pSlots;
}
CDS_Priority** DsPriorityPool_Get(int32_t* length)
{
    *length = g_DSPriorities.m_length;
    return g_DSPriorities.m_pSlots;
}

namespace {
template <class T> int32_t CountOf(const DsTable<T>& table, int32_t* length)
{
    *length = table.m_length;
    return table.Count();
}
} // namespace

int32_t DsGridPool_Count(int32_t* length) { return CountOf(g_DSGrids, length); }
int32_t DsListPool_Count(int32_t* length) { return CountOf(g_DSLists, length); }
int32_t DsMapPool_Count(int32_t* length) { return CountOf(g_DSMaps, length); }
int32_t DsPriorityPool_Count(int32_t* length) { return CountOf(g_DSPriorities, length); }
int32_t DsQueuePool_Count(int32_t* length) { return CountOf(g_DSQueues, length); }
int32_t DsStackPool_Count(int32_t* length) { return CountOf(g_DSStacks, length); }

uint32_t DS_NewSerial()
{
    DsMutexScope lock;
    if (++g_DSSerial == 0)
        ++g_DSSerial;
    return g_DSSerial;
}

namespace {
// The handle a marked value holds; false when the value is not a number.
bool NestedHandle(const RValue* v, int32_t* handle)
{
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        *handle = TruncToInt32(v->val);
        return true;
    case VALUE_INT32:
    case VALUE_INT64:
        *handle = v->v32;
        return true;
    default:
        return false;
    }
}
} // namespace

void DS_MarkValue(RValue* v, uint32_t mark)
{
    DsMutexScope lock;
    v->kind |= mark;
    int32_t handle = 0;
    // Only a number names a container; other kinds keep their flags (a ptr's ownership).
    if (!NestedHandle(v, &handle))
        return;
    v->flags = 0;
    if ((mark & DS_MARK_MAP) && g_DSMaps.Valid(handle))
        v->flags = g_DSMaps.m_pSlots[handle]->m_serial;
    else if ((mark & DS_MARK_LIST) && g_DSLists.Valid(handle))
        v->flags = g_DSLists.m_pSlots[handle]->m_serial;
}

void DS_DestroyNested(const RValue* v)
{
    uint32_t marks = v->kind & DS_MARKS;
    int32_t handle = 0;
    if (marks == 0 || !NestedHandle(v, &handle))
        return;
    DsMutexScope lock;
    if (marks & DS_MARK_MAP) {
        CDS_Map* map = g_DSMaps.Get(handle);
        if (map && map->m_destroyStamp < g_DSMapPassStamp && !map->m_clearing && map->m_serial == v->flags) {
            map->m_destroyStamp = g_DSMapPassStamp = ++g_DSDestroyStamp;
            DsMap_DestroySlot(handle);
        }
    } else {
        CDS_List* list = g_DSLists.Get(handle);
        if (list && list->m_destroyStamp < g_DSListPassStamp && !list->m_clearing && list->m_serial == v->flags) {
            list->m_destroyStamp = g_DSListPassStamp = ++g_DSDestroyStamp;
            DsList_DestroySlot(handle);
        }
    }
}

void DsList_DestroySlot(int32_t handle)
{
    CDS_List* list = g_DSLists.Get(handle);
    if (!list || list->m_clearing)
        return;
    // The slot is emptied first, so nothing reached during the clear can name this list again.
    g_DSLists.Release(handle);
    delete list;
}

void DsMap_DestroySlot(int32_t handle)
{
    DsMutexScope lock;
    CDS_Map* map = g_DSMaps.Get(handle);
    if (!map || map->m_clearing)
        return;
    g_DSMaps.Release(handle);
    map->Free();
    delete map;
}

void DS_FreeAll()
{
    DsMutexScope lock;
    for (int32_t i = 0; i < g_DSMaps.m_length; ++i)
        DsMap_DestroySlot(i);
    for (int32_t i = 0; i < g_DSLists.m_length; ++i)
        DsList_DestroySlot(i);
    for (int32_t i = 0; i < g_DSStacks.m_length; ++i) {
        delete g_DSStacks.m_pSlots[i];
        g_DSStacks.Release(i);
    }
    for (int32_t i = 0; i < g_DSQueues.m_length; ++i) {
        delete g_DSQueues.m_pSlots[i];
        g_DSQueues.Release(i);
    }
    for (int32_t i = 0; i < g_DSPriorities.m_length; ++i) {
        delete g_DSPriorities.m_pSlots[i];
        g_DSPriorities.Release(i);
    }
    for (int32_t i = 0; i < g_DSGrids.m_length; ++i)
        DsGrid_Destroy(i);
    g_AsyncLoadMap = -1;
}
