// The WebSocket client: a connection thread owns the socket. It waits for the host's lookup
// (which runs on a thread of its own, so that closing the client never waits on a name server),
// connects, runs TLS for wss://, sends the upgrade request and checks the answer, then writes
// queued messages as masked frames and reads frames into whole messages, waiting for both (and
// for its wake-up) in one poll and never blocking on either, so that a server that stops reading
// holds up nothing but its own messages. The main thread only queues (within the bound every
// connection has), collects and asks; the thread's diagnostics lines wait in the client until the
// main thread writes them out.
#include "net/WebSocket_Client.h"

#include "core/Base64.h"
#include "core/Console.h"
#include "net/Host_Lookup.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "net/Outgoing_Queue.h"
#include "net/WebSocket_Frame.h"
#include "platform/socket/Platform_Tls.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSliceMs = 50;
constexpr size_t kReadChunk = 4096;
constexpr size_t kMaxHeaderBytes = 16384;
constexpr uint64_t kMaxMessage = 0x7FFFFFFF;

struct WsMessage
{
    std::vector<uint8_t> bytes;
    bool text;
};

// A message the game sent: its frame with the payload in place and the header still to write.
struct WsOutgoing
{
    std::vector<uint8_t> frame;
    size_t payload;
    bool text;
};

bool HeaderEquals(const std::string& line, const char* name, std::string* value)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon != std::strlen(name) || strncasecmp(line.c_str(), name, colon) != 0)
        return false;
    size_t start = colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    size_t end = line.size();
    while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    value->assign(line, start, end - start);
    return true;
}

class ThreadWebSocketClient final : public WebSocketClient
{
public:
    ThreadWebSocketClient(int32_t socketId, const WebSocketUrl& url)
        : m_socketId(socketId), m_url(url), m_timeoutMs(g_ConnectTimeout), m_lookup(url.host),
          m_wake(PlatformWake_Open())
    {
        m_thread = std::thread([this] { Run(); });
    }

    ~ThreadWebSocketClient() override
    {
        m_stop = true;
        m_lookup.Abandon();
        {
            // Whatever the thread waits in (the TLS handshake, the upgrade request) ends now,
            // whatever the server does.
            std::lock_guard<std::mutex> lock(m_socketLock);
            PlatformSocket_Shutdown(m_socket);
        }
        PlatformWake_Signal(m_wake);
        if (m_thread.joinable())
            m_thread.join();
        PlatformSocket_Close(m_wake);
        FlushLines();
    }

    int32_t GetState() override
    {
        FlushLines();
        std::lock_guard<std::mutex> lock(m_stateLock);
        return StateLocked();
    }

    int32_t Wait(int32_t milliseconds) override
    {
        FlushLines();
        int32_t state;
        {
            std::unique_lock<std::mutex> lock(m_stateLock);
            const auto ready = [this] { return m_bOpen || m_bFailed; };
            if (milliseconds < 0)
                m_stateChanged.wait(lock, ready);
            else
                m_stateChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
            state = StateLocked();
        }
        FlushLines();
        return state;
    }

    bool Send(const uint8_t* data, int32_t length, bool text) override
    {
        FlushLines();
        bool open;
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            open = m_bOpen;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_recvLock);
            if (m_bClosed) {
                g_pDebugConsole->Printf("Attempted to send packet on closed WebSocket\n");
                return false;
            }
        }
        if (!open)
            return false;
        const size_t count = size_t(length);
        {
            std::lock_guard<std::mutex> lock(m_sendLock);
            if (!OutgoingQueue::Admits(m_socketId, m_unsent, count))
                return false;
        }
        WsOutgoing message{std::vector<uint8_t>(WsFrame_HeaderSize(count, true) + count), count, text};
        if (count > 0)
            std::memcpy(message.frame.data() + message.frame.size() - count, data, count);
        {
            // Only the main thread adds, so the bytes still fit; the connection may have ended since.
            std::lock_guard<std::mutex> lock(m_sendLock);
            if (m_bSendsEnded)
                return false;
            m_unsent += count;
            m_sendQueue.push_back(std::move(message));
        }
        // The thread may be waiting for the server: the message goes out now, not after the wait.
        PlatformWake_Signal(m_wake);
        return true;
    }

    size_t Unsent() override
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        return m_unsent;
    }

    bool Receive(const uint8_t** data, int32_t* length, bool* text) override
    {
        FlushLines();
        std::lock_guard<std::recursive_mutex> lock(m_recvLock);
        if (m_received.empty())
            return false;
        m_handedOut = std::move(m_received.front());
        m_received.pop_front();
        *data = m_handedOut.bytes.data();
        *length = int32_t(m_handedOut.bytes.size());
        *text = m_handedOut.text;
        return true;
    }

    bool IsClosed() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_recvLock);
        return m_bClosed && m_received.empty();
    }

    uint64_t SocketWaits() override { return m_socketWaits.load(std::memory_order_relaxed); }

private:
    int32_t StateLocked() const
    {
        return m_bOpen ? eWsClientState_Open : m_bFailed ? eWsClientState_Failed : eWsClientState_Connecting;
    }

    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard<std::mutex> lock(m_linesLock);
        m_lines.emplace_back(text);
    }

    void FlushLines()
    {
        std::deque<std::string> lines;
        size_t dropped;
        const char* why;
        {
            std::lock_guard<std::mutex> lock(m_linesLock);
            lines.swap(m_lines);
            dropped = m_dropped;
            why = m_droppedWhy;
            m_dropped = 0;
        }
        for (const std::string& line : lines)
            g_pDebugConsole->Printf("%s", line.c_str());
        OutgoingQueue::SayDropped(m_socketId, why, dropped);
    }

    void SetState(bool open)
    {
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            m_bConnecting = false;
            (open ? m_bOpen : m_bFailed) = true;
        }
        m_stateChanged.notify_all();
    }

    void MarkClosed()
    {
        std::lock_guard<std::recursive_mutex> lock(m_recvLock);
        if (!m_bClosed)
            Line("Socket(%d) - Lost connection to %s\n", m_socketId, m_url.host.c_str());
        m_bClosed = true;
    }

    // Whether the socket can be read (or has failed) within one slice; a queued message or the
    // end of the client ends the wait early.
    bool WaitReadable()
    {
        const int ready = PlatformSocket_WaitOrWake(m_socket, kSocketReadable, m_wake, kSliceMs);
        return ready < 0 || (ready & (kSocketReadable | kSocketFailed)) != 0;
    }

    // Bytes the socket has now: > 0 bytes, 0 none yet, -1 the stream ended or failed.
    int ReadNow(uint8_t* bytes, size_t count)
    {
        if (m_tls != nullptr) {
            bool timedOut = false;
            const int read = PlatformTls_Read(m_tls, bytes, count, &timedOut);
            return read > 0 ? read : timedOut ? 0 : -1;
        }
        const int read = PlatformSocket_Receive(m_socket, bytes, count);
        return read > 0 ? read : read < 0 && PlatformSocket_LastError() == kSocketErrWouldBlock ? 0 : -1;
    }

    // Bytes read within one slice while the upgrade's answer is awaited: as ReadNow.
    int ReadSome(uint8_t* bytes, size_t count)
    {
        if ((m_tls == nullptr || !PlatformTls_HasPending(m_tls)) && !WaitReadable())
            return 0;
        return ReadNow(bytes, count);
    }

    bool WriteAll(const uint8_t* bytes, size_t count)
    {
        if (m_tls != nullptr)
            return PlatformTls_Write(m_tls, bytes, count);
        while (count > 0) {
            const int sent = PlatformSocket_Send(m_socket, bytes, count);
            if (sent <= 0)
                return false;
            bytes += sent;
            count -= size_t(sent);
        }
        return true;
    }

    // A close frame with the status, for a server that broke the protocol.
    void QueueProtocolError()
    {
        constexpr uint16_t kProtocolError = 1002;
        const uint8_t status[2] = {uint8_t(kProtocolError >> 8), uint8_t(kProtocolError & 0xFF)};
        QueueControl(eWsOpcode_Close, status, sizeof status);
    }

    // A control frame goes on the wire behind the frame under way there.
    void QueueControl(uint8_t opcode, const uint8_t* data, size_t length)
    {
        std::vector<uint8_t> frame(WsFrame_HeaderSize(length, true) + length);
        if (length > 0)
            std::memcpy(frame.data() + frame.size() - length, data, length);
        WriteHeader(frame, opcode, length);
        m_wire.Append(std::move(frame));
    }

    // Writes the masked header in front of the payload that lies at the frame's end, and masks it.
    void WriteHeader(std::vector<uint8_t>& frame, uint8_t opcode, size_t length)
    {
        uint8_t mask[4];
        for (uint8_t& b : mask)
            b = uint8_t(m_random());
        size_t size = frame.size();
        WsFrame_WriteFrame(frame.data(), &size, opcode, true, frame.data() + frame.size() - length, length, mask);
    }

    // The next frame for the wire when it holds none: the pong that is due, else the game's next
    // message; false when there is nothing to send.
    bool NextFrame()
    {
        if (m_bPongDue) {
            m_bPongDue = false;
            QueueControl(eWsOpcode_Pong, m_pong.data(), m_pong.size());
            return true;
        }
        WsOutgoing message;
        {
            std::lock_guard<std::mutex> lock(m_sendLock);
            if (m_sendQueue.empty())
                return false;
            message = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
        }
        WriteHeader(message.frame, message.text ? eWsOpcode_Text : eWsOpcode_Binary, message.payload);
        m_wire.Append(std::move(message.frame));
        m_wirePayload = message.payload;
        return true;
    }

    // Sends what the wire holds as far as the socket takes it now; a message counts as sent once
    // its whole frame went.
    OutgoingQueue::Drain Flush()
    {
        const OutgoingQueue::Drain drain = m_wire.DrainTo([this](const uint8_t* bytes, size_t count) {
            if (m_tls != nullptr)
                return PlatformTls_WriteNow(m_tls, bytes, count, &m_bWriteWaitsForRead);
            const int sent = PlatformSocket_SendNow(m_socket, bytes, count);
            return sent >= 0 ? sent : PlatformSocket_LastError() == kSocketErrWouldBlock ? 0 : -1;
        });
        if (drain == OutgoingQueue::Drain::Done && m_wirePayload > 0) {
            std::lock_guard<std::mutex> lock(m_sendLock);
            m_unsent -= m_wirePayload;
            m_wirePayload = 0;
        }
        return drain;
    }

    // Sends frames, one at a time, as far as the socket takes them now; false when the
    // connection failed.
    bool WriteQueued()
    {
        for (;;) {
            if (m_wire.Empty() && !NextFrame())
                return true;
            const OutgoingQueue::Drain drain = Flush();
            if (drain == OutgoingQueue::Drain::Failed) {
                Line("WebSocketSend: %u\n", 0u);
                return false;
            }
            if (drain == OutgoingQueue::Drain::Waiting)
                return true;
        }
    }

    // At the end of the connection: what the socket takes at once still goes (the close frame
    // behind the frame under way); the rest is dropped, and the main thread says so.
    void DropUnsent()
    {
        if (!m_wire.Empty())
            Flush();
        m_wire.Clear();
        size_t dropped;
        {
            std::lock_guard<std::mutex> lock(m_sendLock);
            dropped = m_unsent;
            m_unsent = 0;
            m_sendQueue.clear();
            m_bSendsEnded = true;
        }
        std::lock_guard<std::mutex> lock(m_linesLock);
        m_dropped = dropped;
        m_droppedWhy = m_stop ? "closed" : "lost";
    }

    bool OpenConnection()
    {
        char address[16];
        if (!m_lookup.Wait(address)) {
            if (!m_stop)
                Line("Socket(%d): WebSocket connection failed\n", m_socketId);
            return false;
        }
        {
            // Published under the lock: the destructor shuts down what it finds.
            std::lock_guard<std::mutex> lock(m_socketLock);
            if (m_stop)
                return false;
            m_socket = PlatformSocket_Open(true);
        }
        if (m_socket == kNoPlatformSocket || PlatformSocket_SetNonBlocking(m_socket, true) != 0) {
            Line("Socket(%d): WebSocket connection failed\n", m_socketId);
            return false;
        }
        PlatformSocket_SetNoDelay(m_socket);
        if (PlatformSocket_Connect(m_socket, address, m_url.port) != 0) {
            if (PlatformSocket_LastError() != kSocketErrWouldBlock) {
                Line("Socket(%d): WebSocket connection failed\n", m_socketId);
                return false;
            }
            int ready = 0;
            while (!m_stop && (ready = PlatformSocket_Wait(m_socket, kSocketWritable, kSliceMs)) == 0) {
            }
            if (m_stop || ready < 0 || (ready & kSocketFailed) || PlatformSocket_PendingError(m_socket) != 0) {
                Line("Socket(%d): WebSocket connection failed\n", m_socketId);
                return false;
            }
        }
        PlatformSocket_SetNonBlocking(m_socket, false);
        PlatformSocket_SetSendTimeout(m_socket, 10000);
        if (m_url.secure) {
            PlatformSocket_SetReceiveTimeout(m_socket, 10000);
            std::string error;
            m_tls = PlatformTls_Connect(m_socket, m_url.host.c_str(), &error);
            if (m_tls == nullptr) {
                Line("Socket(%d): Error opening WebSocket connection (%s)\n", m_socketId, error.c_str());
                Line("Socket(%d): WebSocket connection failed\n", m_socketId);
                return false;
            }
        }
        PlatformSocket_SetReceiveTimeout(m_socket, kSliceMs);
        return true;
    }

    // Sends the upgrade request and reads the answer's head; the bytes after it go to `rest`.
    bool Upgrade(std::vector<uint8_t>* rest)
    {
        uint8_t nonce[16];
        for (uint8_t& b : nonce)
            b = uint8_t(m_random());
        const std::string key = Base64_EncodeText(nonce, sizeof nonce);
        const std::string request = "GET " + m_url.path + " HTTP/1.1\r\nHost: " + m_url.host + ":" +
                                    std::to_string(m_url.port) +
                                    "\r\nUser-Agent: Tesser Ant\r\nUpgrade: websocket\r\nConnection: "
                                    "Upgrade\r\nSec-WebSocket-Key: " +
                                    key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (!WriteAll(reinterpret_cast<const uint8_t*>(request.data()), request.size())) {
            Line("Socket(%d): Bad response (error code %u)\n", m_socketId, 0u);
            return false;
        }
        std::string head;
        uint8_t chunk[kReadChunk];
        size_t end;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            const int read = ReadSome(chunk, sizeof chunk);
            if (read < 0 || m_stop || head.size() > kMaxHeaderBytes || std::chrono::steady_clock::now() > deadline) {
                Line("Socket(%d): Bad response (error code %u)\n", m_socketId, 0u);
                return false;
            }
            head.append(reinterpret_cast<const char*>(chunk), size_t(read));
        }
        rest->assign(head.begin() + std::ptrdiff_t(end + 4), head.end());
        head.resize(end);
        const size_t firstLine = head.find("\r\n");
        const std::string status = head.substr(0, firstLine);
        const size_t space = status.find(' ');
        const int code = space == std::string::npos ? 0 : std::atoi(status.c_str() + space + 1);
        std::string accept;
        size_t at = firstLine == std::string::npos ? head.size() : firstLine + 2;
        while (at < head.size()) {
            size_t lineEnd = head.find("\r\n", at);
            if (lineEnd == std::string::npos)
                lineEnd = head.size();
            std::string value;
            if (HeaderEquals(head.substr(at, lineEnd - at), "Sec-WebSocket-Accept", &value))
                accept = value;
            at = lineEnd + 2;
        }
        if (code != 101 || accept != WsUpgrade_AcceptValue(key)) {
            Line("Socket(%d): WebSocket upgrade failed (error code %u)\n", m_socketId, unsigned(code));
            return false;
        }
        return true;
    }

    void Deliver(std::vector<uint8_t>&& bytes, bool text)
    {
        std::lock_guard<std::recursive_mutex> lock(m_recvLock);
        m_received.push_back({std::move(bytes), text});
    }

    // Reads every whole frame of the bytes; false when the connection ends.
    bool ReadFrames(std::vector<uint8_t>& bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            WsFrameHeader header;
            const WsParse parse = WsFrame_ParseHeader(bytes.data() + at, bytes.size() - at, &header);
            if (parse == WsParse::Incomplete)
                break;
            if (parse == WsParse::TooLarge) {
                Line("Socket(%d): WebSocket frame of %llu bytes is too large, closing.\n", m_socketId,
                     static_cast<unsigned long long>(header.payloadLength));
                return false;
            }
            uint8_t* payload = bytes.data() + at + header.headerSize;
            const size_t length = size_t(header.payloadLength);
            at += header.headerSize + length;
            // Only a client masks its frames.
            if (header.masked) {
                Line("Socket(%d): masked WebSocket frame from the server, closing.\n", m_socketId);
                QueueProtocolError();
                return false;
            }
            switch (header.opcode) {
            case eWsOpcode_Text:
            case eWsOpcode_Binary:
                m_assembly.assign(payload, payload + length);
                m_assemblyText = header.opcode == eWsOpcode_Text;
                if (header.final)
                    Deliver(std::move(m_assembly), m_assemblyText);
                break;
            case eWsOpcode_Continuation:
                if (m_assembly.size() + length > kMaxMessage) {
                    Line("Socket(%d): WebSocket message is too large, closing.\n", m_socketId);
                    return false;
                }
                m_assembly.insert(m_assembly.end(), payload, payload + length);
                if (header.final)
                    Deliver(std::move(m_assembly), m_assemblyText);
                break;
            case eWsOpcode_Ping: // only the latest ping is answered when pongs wait
                m_pong.assign(payload, payload + length);
                m_bPongDue = true;
                break;
            case eWsOpcode_Pong:
                break;
            case eWsOpcode_Close: // answered with its own status
                QueueControl(eWsOpcode_Close, payload, std::min<size_t>(length, 2));
                return false;
            default:
                Line("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x), closing.\n", m_socketId,
                     header.opcode, header.byte0);
                QueueProtocolError();
                return false;
            }
            if (header.final && header.opcode != eWsOpcode_Ping && header.opcode != eWsOpcode_Pong)
                m_assembly.clear();
        }
        bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(at, bytes.size())));
        return true;
    }

    void Run()
    {
        std::vector<uint8_t> pending;
        if (!OpenConnection() || !Upgrade(&pending)) {
            Shut();
            SetState(false);
            return;
        }
        Line("Socket(%d): WebSocket connection established\n", m_socketId);
        SetState(true);
        PlatformSocket_SetNonBlocking(m_socket, true);
        bool going = ReadFrames(pending);
        uint8_t chunk[kReadChunk];
        while (going && !m_stop && WriteQueued()) {
            // The server's bytes, room on the wire when a frame waits for it, or the game's wake-up.
            // A TLS write that must read first (a renegotiation under way) waits for the server's
            // bytes alone: room on the wire is there at once, and the wait would end at once again.
            const bool wantsRoom = !m_wire.Empty() && !m_bWriteWaitsForRead;
            const int wanted = kSocketReadable | (wantsRoom ? kSocketWritable : 0);
            const bool buffered = m_tls != nullptr && PlatformTls_HasPending(m_tls);
            if (!buffered)
                m_socketWaits.fetch_add(1, std::memory_order_relaxed);
            const int ready =
                buffered ? kSocketReadable : PlatformSocket_WaitOrWake(m_socket, wanted, m_wake, kSliceMs);
            if (ready < 0)
                break;
            if ((ready & (kSocketReadable | kSocketFailed)) == 0)
                continue;
            const int read = ReadNow(chunk, sizeof chunk);
            if (read < 0)
                break;
            pending.insert(pending.end(), chunk, chunk + read);
            going = ReadFrames(pending);
        }
        if (!m_stop)
            MarkClosed();
        DropUnsent();
        Shut();
    }

    void Shut()
    {
        PlatformTls_Close(m_tls);
        m_tls = nullptr;
        std::lock_guard<std::mutex> lock(m_socketLock);
        PlatformSocket_Close(m_socket);
        m_socket = kNoPlatformSocket;
    }

    const int32_t m_socketId;
    const WebSocketUrl m_url;
    // The connect time-out when the client was made: the thread never reads the global.
    const int32_t m_timeoutMs;
    // Started with the client; the destructor abandons it rather than wait for a silent name server.
    HostLookup m_lookup;
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    bool m_bConnecting = true, m_bOpen = false, m_bFailed = false;
    std::recursive_mutex m_recvLock;
    std::deque<WsMessage> m_received;
    WsMessage m_handedOut;
    bool m_bClosed = false;
    std::mutex m_sendLock;
    std::deque<WsOutgoing> m_sendQueue;
    // Payload bytes the game sent that have not all gone: the queue's and the frame on the wire.
    size_t m_unsent = 0;
    bool m_bSendsEnded = false; // the thread took its last message
    std::mutex m_linesLock;
    std::deque<std::string> m_lines;
    size_t m_dropped = 0; // bytes dropped unsent at the end, not yet said, and why
    const char* m_droppedWhy = "";
    // Written by the connection thread only, under the lock; the destructor shuts it down.
    std::mutex m_socketLock;
    PlatformSocket m_socket = kNoPlatformSocket;
    // Connection thread only.
    PlatformTls* m_tls = nullptr;
    OutgoingQueue m_wire; // one frame of the game's at a time, with control frames
    size_t m_wirePayload = 0; // the payload of the game's frame on the wire
    bool m_bWriteWaitsForRead = false; // the TLS session took none of the wire's bytes until it reads
    std::vector<uint8_t> m_pong;
    bool m_bPongDue = false;
    std::vector<uint8_t> m_assembly;
    bool m_assemblyText = false;
    std::mt19937 m_random{std::random_device{}()};
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_socketWaits{0};
    // Signalled by Send and the destructor: ends the thread's wait for the server at once.
    const PlatformSocket m_wake;
    std::thread m_thread;
};

} // namespace

WebSocketClient* WebSocketClient_Create(int32_t socketId, const WebSocketUrl& url)
{
    return new ThreadWebSocketClient(socketId, url);
}
