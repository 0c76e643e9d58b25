// ds_queue: a block of slots between a head and a tail index, compacted once the consumed
// slots outnumber the live ones.
#include "data/Support_Data_Structures.h"

#include "core/Memory_Manager.h"
#include "vm/GC_Object.h"

// Holds the live values at indices from m_head up to, but not including, m_tail. Enqueue writes at
// the tail and grows the block by 16 slots when it is full; Dequeue moves the head on and at times
// shifts the live values back to index 0. Dequeue, Head and Tail return pointers into the block,
// to be used before the queue changes again.
CDS_Queue::~CDS_Queue()
{
    Clear();
    MM_FREE(m_pElements);
    m_pElements = nullptr;
    DS_ReleaseProxy(&m_pProxy);
}

void CDS_Queue::Enqueue(const RValue* value)
{
    if (m_tail >= m_capacity) {
        if (!DS_GrowBlock(&m_pElements, int64_t(m_tail) + 16)) {
            DS_TooLarge(int64_t(m_tail) + 16);
            return;
        }
        m_capacity = m_tail + 16;
    }
    DS_AttachProxy(&m_pProxy, DS_KIND_QUEUE, this, value);
    ContextStackScope scope(m_pProxy);
    DS_StoreValue(&m_pElements[m_tail], value);
    ++m_tail;
}

RValue* CDS_Queue::Dequeue()
{
    if (m_head == m_tail)
        return nullptr;
    int32_t old = m_head++;
    // With the tail at 20 and the head now 17, the 3 live values move to slots 0 to 2, the tail
    // becomes 3 and the head 0.
    if (m_head > 16 && m_head > m_tail / 2) {
        int32_t live = m_tail - m_head;
        ContextStackScope scope(m_pProxy);
        for (int32_t i = 0; i < live; ++i)
            DS_StoreValue(&m_pElements[i], &m_pElements[i + m_head]);
        m_tail = live;
        m_head = 0;
    }
    // Still intact after a shift: it only happens when fewer values are live than m_head, so the
    // writes stop below old.
    return &m_pElements[old];
}

RValue* CDS_Queue::Head() const { return m_head == m_tail ? nullptr : &m_pElements[m_head]; }
RValue* CDS_Queue::Tail() const { return m_head == m_tail ? nullptr : &m_pElements[m_tail - 1]; }

void CDS_Queue::Clear()
{
    for (int32_t i = 0; i < m_capacity; ++i)
        RValue_Empty(&m_pElements[i]);
    m_head = 0;
    m_tail = 0;
    // The block itself is kept; the next Enqueue resizes it and the destructor frees it.
    m_capacity = 0;
    DS_ReleaseProxy(&m_pProxy);
}

void CDS_Queue::Copy(const CDS_Queue* source)
{
    if (source == this)
        return;
    Clear();
    if (!source)
        return;
    if (!DS_GrowBlock(&m_pElements, source->m_capacity)) {
        DS_TooLarge(source->m_capacity);
        return;
    }
    m_capacity = source->m_capacity;
    m_tail = source->m_tail;
    m_head = source->m_head;
    if (source->m_pProxy)
        DS_AttachProxy(&m_pProxy, DS_KIND_QUEUE, this, nullptr);
    ContextStackScope scope(m_pProxy);
    // Consumed slots are copied too, so the source's head and tail fit unchanged.
    for (int32_t i = 0; i < m_capacity; ++i)
        DS_StoreValue(&m_pElements[i], &source->m_pElements[i]);
}
