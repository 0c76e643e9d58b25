// Posting finished events: a record born done, whose map becomes async_load for the event and is
// destroyed after it.
#include "net/Async_Events.h"

#include "core/Mutex.h"
#include "data/Buffer_Table.h"
#include "data/Support_Data_Structures.h"

namespace {

HTTP_REQ_CONTEXT* Post(int32_t map, int32_t buffer, int32_t subtype)
{
    auto* data = new AsyncEventData{map, subtype, buffer};
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_Result, AsyncEvent_Cleanup, data, true);
    // Outside the list's lock: a walk that sees the record before this store takes it next frame.
    record->m_state.store(HTTP_STATE_DONE, std::memory_order_release);
    return record;
}

} // namespace

HTTP_REQ_CONTEXT* CreateAsyncEvent(int32_t map, int32_t subtype)
{
    return Post(map, -1, subtype);
}

void CreateAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype)
{
    Post(map, buffer, subtype);
}

int32_t AsyncEvent_Result(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncLoad)
{
    const auto* data = static_cast<const AsyncEventData*>(userData);
    *asyncLoad = data->map;
    return data->subtype;
}

void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* record)
{
    auto* data = static_cast<AsyncEventData*>(record->m_pUserData);
    if (data == nullptr)
        return;
    // The dispatcher has normally destroyed the map already; a poster's bad index is not the
    // frame's error, so an empty or foreign slot is passed over quietly.
    DsMap_DestroySlot(data->map);
    if (data->buffer >= 0)
        Buffer_Delete(data->buffer);
    delete data;
    record->m_pUserData = nullptr;
}

void AsyncEvent_DropUndelivered()
{
    HttpMutex().Enter();
    DsMutex_Lock();
    for (HTTP_REQ_CONTEXT** link = &g_HttpRequests; *link != nullptr;) {
        HTTP_REQ_CONTEXT* record = *link;
        if (record->m_pfnResult != AsyncEvent_Result) {
            link = &record->m_pNext;
            continue;
        }
        *link = record->m_pNext;
        AsyncEvent_Cleanup(record);
        delete record;
    }
    DsMutex_Unlock();
    HttpMutex().Leave();
}
