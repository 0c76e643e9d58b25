/*
 * Starts a Python server for each test, sends requests to it and copies a finished record into an
 * Outcome the fixture owns. Get and General pass that Outcome along as the callback's user
 * pointer, and Capture fills it in. Frames runs ProcessAsyncEvents until a condition, such as
 * done, holds. An answer the server holds back needs a Release before such a wait.
 */
#pragma once
// A loopback HTTP server run by the test (tests/net/http_test_server.py) and a loaded game that
// records the events of the requests made to it.
#include "Async_Fixture.h"
#include "support/Python_Child.h"

#include "net/Http_Client.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>


// tests/net/http_test_server.py on an ephemeral port; each Release lets one held request answer.
class LoopbackServer {
public:
    // Reads m_server although it sets m_port, so m_server must stay declared first. A line that is
    // not a number gives port 0, which SetUp rejects.
    LoopbackServer() : m_port(std::atoi(m_server.Line().c_str())) {}
    ~LoopbackServer()
    {
        m_server.CloseInput();
        m_server.Wait();
    }
    void Release(int count)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(m_server.Write("\n"));
    }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    PythonChild m_server{"net/http_test_server.py", {}};
    int m_port = 0;
};

// What the result callback saw of a finished record.
struct Outcome
{
    bool done = false;
    int32_t id = -1, status = 0, contentLength = 0;
    std::string data;
    std::map<std::string, std::string> headers;
};

class HttpTest : public AsyncTest {
protected:
    void SetUp() override
    {
        AsyncTest::SetUp();
        ASSERT_GT(m_server.Port(), 0);
    }

    void TearDown() override
    {
        // Lets held requests answer so that their threads can end before the base class tears the
        // game down; m_outcomes, which the callbacks write to, is still alive here.
        m_server.Release(100);
        Frames([] { return g_HttpThreadCount == 0; });
        AsyncTest::TearDown();
    }

    static int32_t Capture(HTTP_REQ_CONTEXT* record, void* user, int32_t* asyncLoad)
    {
        auto* outcome = static_cast<Outcome*>(user);
        outcome->done = true;
        outcome->id = record->m_id;
        outcome->status = record->m_httpStatus;
        outcome->contentLength = record->m_contentLength;
        // Copied by length, so zero bytes in the body are kept.
        outcome->data.assign(reinterpret_cast<const char*>(record->m_pData), size_t(record->m_dataReceived.load()));
        outcome->headers = CopyMap(record->m_headerMap);
        *asyncLoad = DsMap_CreateFromPairs(2, "id", double(record->m_id), nullptr, "status", 0.0, nullptr);
        return 62;
    }

    Outcome* NewOutcome()
    {
        // Each Outcome has its own allocation, so the pointer given to a pending request stays
        // valid when the vector grows.
        m_outcomes.push_back(std::make_unique<Outcome>());
        return m_outcomes.back().get();
    }

    Outcome* Get(const std::string& url)
    {
        Outcome* outcome = NewOutcome();
        HttpRequestGet(url.c_str(), Capture, nullptr, outcome);
        return outcome;
    }

    Outcome* General(const std::string& url, const char* method, const char* headers, const std::string& body)
    {
        Outcome* outcome = NewOutcome();
        HttpRequestGeneral(url.c_str(), method, headers, body.empty() ? nullptr : body.data(), int32_t(body.size()),
                           Capture, nullptr, outcome);
        return outcome;
    }

    // Runs the asynchronous stage as frames would until the condition holds.
    static bool Frames(const std::function<bool()>& condition) { return WaitUntil(condition, ProcessAsyncEvents); }

    static HTTP_REQ_CONTEXT* Find(int32_t id)
    {
        for (HTTP_REQ_CONTEXT* record = g_HttpRequests; record != nullptr; record = record->m_pNext)
            if (record->m_id == id)
                return record;
        return nullptr;
    }

    LoopbackServer m_server;
    std::vector<std::unique_ptr<Outcome>> m_outcomes;
};

