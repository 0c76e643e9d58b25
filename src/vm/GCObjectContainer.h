#pragma once
// A set of objects that the engine keeps alive on the scripts' behalf.

#include "vm/ZqObjectBase.h"

class GCObjectContainer : public ZqObjectBase {
public:
    GCObjectContainer(int32_t slotCount, int32_t defaultKind);
    ~GCObjectContainer() override;

    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;

    ObjectSet m_members{8};
};

extern GCObjectContainer* g_pGCObjectContainer;

void GCContainerAdd(ZqObjectBase* obj);
void GCContainerRemove(ZqObjectBase* obj);
