// HTTP request records, the thread table and the main thread's reaping.
#include "net/Http_Client.h"

#include "core/Console.h"
#include "net/Sprite_Download.h"
#include "core/Mutex.h"
#include "vm/RValue.h"
#include "platform/http/Http_Transport.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

// The entries in use are g_HttpThreads[0] up to this count, without gaps; PollHttpThreads keeps
// them so by moving the last one into a freed place.
int32_t g_HttpThreadCount = 0;

namespace {

struct HttpThreadEntry
{
    std::thread* thread; // never destroyed while it runs: a request may outlive the run
    HTTP_REQ_CONTEXT_WIN32* record;
};

HttpThreadEntry g_HttpThreads[HTTP_MAX_THREADS];
// Sprites added from addresses download through these requests.
const bool s_spriteDownloadsInstalled = (g_SpriteDownload = SpriteDownload_Queue, true);
bool g_HttpSessionOpen = false;

bool OpenSession()
{
    if (g_HttpSessionOpen)
        return true;
    std::string error;
    if (!HttpTransport_Open(&error)) {
        g_pDebugConsole->Printf("%s: %s\n", "InternetOpen", error.c_str());
        return false;
    }
    // Set only on success, so after a failed open the next request tries again.
    g_HttpSessionOpen = true;
    return true;
}

// Stores the waiting state only when every thread slot is taken. Each kind of request has its own
// waiting state, from which PollHttpThreads later picks the thread function.
void Start(HTTP_REQ_CONTEXT_WIN32* record, HttpThreadFn function, int32_t waitState)
{
    if (!StartHttpThread(record, function))
        record->m_state.store(waitState, std::memory_order_relaxed);
}

} // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, const void* body, int32_t bodyLength,
                                               HttpResultFn result, HttpCleanupFn cleanup, void* userData)
    : HTTP_REQ_CONTEXT(url, HTTP_BLOCK_SIZE, result, cleanup, userData, false)
{
    if (body == nullptr)
        return;
    // Any negative length, not just -1, makes the body zero-terminated text; the terminator is not
    // counted or copied.
    const size_t length = bodyLength < 0 ? std::strlen(static_cast<const char*>(body)) : size_t(bodyLength);
    // HTTP_BLOCK_SIZE is 131072, so a body of 200000 bytes gets a new block of exactly 200000,
    // while one of 131072 or less fits the block already there.
    if (length > size_t(HTTP_BLOCK_SIZE)) {
        // The block holds the body exactly; its recorded size stays the starting size.
        std::free(m_pData);
        m_pData = static_cast<uint8_t*>(std::malloc(length));
    }
    std::memcpy(m_pData, body, length);
    m_bodyLength = int32_t(length);
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32()
{
    std::free(m_pErrorText);
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers,
                                             const void* body, int32_t bodyLength, HttpResultFn result,
                                             HttpCleanupFn cleanup, void* userData)
    : HTTP_REQ_CONTEXT_WIN32(url, body, bodyLength, result, cleanup, userData),
      m_pMethod(StringDup(method)), m_pHeaders(StringDup(headers))
{
}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL()
{
    std::free(m_pMethod);
    std::free(m_pHeaders);
}

// True means only that the request is not waiting for a thread: it is also the answer when the
// session cannot be opened, in which case no record is made.
bool HttpRequestGet(const char* url, HttpResultFn result, HttpCleanupFn cleanup, void* userData)
{
    if (!OpenSession())
        return true;
    auto* record = new HTTP_REQ_CONTEXT_WIN32(url, nullptr, 0, result, cleanup, userData);
    Start(record, HttpGetThread, HTTP_STATE_WAIT_GET);
    return record->m_state.load(std::memory_order_relaxed) != HTTP_STATE_WAIT_GET;
}

bool HttpRequestPostForm(const char* url, const char* body, HttpResultFn result, HttpCleanupFn cleanup,
                         void* userData)
{
    if (!OpenSession())
        return true;
    auto* record = new HTTP_REQ_CONTEXT_WIN32(url, body, -1, result, cleanup, userData);
    Start(record, HttpPostFormThread, HTTP_STATE_WAIT_POST);
    return record->m_state.load(std::memory_order_relaxed) != HTTP_STATE_WAIT_POST;
}

bool HttpRequestGeneral(const char* url, const char* method, const char* headers, const void* body,
                        int32_t bodyLength, HttpResultFn result, HttpCleanupFn cleanup, void* userData)
{
    if (!OpenSession())
        return true;
    // HttpGeneralThread casts its record to this type to reach the method and headers, so a plain
    // HTTP_REQ_CONTEXT_WIN32 must not be started with it.
    auto* record = new HTTP_REQ_CONTEXT_FULL(url, method, headers, body, bodyLength, result, cleanup, userData);
    Start(record, HttpGeneralThread, HTTP_STATE_WAIT_GENERAL);
    return record->m_state.load(std::memory_order_relaxed) != HTTP_STATE_WAIT_GENERAL;
}

bool StartHttpThread(HTTP_REQ_CONTEXT_WIN32* record, HttpThreadFn function)
{
    if (g_HttpThreadCount >= HTTP_MAX_THREADS)
        return false;
    try {
        auto* thread = new std::thread(function, record);
        // The count rises only once the thread exists, so a failed creation leaves the table as it
        // was.
        g_HttpThreads[g_HttpThreadCount++] = {thread, record};
    } catch (const std::system_error& error) {
        g_pDebugConsole->Printf("%s: %s\n", "Create Http Thread", error.what());
        RemoveHttpRequest(record);
    }
    return true;
}

void PollHttpThreads()
{
    for (int32_t i = 0; i < g_HttpThreadCount; ++i) {
        HttpThreadEntry& entry = g_HttpThreads[i];
        // Pairs with the release store at the end of RunRequest: once the flag is seen, the error
        // text and the response are visible here, and the join has next to nothing left to wait
        // for.
        if (!entry.record->m_threadEnded.load(std::memory_order_acquire))
            continue;
        // The join has to come before the delete, since destroying a std::thread that is still
        // joinable ends the program.
        entry.thread->join();
        delete entry.thread;
        if (entry.record->m_pErrorText != nullptr)
            g_pDebugConsole->Printf("HttpError:%s\n", entry.record->m_pErrorText);
        entry.record->m_state.store(HTTP_STATE_DONE, std::memory_order_release);
        --g_HttpThreadCount;
        // The moved entry is examined in the next frame.
        g_HttpThreads[i] = g_HttpThreads[g_HttpThreadCount];
        // Only a fall from 8 to 7 looks for a waiting request. If entry 2 of 8 ends, entry 7 moves
        // into its place and the request started below takes place 7, which brings the count back
        // to 8, so another thread that ended in the same pass can make room for one more.
        if (g_HttpThreadCount != HTTP_MAX_THREADS - 1)
            continue;
        HTTP_REQ_CONTEXT* oldest = nullptr;
        HttpMutex().Enter();
        // The last match wins, which is the oldest request as long as new records join at the head
        // of the list. The range test needs the three waiting states to be consecutive values.
        for (HTTP_REQ_CONTEXT* record = g_HttpRequests; record != nullptr; record = record->m_pNext) {
            const int32_t state = record->m_state.load(std::memory_order_relaxed);
            if (record->m_bActive && state >= HTTP_STATE_WAIT_POST && state <= HTTP_STATE_WAIT_GENERAL)
                oldest = record;
        }
        HttpMutex().Leave();
        if (oldest == nullptr)
            continue;
        // Read before it is overwritten, because it still selects the thread function below.
        const int32_t state = oldest->m_state.load(std::memory_order_relaxed);
        // Stored before the thread exists; a later store could overwrite the state that the thread
        // sets itself.
        oldest->m_state.store(HTTP_STATE_STARTED, std::memory_order_relaxed);
        auto* waiting = static_cast<HTTP_REQ_CONTEXT_WIN32*>(oldest);
        StartHttpThread(waiting, state == HTTP_STATE_WAIT_POST      ? HttpPostFormThread
                                 : state == HTTP_STATE_WAIT_GENERAL ? HttpGeneralThread
                                                                    : HttpGetThread);
    }
}
