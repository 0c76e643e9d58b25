#pragma once
// A loopback HTTP server run by the test (tests/net/http_test_server.py) and a loaded game that
// records the events of the requests made to it.
#include "Async_Fixture.h"
#include "support/Test_Paths.h"

#include "net/Http_Client.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>


// tests/net/http_test_server.py on an ephemeral port; each Release lets one held request answer.
class LoopbackServer {
public:
    LoopbackServer()
    {
        int toServer[2], fromServer[2];
        if (pipe(toServer) != 0 || pipe(fromServer) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toServer[0], 0);
            dup2(fromServer[1], 1);
            close(toServer[1]);
            close(fromServer[0]);
            const std::string script = TestsSourceDir().string() + "/net/http_test_server.py";
            execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toServer[0]);
        close(fromServer[1]);
        m_input = toServer[1];
        std::string line;
        char c;
        while (read(fromServer[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(fromServer[0]);
        m_port = std::atoi(line.c_str());
    }
    ~LoopbackServer()
    {
        if (m_input >= 0)
            close(m_input);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    void Release(int count)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(write(m_input, "\n", 1), 1);
    }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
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
        outcome->data.assign(reinterpret_cast<const char*>(record->m_pData), size_t(record->m_dataReceived.load()));
        outcome->headers = CopyMap(record->m_headerMap);
        *asyncLoad = DsMap_CreateFromPairs(2, "id", double(record->m_id), nullptr, "status", 0.0, nullptr);
        return 62;
    }

    Outcome* NewOutcome()
    {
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

    // Runs the asynchronous stage as frames would until the condition holds (10 s at most).
    static bool Frames(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ProcessAsyncEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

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

