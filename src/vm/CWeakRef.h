#pragma once
// Weak references: read "ref" as undefined once the target is freed.

#include "vm/ZqObjectBase.h"

class CWeakRef : public ZqObjectBase {
public:
    CWeakRef();
    ~CWeakRef() override;

    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;
    void ReleaseWeakRefs() override;

    // Leaves the old target's weak-reference array; the caller registers with the new target.
    void SetTarget(ZqObjectBase* target);
    // The target while it is reachable: null once freed, and already while a sweep spread over
    // several steps has it among the unreachable objects it has still to free.
    ZqObjectBase* LiveTarget() const;

    ZqObjectBase* m_target = nullptr;
};

// Getter of the "ref" property.
void WeakRef_GetRef(RValue& result, CInstance* self, CInstance* other, int argc, RValue** args);
