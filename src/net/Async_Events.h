#pragma once
// The asynchronous request list. Every result that reaches game code as an asynchronous event is
// a record here: HTTP requests, dialogs, buffer saves and loads, and events posted by any part of
// the runner or by extensions. The frame's asynchronous stage walks the list, makes each finished
// record's ds map async_load while the matching Other event runs, then disposes of both.
#include <atomic>
#include <cstdint>

class Mutex;
struct HTTP_REQ_CONTEXT;

// Turns a finished record into the event's map (written through asyncLoad); answers the subtype
// of the Other event to perform (below 60: none).
typedef int32_t (*HttpResultFn)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
typedef void (*HttpCleanupFn)(HTTP_REQ_CONTEXT* record);
typedef void (*HttpTickFn)(HTTP_REQ_CONTEXT* record);

// Request states; the dispatcher acts on RECEIVING and DONE only.
enum : int32_t {
    HTTP_STATE_STARTED = 1,
    HTTP_STATE_RECEIVING = 3,
    HTTP_STATE_OPENED = 5,
    HTTP_STATE_OPENED_POST = 6,
    HTTP_STATE_DONE = 7,
    HTTP_STATE_WAIT_POST = 8,
    HTTP_STATE_WAIT_GET = 9,
    HTTP_STATE_WAIT_GENERAL = 10,
};

struct HTTP_REQ_CONTEXT
{
    // Links the record at the list's head, or at its tail when append is set (posted events keep
    // their posting order). A positive dataSize gives a block of that many 0xFF bytes.
    HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, HttpResultFn result, HttpCleanupFn cleanup, void* userData,
                     bool append);
    // Does not unlink: whoever deletes a record unlinks it first.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    uint8_t* m_pData = nullptr; // owned (malloc)
    void* m_pUserData = nullptr;
    char* m_pURL = nullptr;
    HttpResultFn m_pfnResult = nullptr;
    HttpCleanupFn m_pfnCleanup = nullptr;
    HttpTickFn m_pfnTick = nullptr;
    uint8_t m_bActive = 1;
    // Request threads write these while the main thread reads them: relaxed for progress, and a
    // release store of the state as a thread ends, so the block is complete once DONE is seen.
    std::atomic<int32_t> m_state{HTTP_STATE_STARTED};
    int32_t m_id = 0;
    std::atomic<int32_t> m_httpStatus{200};
    int32_t m_headerMap = -1;
    int32_t m_dataSize = 0;
    std::atomic<int32_t> m_dataReceived{0};
    std::atomic<int32_t> m_contentLength{-1};
};

// The user record of a posted event.
struct AsyncEventData
{
    int32_t map;
    int32_t subtype;
    int32_t buffer; // -1: none
};

extern HTTP_REQ_CONTEXT* g_HttpRequests;
// Taken for every ids handed out; extensions read it to learn the id of their next request.
extern int32_t g_NextRequestId;
// "HttpMutex", re-entrant, made on first use and kept for the run. Always taken before "DsMutex".
Mutex& HttpMutex();

// Posts an event of the subtype carrying the map, whose ownership passes to the event. Returns
// the record, already done.
HTTP_REQ_CONTEXT* CreateAsyncEvent(int32_t map, int32_t subtype);
// The same, and the buffer is deleted after the event.
void CreateAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype);
int32_t AsyncEvent_Result(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* record);
// At the end of a run: the posted events no asynchronous stage delivered go with it, maps and
// buffers too, so that a game started next in the process never receives them.
void AsyncEvent_DropUndelivered();
// Unlinks and deletes a record without running any callback; a record not in the list is left.
void RemoveHttpRequest(HTTP_REQ_CONTEXT* record);

// The frame's asynchronous stage: reaps the request threads, then walks the list. The frame loop
// calls it through g_pProcessAsyncEvents (game/Run_Loop.h).
void ProcessAsyncEvents();
// Runs the Other event of an asynchronous subtype (60-64, 66-75) on every live instance.
void PerformAsyncEvent(int32_t subtype);

// Adds every "Key: value" line of raw response headers to the record's header map, a repeated
// key keeping its first value; runs on request threads under "DsMutex".
void HttpParseResponseHeaders(HTTP_REQ_CONTEXT* record, const char* text);
