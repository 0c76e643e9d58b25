// The collector proxy of a ds container and the value stores that attach it.
#include "data/Support_Data_Structures.h"

#include <cstring>

#include "core/Memory_Manager.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

// Makes the values inside a ds container visible to the garbage collector. DS_AttachProxy creates
// a proxy when a container first stores a value that needs one; the constructor registers it, and
// Mark then queues the container's values according to its kind. DS_ReleaseProxy cuts the link
// before the container drops its proxy. The remaining functions store values, copy them out and
// resize the slot blocks of the containers.
DS_GCProxy::DS_GCProxy(int32_t kind, void* container)
    : ZqObjectBase(0, static_cast<int32_t>(VALUE_UNSET)), m_dsKind(kind), m_pContainer(container)
{
    m_kind = OBJECT_KIND_CONTAINER;
    Object_RegisterNew(this);
    GCContainerAdd(this);
}

DS_GCProxy::~DS_GCProxy() = default;

namespace {
void QueueSlots(const RValue* slots, int64_t count)
{
    if (!slots)
        return;
    for (int64_t i = 0; i < count; ++i)
        GC_QueueValue(&slots[i]);
}
} // namespace

bool DS_GCProxy::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    switch (m_dsKind) {
    case DS_KIND_MAP: {
        CDS_Map::Iterator it(static_cast<CDS_Map*>(m_pContainer));
        while (DsMapEntry* e = it.Next()) {
            GC_QueueValue(&e->m_key);
            GC_QueueValue(&e->m_value);
        }
        break;
    }
    case DS_KIND_LIST: {
        auto* list = static_cast<CDS_List*>(m_pContainer);
        QueueSlots(list->m_pElements, list->m_count);
        break;
    }
    case DS_KIND_STACK: {
        auto* stack = static_cast<CDS_Stack*>(m_pContainer);
        QueueSlots(stack->m_pElements, stack->m_count);
        break;
    }
    case DS_KIND_QUEUE: {
        auto* queue = static_cast<CDS_Queue*>(m_pContainer);
        // The whole capacity is queued, not just head to tail, because Dequeue leaves a consumed
        // value in its slot and returns a pointer to it.
        QueueSlots(queue->m_pElements, queue->m_capacity);
        break;
    }
    case DS_KIND_GRID: {
        auto* grid = static_cast<CDS_Grid*>(m_pContainer);
        // The product is widened to 64 bits first: 70000 by 70000 cells is 4900000000, too many
        // for an int32_t.
        if (grid->m_Width > 0 && grid->m_Height > 0)
            QueueSlots(grid->m_pCells, int64_t(grid->m_Width) * grid->m_Height);
        break;
    }
    case DS_KIND_PRIORITY: {
        auto* priority = static_cast<CDS_Priority*>(m_pContainer);
        QueueSlots(priority->m_pValues, priority->m_valueCapacity);
        QueueSlots(priority->m_pPriorities, priority->m_priorityCapacity);
        break;
    }
    // A released proxy ends up here, so its null container pointer is never followed.
    default:
        break;
    }
    return true;
}

void DS_GCProxy::Free(bool keepMap)
{
    ZqObjectBase::Free(keepMap);
    // The base cleanup has to run first, as no member may be touched after this.
    delete this;
}

void DS_GCProxy::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    ZqObjectBase::FreeDeferred(keepMap, list);
    delete this;
}

// An existing proxy is kept, so a container has at most one. A null value means attach regardless,
// which the Copy methods use.
void DS_AttachProxy(DS_GCProxy** proxy, int32_t kind, void* container, const RValue* value)
{
    if (*proxy == nullptr && (value == nullptr || DS_NeedsProxy(value)))
        *proxy = new DS_GCProxy(kind, container);
}

void DS_ReleaseProxy(DS_GCProxy** proxy)
{
    DS_GCProxy* p = *proxy;
    if (!p)
        return;
    // Kind and pointer are cleared before the removal, so a later Mark finds nothing to follow.
    // The proxy is not deleted here; Free and FreeDeferred do that.
    p->m_dsKind = DS_KIND_RELEASED;
    p->m_pContainer = nullptr;
    GCContainerRemove(p);
    *proxy = nullptr;
}

void DS_StoreValue(RValue* slot, const RValue* value)
{
    if (slot == value)
        return;
    RValue_Assign(slot, value);
}

void DS_CopyOut(RValue* out, const RValue* value)
{
    RValue copy;
    // Bits of the kind outside KIND_MASK are dropped, so out receives the bare kind. copy is only
    // a raw view of value and is therefore not freed.
    copy.kind = value->kind & KIND_MASK;
    copy.flags = value->flags;
    copy.v64 = value->v64;
    RValue_Assign(out, &copy);
}

void DS_TooLarge(int64_t slots)
{
    RuntimeError("Data structure too large: %lld elements cannot be allocated", static_cast<long long>(slots));
}

// The caller records the new capacity itself, and only after true. A size out of range returns
// false and leaves the block alone.
bool DS_GrowBlock(RValue** block, int64_t newCapacity)
{
    if (newCapacity < 0 || newCapacity > DS_MAX_SLOTS)
        return false;
    // Zero counts as success with a null block, which is what copying an empty container asks for.
    if (newCapacity == 0) {
        MM_FREE(*block);
        *block = nullptr;
        return true;
    }
    return MM_REALLOC_INTO(block, static_cast<size_t>(newCapacity) * sizeof(RValue)) != nullptr;
}
