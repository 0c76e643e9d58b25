// The frame's asynchronous stage: finished records become events with their map as async_load.
#include "net/Async_Events.h"
#include "net/Http_Client.h"

#include "core/Mutex.h"
#include "data/DS_Native.h"
#include "game/Run_Loop.h"
#include "game/Room.h"
#include "sequence/Sequence_Manager.h"

namespace {

constexpr int32_t EVENT_OTHER_TYPE = 7;
constexpr int32_t ASYNC_HTTP = 62;

bool IsAsyncSubtype(int32_t subtype)
{
    return (subtype >= 60 && subtype <= 64) || (subtype >= 66 && subtype <= 75);
}

void RaiseProgress(HTTP_REQ_CONTEXT* record)
{
    g_AsyncLoadMap = DsMap_CreateFromPairs(5, "id", double(record->m_id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                                           record->m_pURL != nullptr ? record->m_pURL : "", "contentLength",
                                           double(record->m_contentLength.load(std::memory_order_relaxed)), nullptr,
                                           "sizeDownloaded",
                                           double(record->m_dataReceived.load(std::memory_order_relaxed)), nullptr);
    PerformAsyncEvent(ASYNC_HTTP);
    DsMap_DestroySlot(g_AsyncLoadMap);
    g_AsyncLoadMap = -1;
}

void Complete(HTTP_REQ_CONTEXT* record)
{
    g_AsyncLoadMap = -1;
    if (record->m_pfnResult != nullptr) {
        const int32_t subtype = record->m_pfnResult(record, record->m_pUserData, &g_AsyncLoadMap);
        if (subtype >= 60)
            PerformAsyncEvent(subtype);
    }
    // Destroyed even when a handler kept its index.
    if (g_AsyncLoadMap != -1)
        DsMap_DestroySlot(g_AsyncLoadMap);
    g_AsyncLoadMap = -1;
    if (record->m_pfnCleanup != nullptr)
        record->m_pfnCleanup(record);
    delete record;
}

} // namespace

void PerformAsyncEvent(int32_t subtype)
{
    if (!IsAsyncSubtype(subtype))
        return;
    g_SequenceManager.PerformInstanceEvent(g_pCurrentRoom, EVENT_OTHER_TYPE, subtype);
    Run_PerformEventPass(EVENT_OTHER_TYPE, subtype);
}

void ProcessAsyncEvents()
{
    PollHttpThreads();
    HttpMutex().Enter();
    DsMutex_Lock();
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* record = g_HttpRequests; record != nullptr;) {
        if (!record->m_bActive) {
            previous = record;
            record = record->m_pNext;
            continue;
        }
        if (record->m_pfnTick != nullptr)
            record->m_pfnTick(record);
        const int32_t state = record->m_state.load(std::memory_order_acquire);
        if (state == HTTP_STATE_RECEIVING && record->m_pfnResult != nullptr) {
            RaiseProgress(record);
        } else if (state == HTTP_STATE_DONE) {
            (previous != nullptr ? previous->m_pNext : g_HttpRequests) = record->m_pNext;
            Complete(record);
            // Records before the removed one are visited again in this pass.
            previous = nullptr;
            record = g_HttpRequests;
            continue;
        }
        // Read after the events ran: a record they posted at the tail is reached in this pass.
        previous = record;
        record = record->m_pNext;
    }
    DsMutex_Unlock();
    HttpMutex().Leave();
}

namespace {
// The frame loop runs the asynchronous stage, and the folders below networking post their events,
// through the hooks filled here.
const bool s_AsyncStageInstalled =
    (g_pProcessAsyncEvents = ProcessAsyncEvents,
     g_pPostAsyncEvent = [](int32_t map, int32_t subtype) { CreateAsyncEvent(map, subtype); },
     g_pPostAsyncEventWithBuffer = CreateAsyncEventWithBuffer, true);
} // namespace
