// ds_priority: unsorted pairs of value and priority, scanned for the minimum and maximum.
#include "data/Support_Data_Structures.h"

#include "core/Memory_Manager.h"
#include "vm/GC_Object.h"

// Keeps each value and its priority at the same index of two parallel arrays and answers every
// query with a linear scan. Add appends a pair, while RemoveAt fills the hole with the last pair,
// so the order of insertion is lost after a removal. FindMax, FindMin and FindPriority hand out
// pointers into the arrays, which go stale when the queue is changed. A proxy is attached before a
// value that needs one is stored, and Clear gives up both the arrays and the proxy.
CDS_Priority::~CDS_Priority()
{
    Clear();
    DS_ReleaseProxy(&m_pProxy);
}

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    if (m_count >= m_valueCapacity) {
        int64_t capacity = int64_t(m_count) + 16;
        // Both blocks must have grown before the capacities change; on failure the count and
        // capacities keep their old values. A full queue of 16 pairs grows to 32.
        if (!DS_GrowBlock(&m_pValues, capacity) || !DS_GrowBlock(&m_pPriorities, capacity)) {
            DS_TooLarge(capacity);
            return;
        }
        m_valueCapacity = m_priorityCapacity = static_cast<int32_t>(capacity);
    }
    // Either half of the pair may need the proxy, and the second call does nothing if the first
    // attached one. This has to come before the scope, which takes m_pProxy.
    DS_AttachProxy(&m_pProxy, DS_KIND_PRIORITY, this, value);
    DS_AttachProxy(&m_pProxy, DS_KIND_PRIORITY, this, priority);
    ContextStackScope scope(m_pProxy);
    DS_StoreValue(&m_pValues[m_count], value);
    DS_StoreValue(&m_pPriorities[m_count], priority);
    ++m_count;
}

// Add accepts duplicates, so this returns the lowest matching index, and ChangePriority,
// FindPriority and DeleteValue act on that one pair only. The result is -1 when nothing matches.
int32_t CDS_Priority::FindIndex(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (DS_CompareValues(&m_pValues[i], value, g_DSPrecision, false) == 0)
            return i;
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    int32_t i = FindIndex(value);
    if (i < 0)
        return;
    DS_AttachProxy(&m_pProxy, DS_KIND_PRIORITY, this, priority);
    ContextStackScope scope(m_pProxy);
    DS_StoreValue(&m_pPriorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value) const
{
    int32_t i = FindIndex(value);
    return i < 0 ? nullptr : &m_pPriorities[i];
}

// The index must lie within 0 to m_count - 1. With 5 pairs, removing index 1 moves pair 4 into
// slot 1, resets slot 4 and leaves a count of 4.
void CDS_Priority::RemoveAt(int32_t index)
{
    int32_t last = m_count - 1;
    RValue_Free(&m_pValues[index]);
    RValue_Free(&m_pPriorities[index]);
    // The last pair moves into the hole as raw records; its old slots are reset.
    m_pValues[index] = m_pValues[last];
    m_pPriorities[index] = m_pPriorities[last];
    if (index != last) {
        // After the raw move two slots refer to the same data. Clear frees slots up to the full
        // capacity, so without this reset it would release that data twice.
        RValue_SetUndefined(&m_pValues[last]);
        RValue_SetUndefined(&m_pPriorities[last]);
    } else {
        // The removed pair was itself the last, so its slots still carry what was just freed.
        RValue_SetUndefined(&m_pValues[index]);
        RValue_SetUndefined(&m_pPriorities[index]);
    }
    m_count = last;
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    int32_t i = FindIndex(value);
    if (i >= 0)
        RemoveAt(i);
}

int32_t CDS_Priority::BestIndex(bool highest) const
{
    if (m_count == 0)
        return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        int c = DS_CompareValues(&m_pPriorities[i], &m_pPriorities[best], g_DSPrecision, false);
        // Both comparisons are strict about ties, so the lowest index wins: for priorities 5, 9, 9
        // the highest is index 1.
        if (highest ? c >= 1 : c < 0)
            best = i;
    }
    return best;
}

RValue* CDS_Priority::FindMax() const
{
    int32_t i = BestIndex(true);
    return i < 0 ? nullptr : &m_pValues[i];
}

RValue* CDS_Priority::FindMin() const
{
    int32_t i = BestIndex(false);
    return i < 0 ? nullptr : &m_pValues[i];
}

void CDS_Priority::DeleteMax(RValue* out)
{
    RValue zero;
    RValue_SetReal(&zero, 0.0);
    // An empty queue leaves this 0 in out.
    RValue_Assign(out, &zero);
    int32_t i = BestIndex(true);
    if (i < 0)
        return;
    // The value must be copied out before RemoveAt frees its slot.
    RValue_Assign(out, &m_pValues[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMin(RValue* out)
{
    RValue zero;
    RValue_SetReal(&zero, 0.0);
    RValue_Assign(out, &zero);
    int32_t i = BestIndex(false);
    if (i < 0)
        return;
    RValue_Assign(out, &m_pValues[i]);
    RemoveAt(i);
}

void CDS_Priority::Clear()
{
    // Runs over the capacity rather than the count, since Copy also stores into the slots past the
    // count.
    for (int32_t i = 0; i < m_valueCapacity; ++i)
        RValue_Free(&m_pValues[i]);
    for (int32_t i = 0; i < m_priorityCapacity; ++i)
        RValue_Free(&m_pPriorities[i]);
    MM_FREE(m_pValues);
    MM_FREE(m_pPriorities);
    m_pValues = m_pPriorities = nullptr;
    m_valueCapacity = m_priorityCapacity = 0;
    m_count = 0;
    DS_ReleaseProxy(&m_pProxy);
}

void CDS_Priority::Copy(const CDS_Priority* source)
{
    // Clear below would otherwise destroy the source of a self-copy.
    if (source == this)
        return;
    Clear();
    if (!source)
        return;
    if (!DS_GrowBlock(&m_pValues, source->m_valueCapacity) || !DS_GrowBlock(&m_pPriorities, source->m_priorityCapacity)) {
        DS_TooLarge(source->m_valueCapacity);
        return;
    }
    m_valueCapacity = source->m_valueCapacity;
    m_priorityCapacity = source->m_priorityCapacity;
    m_count = source->m_count;
    // The null value makes DS_AttachProxy attach without looking at a value, so the copy has a
    // proxy whenever the source does.
    if (source->m_pProxy)
        DS_AttachProxy(&m_pProxy, DS_KIND_PRIORITY, this, nullptr);
    ContextStackScope scope(m_pProxy);
    for (int32_t i = 0; i < m_valueCapacity; ++i)
        DS_StoreValue(&m_pValues[i], &source->m_pValues[i]);
    for (int32_t i = 0; i < m_priorityCapacity; ++i)
        DS_StoreValue(&m_pPriorities[i], &source->m_pPriorities[i]);
}
