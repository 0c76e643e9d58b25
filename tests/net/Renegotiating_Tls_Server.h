#pragma once
// A one-connection WebSocket server over TLS 1.2 in the test's own process. Right after the
// upgrade it asks its client to renegotiate, then leaves the client's hello unread until the test
// lets it go on: until then the client's session must read before it can write anything. (No
// peer script can do this: the script language's TLS module cannot renegotiate.)
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class RenegotiatingTlsServer
{
public:
    RenegotiatingTlsServer(std::string certificate, std::string key);
    ~RenegotiatingTlsServer();
    RenegotiatingTlsServer(const RenegotiatingTlsServer&) = delete;
    RenegotiatingTlsServer& operator=(const RenegotiatingTlsServer&) = delete;

    int Port() const { return m_port; }
    // Whether the client answered the request: its hello waits on the socket, unread.
    bool HelloWaiting() const { return m_helloWaiting; }
    // Lets the renegotiation go on; the client's first message is read after it.
    void GoOn();
    // The client's first message once it is read, or what went wrong.
    std::string Outcome();

private:
    void Serve();
    void Finish(std::string outcome);

    const std::string m_certificate, m_key;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_connection{-1};
    std::atomic<bool> m_helloWaiting{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_goOn = false, m_stop = false;
    std::string m_outcome;
    std::thread m_thread;
};
