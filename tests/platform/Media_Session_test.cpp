// A media session over a web address whose server stops answering: the open, and the playing
// after it, give up instead of waiting for ever.
#include "platform/video/Media_Session.h"
#include "support/Media_Clips.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A web server on the loopback that reads each request, sends what its answer writes, then holds
// the connection without a word more until it is stopped.
class StallingServer
{
public:
    // answer writes to the connection; it returns early once the server stops.
    using Answer = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    explicit StallingServer(Answer answer) : m_answer(std::move(answer))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 8) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback server";
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~StallingServer() { Stop(); }

    // Closes every connection, which ends any read the client is still waiting in.
    void Stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_connections)
            close(fd);
        m_connections.clear();
        if (m_listener >= 0)
            close(m_listener);
        m_listener = -1;
    }

    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    bool Wait(int fd)
    {
        pollfd entry{fd, POLLIN, 0};
        while (!m_stopping)
            if (poll(&entry, 1, 20) > 0)
                return true;
        return false;
    }

    void Serve()
    {
        while (Wait(m_listener)) {
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            m_connections.push_back(fd);
            std::string request;
            char chunk[1024];
            while (request.find("\r\n\r\n") == std::string::npos && Wait(fd)) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                request.append(chunk, size_t(n));
            }
            if (!m_stopping)
                m_answer(fd, m_stopping);
        }
    }

    Answer m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
    std::vector<int> m_connections;
};

void Send(int fd, const std::string& text)
{
    (void)!write(fd, text.data(), text.size());
}

constexpr int64_t kStallLimit = 300000; // 0.3 s
// Long enough for a loaded machine running the sanitizer build; without a limit the wait is for
// ever, and stopping the server then ends it.
constexpr auto kGenerous = 30s;

class Events : public MediaSink
{
public:
    void OnMediaEvent(MediaEvent event, int32_t) override
    {
        std::lock_guard held(m_lock);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    void OnVideoFrame(const uint8_t*, int32_t) override {}
    void OnAudio(const int16_t*, int32_t, int32_t, int32_t) override {}
    void OnAudioFlush() override {}

    // Whether the presentation ended, or failed, within the time.
    bool Ended(std::chrono::seconds within)
    {
        std::unique_lock held(m_lock);
        return m_changed.wait_for(held, within, [this] {
            for (MediaEvent event : m_events)
                if (event == MediaEvent::EndOfPresentation || event == MediaEvent::Error)
                    return true;
            return false;
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<MediaEvent> m_events;
};

TEST(MediaOverTheWeb, AnOpenThatGetsNoAnswerOrNeverEndsGivesUp)
{
    const struct
    {
        const char* what;
        StallingServer::Answer answer;
    } servers[] = {
        {"a server that never answers", [](int, const std::atomic<bool>&) {}},
        // Each header line comes well within the limit, so only a limit on the whole open ends it.
        {"a server whose header never ends",
         [](int fd, const std::atomic<bool>& stopping) {
             Send(fd, "HTTP/1.1 200 OK\r\n");
             while (!stopping) {
                 Send(fd, "X-Wait: 1\r\n");
                 std::this_thread::sleep_for(50ms);
             }
         }},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.what);
        StallingServer web(server.answer);
        MediaOpenOptions options;
        options.stallLimit = kStallLimit;
        int32_t error = 0;
        const std::string url = web.Url("/clip.mp4");
        auto opening = std::async(std::launch::async, [&] { return MediaSession::Open(url.c_str(), options, &error); });
        const bool gaveUp = opening.wait_for(kGenerous) == std::future_status::ready;
        web.Stop();
        EXPECT_TRUE(gaveUp) << "the open still waited after " << kGenerous.count() << " s";
        EXPECT_EQ(opening.get(), nullptr);
        EXPECT_LT(error, 0);
    }
}

TEST(MediaOverTheWeb, AServerThatStopsSendingWhilePlayingEndsThePresentation)
{
    TempDir folder;
    const std::string clip = ReadWholeFile(MakeGreyClip(folder.Path(), 32, 16, 4.0, "ts"));
    ASSERT_GT(clip.size(), 2000u);
    // The whole clip is announced and its first part sent; the rest never comes.
    StallingServer web([&](int fd, const std::atomic<bool>&) {
        Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " + std::to_string(clip.size()) +
                     "\r\n\r\n" + clip.substr(0, clip.size() / 2));
    });
    MediaOpenOptions options;
    options.audio = false;
    options.stallLimit = kStallLimit;
    int32_t error = 0;
    std::unique_ptr<MediaSession> session = MediaSession::Open(web.Url("/clip.ts").c_str(), options, &error);
    ASSERT_NE(session, nullptr) << error;
    Events events;
    session->SetSink(&events);
    session->Start(std::nullopt);
    const bool ended = events.Ended(std::chrono::duration_cast<std::chrono::seconds>(kGenerous));
    web.Stop();
    EXPECT_TRUE(ended) << "the playing still waited for the rest after " << kGenerous.count() << " s";
    session->Shutdown();
}

} // namespace
