/*
 * Implements weak references, which hold a plain pointer to a target and give it to scripts
 * through the "ref" property. SetTarget stores the pointer, and the getter reads it through
 * LiveTarget, which hides condemned targets. A dying reference leaves its target's weak-reference
 * array in ReleaseWeakRefs or, if m_target is still set, in the destructor.
 */
#include "vm/CWeakRef.h"

#include "vm/Code_Main.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

CWeakRef::CWeakRef() : ZqObjectBase(0, static_cast<int32_t>(VALUE_UNSET))
{
    Object_RegisterNew(this);
    m_kind = OBJECT_KIND_WEAKREF;
    RValue self;
    self.pObj = this;
    self.flags = 0;
    self.kind = VALUE_OBJECT;
    Struct_InitPrototype(&self);
    m_class = "WeakRef";
    if (m_flags & OBJ_EXTENSIBLE)
        SetVarObject(this, "ref", CreatePropertyObject(nullptr, WeakRef_GetRef, nullptr), 0);
}

CWeakRef::~CWeakRef()
{
    if (m_target)
        m_target->RemoveWeakRef(this);
}

void CWeakRef::SetTarget(ZqObjectBase* target)
{
    // Setting the same target again keeps the existing registration.
    if (m_target && m_target != target)
        m_target->RemoveWeakRef(this);
    m_target = target;
}

ZqObjectBase* CWeakRef::LiveTarget() const
{
    return m_target && !GC_IsCondemned(m_target) ? m_target : nullptr;
}

void CWeakRef::ReleaseWeakRefs()
{
    if (m_target) {
        m_target->RemoveWeakRef(this);
        // Cleared so that the destructor, which Free runs afterwards, does not remove this
        // reference a second time.
        m_target = nullptr;
    }
    ZqObjectBase::ReleaseWeakRefs();
}

void CWeakRef::Free(bool keepMap)
{
    ReleaseWeakRefs();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CWeakRef::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    FreeVars(this, keepMap, list);
    delete this;
}

void WeakRef_GetRef(RValue& result, CInstance* self, CInstance*, int argc, RValue** args)
{
    // A missing argument, a null pointer and ARRAY_INDEX_NONE all count as a read without an
    // index.
    bool noIndex = argc < 1 || !args[0] || args[0]->v64 == ARRAY_INDEX_NONE;
    if (!noIndex) {
        RuntimeError("trying to index a property which is not an array");
        return;
    }
    ZqObjectBase* obj = AsObject(self);
    ZqObjectBase* target = obj && obj->m_kind == OBJECT_KIND_WEAKREF ? static_cast<CWeakRef*>(obj)->LiveTarget() : nullptr;
    if (!target) {
        RValue_SetUndefined(&result);
        return;
    }
    result.pObj = target;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}
