/*
 * Gives an owner outside the script object system a collectable object that reports the owner's
 * values during marking. The constructor registers it and adds it to the global container, Mark
 * queues the values while it is attached, and Detach ends both. Two helpers check script
 * references and store values on the proxy's behalf.
 */
#include "room/Value_Proxy.h"

#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/JS_Convert.h"
#include "vm/RuntimeError.h"

Room_ValueProxy::Room_ValueProxy() : ZqObjectBase(0, static_cast<int32_t>(VALUE_UNSET))
{
    Object_RegisterNew(this);
    m_kind = OBJECT_KIND_CONTAINER;
    // While its owner lives nothing else refers to the proxy; the container keeps it alive.
    GCContainerAdd(this);
}

bool Room_ValueProxy::Mark(uint32_t* bitset, int32_t bitCount)
{
    const bool marked = ZqObjectBase::Mark(bitset, bitCount);
    if (marked && m_attached)
        QueueOwnerValues();
    return marked;
}

void Room_ValueProxy::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void Room_ValueProxy::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    FreeVars(this, keepMap, list);
    delete this;
}

void Room_ValueProxy::Detach()
{
    // Cleared first: with the collector on, the proxy outlives this call, and a later Mark must
    // not queue values of an owner that is gone.
    m_attached = false;
    if (g_GCEnabled)
        GCContainerRemove(this);
    else
        delete this;
}

void ValidateScriptRef(const RValue& value, const char* name)
{
    switch (RValue_Kind(&value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return;
    case VALUE_OBJECT:
        if (IsMethodObject(value.pObj))
            return;
        break;
    default:
        break;
    }
    RuntimeError("%s :: invalid script reference", name);
}

void StoreOwnedValue(RValue* slot, const RValue& value, ZqObjectBase* proxy)
{
    ContextStackScope owner(proxy);
    // The slot is released before value is read, so value must not refer to the slot itself.
    RValue_Free(slot);
    slot->kind = value.kind;
    slot->flags = value.flags;
    RValue_Copy(slot, &value);
}
