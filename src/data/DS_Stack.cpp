// ds_stack: values in a growable block, the top at the highest index.
#include "data/Support_Data_Structures.h"

#include "core/Memory_Manager.h"
#include "vm/GC_Object.h"

// Keeps values in a block where any slot up to m_capacity may still own one, since popping only
// lowers m_count. Push grows a full block before it stores, and Clear releases every slot, not
// just the live ones, before giving the block back.
CDS_Stack::~CDS_Stack()
{
    Clear();
    DS_ReleaseProxy(&m_pProxy);
}

void CDS_Stack::Push(const RValue* value)
{
    if (m_count >= m_capacity) {
        if (!DS_GrowBlock(&m_pElements, int64_t(m_count) + 16)) {
            DS_TooLarge(int64_t(m_count) + 16);
            return;
        }
        m_capacity = m_count + 16;
    }
    DS_AttachProxy(&m_pProxy, DS_KIND_STACK, this, value);
    ContextStackScope scope(m_pProxy);
    DS_StoreValue(&m_pElements[m_count], value);
    ++m_count;
}

// The value stays in its slot: with m_count 3 the call returns &m_pElements[2] and leaves m_count
// 2, and the next Push stores into that same slot, so the result must be used before then.
RValue* CDS_Stack::Pop()
{
    if (m_count == 0)
        return nullptr;
    --m_count;
    return &m_pElements[m_count];
}

RValue* CDS_Stack::Top() const { return m_count == 0 ? nullptr : &m_pElements[m_count - 1]; }

void CDS_Stack::Clear()
{
    // Slots above the count may still hold popped values.
    for (int32_t i = 0; i < m_capacity; ++i)
        RValue_Free(&m_pElements[i]);
    MM_FREE(m_pElements);
    m_pElements = nullptr;
    m_count = 0;
    m_capacity = 0;
    DS_ReleaseProxy(&m_pProxy);
}

void CDS_Stack::Copy(const CDS_Stack* source)
{
    // Clearing first would destroy the values about to be copied.
    if (source == this)
        return;
    if (!source) {
        Clear();
        return;
    }
    Clear();
    if (!DS_GrowBlock(&m_pElements, source->m_capacity)) {
        DS_TooLarge(source->m_capacity);
        return;
    }
    m_capacity = source->m_capacity;
    m_count = source->m_count;
    if (source->m_pProxy)
        DS_AttachProxy(&m_pProxy, DS_KIND_STACK, this, nullptr);
    ContextStackScope scope(m_pProxy);
    for (int32_t i = 0; i < m_capacity; ++i)
        DS_StoreValue(&m_pElements[i], &source->m_pElements[i]);
}
