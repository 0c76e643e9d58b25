// ds_list: an indexable sequence in a growable block of value slots.
#include "data/Support_Data_Structures.h"

#include <cstring>

#include "core/Memory_Manager.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

// Keeps a sequence of values in one block, with m_count slots in use out of m_capacity. Writers
// make room through Reserve where they may grow the list, then attach the proxy, push it for the
// collector and store the value. Records shift as raw bytes, so the slot left behind is reset to
// keep two slots from owning one value. Clear also destroys the structures nested in marked items,
// and so must run before the block is freed.
CDS_List::CDS_List() : m_serial(DS_NewSerial()) {}

CDS_List::~CDS_List()
{
    Clear();
    MM_FREE(m_pElements);
    m_pElements = nullptr;
    DS_ReleaseProxy(&m_pProxy);
}

// Growth counts from m_count and is raised to what is needed: an empty list asked for 101 slots
// with growth 16 gets 101. On failure the old capacity stands.
bool CDS_List::Reserve(int64_t needed, int64_t growth)
{
    if (needed <= m_capacity)
        return true;
    int64_t capacity = int64_t(m_count) + growth;
    if (capacity < needed)
        capacity = needed;
    if (!DS_GrowBlock(&m_pElements, capacity)) {
        DS_TooLarge(capacity);
        return false;
    }
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

void CDS_List::Add(const RValue* value)
{
    // Steps of 16 up to 128 slots, then an eighth of the capacity, so 800 grows by 100.
    if (m_count >= m_capacity && !Reserve(int64_t(m_count) + 1, m_capacity < 128 ? 16 : m_capacity / 8))
        return;
    DS_AttachProxy(&m_pProxy, DS_KIND_LIST, this, value);
    ContextStackScope scope(m_pProxy);
    DS_StoreValue(&m_pElements[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t index, const RValue* value)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > m_count)
        return;
    if (m_count >= m_capacity && !Reserve(int64_t(m_count) + 1, 16))
        return;
    std::memmove(&m_pElements[index + 1], &m_pElements[index], sizeof(RValue) * size_t(m_count - index));
    // The memmove left the same record in two slots. Overwriting this one without freeing it keeps
    // the store below from releasing the value that moved up.
    RValue_SetReal(&m_pElements[index], 0.0);
    DS_AttachProxy(&m_pProxy, DS_KIND_LIST, this, value);
    ContextStackScope scope(m_pProxy);
    DS_StoreValue(&m_pElements[index], value);
    ++m_count;
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= m_count)
        return;
    RValue_Free(&m_pElements[index]);
    std::memmove(&m_pElements[index], &m_pElements[index + 1], sizeof(RValue) * size_t(m_count - index - 1));
    // The last slot still holds a copy of the record that moved down, so it is overwritten, not
    // freed.
    RValue_SetReal(&m_pElements[m_count - 1], 0.0);
    --m_count;
}

// An index past the end extends the list: index 5 in a list of 2 makes the count 6.
void CDS_List::Set(int32_t index, const RValue* value, RValue* oldValue)
{
    if (index < 0) {
        RuntimeError("DS_LIST index is negative (%d)\n", index);
        return;
    }
    // Checked in 64 bits: the last index must not wrap the count.
    int64_t count = index >= m_count ? int64_t(index) + 1 : m_count;
    if (count > m_capacity && !Reserve(count, 16))
        return;
    m_count = static_cast<int32_t>(count);
    // The old value must be handed out before the store replaces it.
    if (oldValue)
        RValue_Assign(oldValue, &m_pElements[index]);
    DS_AttachProxy(&m_pProxy, DS_KIND_LIST, this, value);
    ContextStackScope scope(m_pProxy);
    DS_StoreValue(&m_pElements[index], value);
}

void CDS_List::Replace(int32_t index, const RValue* value)
{
    if (index < 0 || index >= m_count)
        return;
    DS_AttachProxy(&m_pProxy, DS_KIND_LIST, this, value);
    ContextStackScope scope(m_pProxy);
    DS_StoreValue(&m_pElements[index], value);
}

int32_t CDS_List::FindIndex(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (DS_CompareValues(&m_pElements[i], value, g_DSPrecision, false) == 0)
            return i;
    return -1;
}

// The pointer lasts until the block next grows or the items shift.
RValue* CDS_List::GetPtr(int32_t index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return &m_pElements[index];
}

// Takes over the source's capacity as well as its items; a null source empties the list.
void CDS_List::Copy(const CDS_List* source)
{
    if (source == this)
        return;
    if (!source) {
        Clear();
        return;
    }
    if (source->m_capacity > m_capacity && !DS_GrowBlock(&m_pElements, source->m_capacity)) {
        DS_TooLarge(source->m_capacity);
        return;
    }
    // Values beyond the source's capacity are released before the block takes its size.
    for (int32_t i = source->m_capacity; i < m_capacity; ++i)
        RValue_Free(&m_pElements[i]);
    if (source->m_capacity < m_capacity)
        DS_GrowBlock(&m_pElements, source->m_capacity);
    m_capacity = source->m_capacity;
    m_count = source->m_count;
    if (source->m_pProxy)
        DS_AttachProxy(&m_pProxy, DS_KIND_LIST, this, nullptr);
    ContextStackScope scope(m_pProxy);
    // Runs to the capacity, not the count, so that the spare slots match the source's too.
    for (int32_t i = 0; i < m_capacity; ++i)
        DS_StoreValue(&m_pElements[i], &source->m_pElements[i]);
}

void CDS_List::Clear()
{
    DsMutexScope lock;
    // Destroying a nested structure can lead back to this list; the flag ends that second call at
    // once.
    if (m_clearing)
        return;
    m_clearing = true;
    for (int32_t i = 0; i < m_count; ++i) {
        RValue* v = &m_pElements[i];
        if (v->kind & DS_MARKS)
            DS_DestroyNested(v);
        // The marks go once the nested structure is destroyed, so the value is emptied as a plain
        // one.
        v->kind &= ~DS_MARKS;
        RValue_Empty(v);
    }
    m_count = 0;
    m_clearing = false;
    DS_ReleaseProxy(&m_pProxy);
}
