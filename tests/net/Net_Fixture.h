#pragma once
// Script sockets in a loaded game: the built-ins called directly, the frame's socket poll and
// asynchronous stage run until a condition holds, and loopback peers in Python
// (tests/net/net_peer.py) that report what they saw line by line.
#include "Async_Fixture.h"
#include "Free_Port.h"

#include "data/Buffer_Table.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "net/WebSocket_Frame.h"
#include "support/Python_Child.h"
#include "support/Recording_Console.h"

#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A loopback peer (tests/net/net_peer.py) that reports what it saw line by line.
class PeerProcess : public PythonChild {
public:
    explicit PeerProcess(std::vector<std::string> args) : PythonChild("net/net_peer.py", std::move(args)) {}

    // The number after a "WORD n" line.
    int Number(const std::function<void()>& between = [] {})
    {
        const std::string line = Line(between);
        const size_t space = line.find(' ');
        return space == std::string::npos ? -1 : std::atoi(line.c_str() + space + 1);
    }
};

class NetTest : public AsyncTest {
protected:
    void TearDown() override
    {
        Network_Shutdown();
        g_ConnectTimeout = 50000;
        g_network_async_connect = false;
        AsyncTest::TearDown();
    }

    // One frame's socket poll and asynchronous stage.
    static void Frame()
    {
        Network_Poll();
        ProcessAsyncEvents();
    }

    // Frames until the condition holds.
    static bool FramesUntil(const std::function<bool()>& condition) { return WaitUntil(condition, Frame); }

    // Frames for a while, for tests that show nothing arrives.
    static void FramesFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The networking events seen so far.
    static std::vector<std::map<std::string, std::string>> NetEvents()
    {
        std::vector<std::map<std::string, std::string>> events;
        for (const SeenAsync& seen : Seen())
            if (seen.subtype == 68)
                events.push_back(seen.values);
        return events;
    }

    static std::vector<std::map<std::string, std::string>> NetEventsOfType(int type)
    {
        std::vector<std::map<std::string, std::string>> events;
        for (auto& event : NetEvents())
            if (event["type"] == std::to_string(type))
                events.push_back(event);
        return events;
    }

    static double Call(const char* name, std::vector<RValue> args)
    {
        double value = -99;
        const std::string error = CallBuiltin(name, std::move(args), &value);
        EXPECT_EQ(error, "") << name;
        return value;
    }

    static int32_t BufferOf(const std::string& bytes)
    {
        const int32_t handle = Buffer_Create(int32_t(bytes.size()), 0, 1);
        if (!bytes.empty())
            std::memcpy(Buffer_Get(handle)->m_pData, bytes.data(), bytes.size());
        return handle;
    }

    // Keeps each data event's bytes in Payloads() while it runs.
    static std::vector<std::string>& Payloads()
    {
        static std::vector<std::string> payloads;
        return payloads;
    }

    void KeepPayloads()
    {
        Payloads().clear();
        OnEvent() = [] {
            const SeenAsync& seen = Seen().back();
            auto it = seen.values.find("buffer");
            if (seen.subtype != 68 || it == seen.values.end())
                return;
            IBuffer* buffer = Buffer_Get(std::atoi(it->second.c_str()));
            Payloads().push_back(buffer == nullptr
                                     ? "?"
                                     : std::string(reinterpret_cast<char*>(buffer->m_pData), size_t(buffer->m_Size)));
        };
    }
};
