/*
 * Builds method objects, which own two values, m_static and m_boundSelf: both start unset, are
 * queued for the collector during marking and are freed with the object.
 */
#include "vm/CScriptRef.h"

#include "vm/GC_Object.h"

CScriptRef::CScriptRef(int32_t slotCount, int32_t defaultKind) : ZqObjectBase(slotCount, defaultKind)
{
    m_kind = OBJECT_KIND_METHOD;
    m_static.v64 = 0;
    m_static.flags = 0;
    m_static.kind = VALUE_UNSET;
    m_boundSelf = m_static;
    Object_RegisterNew(this);
}

CScriptRef::~CScriptRef()
{
    RValue_Free(&m_static);
    RValue_Free(&m_boundSelf);
}

bool CScriptRef::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    GC_QueueValue(&m_static);
    GC_QueueValue(&m_boundSelf);
    if (m_methodPrototype)
        GC_QueueObject(m_methodPrototype, false);
    return true;
}

void RValue_NewMethodObject(RValue* v)
{
    // The old content of v is overwritten without being freed, so v must not own anything.
    v->pObj = new CScriptRef(0, static_cast<int32_t>(VALUE_UNSET));
    v->flags = 0;
    v->kind = VALUE_OBJECT;
}
