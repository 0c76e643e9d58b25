// The request record and the list it lives in.
#include "net/Async_Events.h"

#include "core/Mutex.h"
#include "vm/RValue.h"
#include "data/DS_Native.h"

#include <cstdlib>
#include <cstring>

HTTP_REQ_CONTEXT* g_HttpRequests = nullptr;
int32_t g_NextRequestId = 0;

namespace {

class HttpLock {
public:
    HttpLock() { HttpMutex().Enter(); }
    ~HttpLock() { HttpMutex().Leave(); }
    HttpLock(const HttpLock&) = delete;
    HttpLock& operator=(const HttpLock&) = delete;
};

} // namespace

Mutex& HttpMutex()
{
    // Never destroyed: request threads and extensions may still post while the process ends.
    static Mutex* mutex = new Mutex("HttpMutex");
    return *mutex;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, HttpResultFn result, HttpCleanupFn cleanup,
                                   void* userData, bool append)
    : m_pUserData(userData), m_pfnResult(result), m_pfnCleanup(cleanup)
{
    // Both locks are held for the whole build, in the fixed order, so that linking the record,
    // taking its id and making its header map are one step to other threads.
    HttpLock http;
    DsMutexScope ds;
    // A size of zero or less leaves m_pData null, while m_dataSize still keeps the number given.
    if (dataSize > 0) {
        m_pData = static_cast<uint8_t*>(std::malloc(size_t(dataSize)));
        std::memset(m_pData, 0xFF, size_t(dataSize));
    }
    m_dataSize = dataSize;
    if (append && g_HttpRequests != nullptr) {
        HTTP_REQ_CONTEXT* tail = g_HttpRequests;
        while (tail->m_pNext != nullptr)
            tail = tail->m_pNext;
        tail->m_pNext = this;
    } else {
        m_pNext = g_HttpRequests;
        g_HttpRequests = this;
    }
    m_pURL = StringDup(url);
    // Until this line runs g_NextRequestId is the id this record will get, which is why a built-in
    // can read it just before making a request.
    m_id = g_NextRequestId++;
    m_headerMap = DsMap_CreateFromPairs(0);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    // RemoveHttpRequest deletes while it holds this mutex, which works because the mutex is
    // re-entrant.
    HttpLock http;
    std::free(m_pData);
    std::free(m_pURL);
    if (m_headerMap != -1) {
        DsMutexScope ds;
        DsMap_DestroySlot(m_headerMap);
    }
}

void RemoveHttpRequest(HTTP_REQ_CONTEXT* record)
{
    HttpLock http;
    // link points at the pointer leading to the current record, so unlinking the head needs no
    // case of its own.
    for (HTTP_REQ_CONTEXT** link = &g_HttpRequests; *link != nullptr; link = &(*link)->m_pNext) {
        if (*link == record) {
            *link = record->m_pNext;
            delete record;
            return;
        }
    }
}
