#pragma once
// Layers and cameras are no script objects, yet they hold script values (methods, effects) that
// the collector must see. Each such owner gets one small proxy object, kept alive through the
// collector's global container while its owner lives, that queues the owner's values whenever
// it is marked.

#include "vm/ZqObjectBase.h"

class Room_ValueProxy : public ZqObjectBase {
public:
    Room_ValueProxy();
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;

    // The owner is going away: the proxy stops marking and is left to the collector.
    void Detach();

protected:
    // Queues the owner's values; never called once detached.
    virtual void QueueOwnerValues() = 0;
    bool m_attached = true;
};

// Accepts a number (real, int32, int64, bool) or a method; anything else raises
// "<name> :: invalid script reference".
void ValidateScriptRef(const RValue& value, const char* name);

// Stores value into slot with the proxy (null when none) as the object that receives it: the
// old value is released, the new one copied in through the write barrier.
void StoreOwnedValue(RValue* slot, const RValue& value, ZqObjectBase* proxy);
