#pragma once
// HTTP and HTTPS requests as records of the asynchronous request list, each carried out by one
// request thread; at most 8 run at once and the rest wait in the list.
#include "net/Async_Events.h"

#include <atomic>
#include <cstdint>

constexpr int32_t HTTP_BLOCK_SIZE = 0x20000;
constexpr int32_t HTTP_MAX_THREADS = 8;

struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT
{
    // A body of length -1 is zero-terminated text; it is copied to the start of the data block.
    HTTP_REQ_CONTEXT_WIN32(const char* url, const void* body, int32_t bodyLength, HttpResultFn result,
                           HttpCleanupFn cleanup, void* userData);
    ~HTTP_REQ_CONTEXT_WIN32() override;

    int32_t m_bodyLength = 0;
    char* m_pErrorText = nullptr; // 512 bytes once the first error is recorded
    // Set by the request thread as it returns; reaping reads it before joining.
    std::atomic<bool> m_threadEnded{false};
};

struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32
{
    HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers, const void* body,
                          int32_t bodyLength, HttpResultFn result, HttpCleanupFn cleanup, void* userData);
    ~HTTP_REQ_CONTEXT_FULL() override;

    char* m_pMethod = nullptr;
    char* m_pHeaders = nullptr; // lines ended by CR LF
};

typedef void (*HttpThreadFn)(HTTP_REQ_CONTEXT_WIN32* record);

// Each answers false when the request has to wait for a free thread.
bool HttpRequestGet(const char* url, HttpResultFn result, HttpCleanupFn cleanup, void* userData);
bool HttpRequestPostForm(const char* url, const char* body, HttpResultFn result, HttpCleanupFn cleanup,
                         void* userData);
bool HttpRequestGeneral(const char* url, const char* method, const char* headers, const void* body,
                        int32_t bodyLength, HttpResultFn result, HttpCleanupFn cleanup, void* userData);
// False when 8 threads run; a thread that cannot be made drops the record without an event.
bool StartHttpThread(HTTP_REQ_CONTEXT_WIN32* record, HttpThreadFn function);
// Main thread, once a frame: reaps ended threads and starts the oldest waiting request.
void PollHttpThreads();

void HttpGetThread(HTTP_REQ_CONTEXT_WIN32* record);
void HttpPostFormThread(HTTP_REQ_CONTEXT_WIN32* record);
void HttpGeneralThread(HTTP_REQ_CONTEXT_WIN32* record);

extern int32_t g_HttpThreadCount;

// The parts of a URL; texts are owned (malloc) or null.
struct HttpUrlParts
{
    char* host = nullptr;
    char* path = nullptr; // path, query and fragment
    char* userName = nullptr;
    char* password = nullptr;
    uint16_t port = 0;
    int32_t scheme = 3; // 3 HTTP, 4 HTTPS
};
constexpr int32_t HTTP_SCHEME_HTTP = 3;
constexpr int32_t HTTP_SCHEME_HTTPS = 4;

// Canonicalises, then splits. On failure the error is logged and the parts keep their values.
void CrackHttpUrl(const char* url, HttpUrlParts* parts);
void HttpUrlParts_Free(HttpUrlParts* parts);
