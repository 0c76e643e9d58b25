/*
 * Keeps objects alive for the engine by holding them in a set whose members are queued whenever
 * the container is marked. Adding and removing work on the one global container, and leave the set
 * alone while there is none.
 */
#include "vm/GCObjectContainer.h"

#include "vm/GC_Object.h"
#include "vm/Instance_Scope_Hooks.h"

GCObjectContainer* g_pGCObjectContainer = nullptr;

GCObjectContainer::GCObjectContainer(int32_t slotCount, int32_t defaultKind) : ZqObjectBase(slotCount, defaultKind)
{
    m_kind = OBJECT_KIND_CONTAINER;
    Object_RegisterNew(this);
}

GCObjectContainer::~GCObjectContainer()
{
    if (g_pGCObjectContainer == this)
        g_pGCObjectContainer = nullptr;
}

bool GCObjectContainer::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    int32_t pos = 0;
    // Queued unforced, so members of generations older than the collected one are passed over.
    while (ObjectSet::Element* e = m_members.Next(&pos))
        GC_QueueObject(e->value, false);
    return true;
}

void GCObjectContainer::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void GCObjectContainer::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    FreeVars(this, keepMap, list);
    delete this;
}

void GCContainerAdd(ZqObjectBase* obj)
{
    if (!g_pGCObjectContainer || !obj)
        return;
    g_pGCObjectContainer->m_members.Insert(obj, obj);
    // The container may be older than obj, and a young collection would otherwise miss this
    // reference.
    GCWriteBarrier(g_pGCObjectContainer, obj);
}

void GCContainerRemove(ZqObjectBase* obj)
{
    // Comes before the container check, so an instance's body is released even without a
    // container.
    if (obj && obj->m_kind == OBJECT_KIND_INSTANCE && g_InstanceScopeHooks.releaseBody)
        g_InstanceScopeHooks.releaseBody(obj);
    if (!g_pGCObjectContainer || !obj)
        return;
    ObjectSet& members = g_pGCObjectContainer->m_members;
    members.Remove(obj);
    // Shrinks only below a quarter full: 10 members in 64 slots need 16, so the set is rehashed to
    // 16.
    if (members.m_count >= members.m_capacity / 4)
        return;
    int32_t needed = static_cast<int32_t>(static_cast<double>(members.m_count) * 1.6666666);
    int32_t capacity = 8;
    while (capacity < needed)
        capacity *= 2;
    if (capacity <= members.m_capacity)
        members.Rehash(capacity);
}
