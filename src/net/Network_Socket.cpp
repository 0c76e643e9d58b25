// One script socket: opening, connecting with its time-outs, the frame's progress of a
// connection, reading and sending.
#include "net/Network_Socket.h"

#include "core/Console.h"
#include "data/Buffer_Class.h"
#include "net/Host_Lookup.h"
#include "net/Network_Events.h"
#include "net/Network_Protocol.h"
#include "net/Network_Server.h"
#include "net/Reliable_Udp.h"
#include "net/WebSocket_Client.h"
#include "net/WebSocket_Frame.h"
#include "net/WebSocket_Url.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// Atomic, so sockets made on different threads cannot draw the same serial. Counting starts at 1,
// which leaves 0 unused.
std::atomic<uint64_t> s_nextSerial{1};

// Every server in the table, served while a synchronous connect waits for a peer that may be
// one of them.
void ProcessAllServers()
{
    // Only slots holding a server are served here. The plain sockets in the table get no tick or
    // read while a synchronous connect blocks.
    for (zqSocketSlot& slot : g_SocketTable)
        if (slot.inUse && slot.server != nullptr)
            slot.server->Process();
}

} // namespace

zqSocket::zqSocket(int32_t type) : m_type(type), m_serial(s_nextSerial++) {}

zqSocket::~zqSocket()
{
    DeleteWsClient();
    delete m_pDebugBuffer;
    delete m_pUrl;
    // Close gives bytes still queued one last send, so deleting a socket can still write to the
    // wire.
    Close();
    PlatformSocket_Close(m_broadcastSocket);
}

// The pointer is nulled because ReadStream and ReadWsClient test it to tell whether a client
// exists, and a later DeleteWsClient must not delete twice.
void zqSocket::DeleteWsClient()
{
    delete m_pWsClient;
    m_pWsClient = nullptr;
}

bool zqSocket::Open()
{
    m_socket = PlatformSocket_Open(m_type != eSocketType_udp);
    return m_socket != kNoPlatformSocket;
}

void zqSocket::Close()
{
    // What the socket takes at once still goes; the close never waits for the rest.
    if (m_socket != kNoPlatformSocket && !m_outgoing.Empty() &&
        m_outgoing.SendNow(m_socket) != OutgoingQueue::Drain::Done)
        DropOutgoing("closed");
    PlatformSocket_Close(m_socket);
    // Forgetting the handle keeps a second Close, such as the destructor's after a failed connect,
    // from closing a number the OS may since have given to another socket.
    m_socket = kNoPlatformSocket;
}

void zqSocket::DropOutgoing(const char* why)
{
    OutgoingQueue::SayDropped(m_slot, why, m_outgoing.Clear());
}

bool zqSocket::TimedOut() const
{
    // The clock runs in microseconds and the limit is in milliseconds: 5000 becomes 5,000,000. The
    // widening comes before the multiplication, since a 32-bit product would overflow for limits
    // above 2,147,483 ms.
    return g_pNetworkClock() - m_connectStart > int64_t(g_ConnectTimeout) * 1000;
}

void zqSocket::SayTimedOut(const char* connection) const
{
    g_pDebugConsole->Printf("Socket(%d): %s connection timed out (start=%lld, now=%lld)\n", m_slot, connection,
                            static_cast<long long>(m_connectStart), static_cast<long long>(g_pNetworkClock()));
}

// WebSocket types parse their URL and go through a WebSocketClient; the others go through
// ConnectWrap. With asynchronous connects this returns 0 as soon as the attempt is under way, and
// Tick reports the outcome as an event. Otherwise it blocks until the connection and any handshake
// are done, and the return value alone carries the outcome.
int zqSocket::Connect(const char* address, int port, bool handshake)
{
    if (IsWebSocket()) {
        WebSocketUrl url;
        try {
            url = WebSocketUrl::Parse(address, m_type == eSocketType_wss);
        } catch (const std::runtime_error&) {
            g_pDebugConsole->Printf("Unable to parse WebSocket URL '%s'\n", address);
            return -1;
        }
        // The socket's type wins over the URL's scheme. Port 80 moves to 443 with it, while
        // another port such as 8080 is kept.
        if (m_type == eSocketType_wss && !url.secure) {
            g_pDebugConsole->Printf("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n",
                                    address);
            url.secure = 1;
            if (url.port == 80)
                url.port = 443;
        }
        // A nonzero port argument overrides the URL's port, including one just moved to 443.
        if (port != 0)
            url.port = port;
        delete m_pUrl;
        m_pUrl = new WebSocketUrl(url);
        // The copy is cut to 63 characters and serves for reports; the client is created from
        // m_pUrl, which holds the whole host.
        std::snprintf(m_address, sizeof m_address, "%s", url.host.c_str());
        m_port = url.port;
    }
    // Kept for the asynchronous path, where StartHandshakeOrReport reads it in a later frame.
    m_bHandshakeOnConnect = handshake;
    m_bEngineProtocol = handshake;
    // TimedOut measures from here, so this must be set before the first wait.
    m_connectStart = g_pNetworkClock();
    if (IsWebSocket()) {
        // A client left from an earlier Connect has to go before its pointer is overwritten.
        DeleteWsClient();
        m_pWsClient = WebSocketClient_Create(m_slot, *m_pUrl);
        m_bWsConnecting = true;
    } else {
        const int result = ConnectWrap(address, port);
        if (result != 0) {
            g_pDebugConsole->Printf("Socket ConnectWrap failed error:%d\n", result > 0 ? -1 : result);
            return result;
        }
    }
    if (g_network_async_connect) {
        g_pDebugConsole->Printf("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                                handshake ? 1 : 0, m_slot);
        return 0;
    }
    if (IsWebSocket()) {
        g_pDebugConsole->Printf("Socket(%d): Waiting for synchronous connection to %s to complete...\n", m_slot,
                                m_pUrl->host.c_str());
        int32_t state = eWsClientState_Connecting;
        // The wait is cut into short turns so that the table's servers run in between; a peer
        // served by this same thread could not answer otherwise.
        while (state == eWsClientState_Connecting && !TimedOut()) {
            state = m_pWsClient->Wait(50);
            ProcessAllServers();
        }
        m_bWsConnecting = false;
        // A time-out leaves the state at Connecting, so it fails here just as a refused opening
        // does.
        if (state != eWsClientState_Open) {
            DeleteWsClient();
            return -1;
        }
    }
    if (handshake) {
        m_handshakeStep = 0;
        // The loop ends only on 2 (done) or 0 (failed); other results mean the handshake needs
        // more turns. The servers run between turns because one of them may be the other end.
        for (;;) {
            const int step = ProcessTQSHandshake(this);
            if (step == 2)
                break;
            if (step == 0) {
                DeleteWsClient();
                Close();
                return -1;
            }
            ProcessAllServers();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    g_pDebugConsole->Printf("Socket(%d): Synchronous connection completed\n", int32_t(m_socket));
    return 0;
}

int zqSocket::ConnectWrap(const char* address, int port)
{
    // A lookup left from an earlier connect is discarded, or Tick would act on its answer for the
    // wrong host.
    m_pLookup.reset();
    char resolved[16];
    if (g_network_async_connect) {
        // Restarted here as well, so that a ConnectWrap called without Connect has a valid start
        // time.
        m_connectStart = g_pNetworkClock();
        if (!Network_ResolveAtOnce(address, resolved)) {
            // A name server may take seconds to answer, or never answer: the game's frames go
            // on meanwhile, and the wait counts against the connect's time-out.
            m_pLookup = std::make_unique<HostLookup>(address);
            std::snprintf(m_address, sizeof m_address, "%s", address);
            m_port = port;
            // There may be no OS socket yet. Tick checks m_pLookup before this flag, so the
            // missing socket is not taken for a failed connect.
            m_bConnecting = true;
            return 0;
        }
    } else if (!Network_Resolve(address, resolved)) {
        // ConnectTo normally records the result, but a failed lookup never gets that far.
        g_LastConnectResult = -1;
        return -1;
    }
    return ConnectTo(resolved, port, !g_network_async_connect);
}

// The connect to a resolved address: 0 when connected or, when not waiting, under way.
int zqSocket::ConnectTo(const char* resolved, int port, bool wait)
{
    std::snprintf(m_address, sizeof m_address, "%s", resolved);
    m_port = port;
    // An OS socket that is already open is used as it is.
    if (m_socket == kNoPlatformSocket && !Open())
        return -1;
    PlatformSocket_SetNoDelay(m_socket);
    if (PlatformSocket_SetLinger(m_socket, true, 0) != 0)
        g_pDebugConsole->Printf("Error (0x%08x): Could not set socket option\n", PlatformSocket_LastError());
    // Non-blocking, so the connect call returns at once and the time limit is kept by the wait
    // below or by Tick.
    if (PlatformSocket_SetNonBlocking(m_socket, true) != 0)
        g_pDebugConsole->Printf("ioctlsocket failed with error: %ld\n", long(PlatformSocket_LastError()));
    const int result = PlatformSocket_Connect(m_socket, resolved, port);
    g_LastConnectResult = result;
    // For a non-blocking connect, "would block" is the normal sign that it is under way; other
    // errors end the attempt.
    if (result != 0 && PlatformSocket_LastError() != kSocketErrWouldBlock) {
        g_pDebugConsole->Printf("Error (0x%8x): Could not set socket option\n", PlatformSocket_LastError());
        Close();
        return result;
    }
    if (!wait) {
        m_bConnecting = true;
        return 0;
    }
    // Being ready does not prove success: a refused connect also wakes the wait. The socket's
    // pending error decides.
    const int ready = PlatformSocket_Wait(m_socket, kSocketReadable | kSocketWritable, g_ConnectTimeout);
    if (ready > 0 && !(ready & kSocketFailed) && PlatformSocket_PendingError(m_socket) == 0) {
        // Only the waiting connect switches back to blocking; a connect finished by Tick leaves
        // the socket non-blocking.
        PlatformSocket_SetNonBlocking(m_socket, false);
        return 0;
    }
    g_pDebugConsole->Printf(ready > 0 ? "Socket error connecting\n" : "Socket timeout connecting\n");
    Close();
    return -1;
}

// Outcomes reached in Tick are reported here. Callers clear the flag of the finished stage first,
// so Opening() is already false when the event is made.
void zqSocket::FinishConnect(bool succeeded)
{
    NetworkEvent_ConnectResult(m_slot, succeeded, m_address, m_port);
}

// With a handshake wanted, success is not reported yet: Tick runs the handshake in later frames
// and reports its outcome instead.
void zqSocket::StartHandshakeOrReport()
{
    if (m_bHandshakeOnConnect) {
        m_handshakeStep = 0;
        m_bHandshaking = true;
    } else {
        FinishConnect(true);
    }
}

void zqSocket::TickLookup()
{
    char resolved[16];
    const HostLookup::Answer answer = m_pLookup->Poll(resolved);
    if (answer == HostLookup::Answer::Pending) {
        if (TimedOut()) {
            SayTimedOut("Socket");
            m_pLookup.reset();
            m_bConnecting = false;
            FinishConnect(false);
        }
        return;
    }
    m_pLookup.reset();
    // Cleared before ConnectTo, which sets it again when the connect gets under way; clearing it
    // afterwards would strand that connect.
    m_bConnecting = false;
    if (answer == HostLookup::Answer::Found) {
        // The start time is not renewed, so lookup and connect share one limit: with 5000 ms
        // allowed and 3000 spent on the name, 2000 remain.
        if (ConnectTo(resolved, m_port, false) == 0)
            return;
    } else {
        g_LastConnectResult = -1;
    }
    FinishConnect(false);
}

// Works on at most one stage per call, in the order lookup, TCP connect, WebSocket opening, engine
// handshake. A stage that ends either sets the flag of the next one or reports the result, and the
// next stage starts in a later call.
void zqSocket::Tick()
{
    if (m_pLookup != nullptr) {
        TickLookup();
        return;
    }
    if (m_bConnecting) {
        // A zero wait, so the frame is not held up. A missing OS socket counts as failed, which
        // ends the attempt instead of polling until the time-out.
        const int ready =
            m_socket == kNoPlatformSocket ? kSocketFailed : PlatformSocket_Wait(m_socket, kSocketWritable, 0);
        if (ready == 0) {
            if (TimedOut()) {
                SayTimedOut("Socket");
                m_bConnecting = false;
                Close();
                FinishConnect(false);
            }
            return;
        }
        m_bConnecting = false;
        if (ready < 0 || (ready & kSocketFailed) || PlatformSocket_PendingError(m_socket) != 0) {
            Close();
            FinishConnect(false);
            return;
        }
        if (IsWebSocket()) {
            m_pWsClient = WebSocketClient_Create(m_slot, *m_pUrl);
            m_bWsConnecting = true;
        } else {
            StartHandshakeOrReport();
        }
        return;
    }
    if (m_bWsConnecting) {
        const int32_t state = m_pWsClient->GetState();
        if (state == eWsClientState_Connecting) {
            if (TimedOut()) {
                SayTimedOut("WebSocket");
                m_bWsConnecting = false;
                DeleteWsClient();
                FinishConnect(false);
            }
            return;
        }
        m_bWsConnecting = false;
        if (state == eWsClientState_Open) {
            StartHandshakeOrReport();
        } else {
            DeleteWsClient();
            FinishConnect(false);
        }
        return;
    }
    // Results other than 2 and 0 leave the flag set, and the handshake goes on in the next frame.
    if (m_bHandshaking) {
        const int step = ProcessTQSHandshake(this);
        if (step == 2) {
            m_bHandshaking = false;
            FinishConnect(true);
        } else if (step == 0) {
            // The handshake runs over a WebSocket client or a plain socket, so both are taken
            // down.
            DeleteWsClient();
            Close();
            m_bHandshaking = false;
            FinishConnect(false);
        }
    }
}

namespace {

// Cuts the bytes (the socket's pending bytes in front) into packets and hands each on; false
// when the socket went while they were handled.
StreamRead DeliverStream(zqSocket* socket, zqServer* server, const uint8_t* bytes, size_t count, int32_t messageType)
{
    // Packets may be split across reads. If 20 bytes of a 30-byte packet are pending and 25
    // arrive, the 45 are joined, 30 are delivered, and the other 15, when they begin a further
    // packet, go back to m_pending. The local vector also keeps the packet bytes alive if the
    // socket is deleted during handling.
    std::vector<uint8_t> work;
    work.swap(socket->m_pending);
    work.insert(work.end(), bytes, bytes + count);
    const uint8_t* at = work.data();
    const uint8_t* end = at + work.size();
    for (;;) {
        size_t length = 0;
        const TqsCut cut = UnpackTQS(at, end, &length);
        if (cut == TqsCut::None)
            return StreamRead::Read;
        if (cut == TqsCut::Incomplete) {
            socket->m_pending.assign(at, end);
            return StreamRead::Read;
        }
        // Lengths are handed on as int32_t, so a larger packet could not be expressed.
        if (cut == TqsCut::TooLarge) {
            g_pDebugConsole->Printf("Socket(%d): packet of more than 2 GB announced, closing.\n", socket->m_slot);
            socket->Close();
            return StreamRead::Nothing;
        }
        if (server != nullptr) {
            // False means the socket has been deleted: neither it nor its m_pending may be touched
            // after this.
            if (!server->HandleClientPacket(socket, at, int32_t(length), messageType))
                return StreamRead::Gone;
        } else {
            ReceivePacket(socket, int32_t(length), at, messageType);
        }
        at += length;
    }
}

} // namespace

StreamRead zqSocket::ReadWsClient(zqServer* server)
{
    const uint8_t* bytes;
    int32_t length;
    bool text;
    bool any = false;
    // The pointer is tested again each round because handling a packet can delete the client.
    while (m_pWsClient != nullptr && m_pWsClient->Receive(&bytes, &length, &text)) {
        any = true;
        // Each message is cut once: its first packet is delivered.
        size_t first = 0;
        if (UnpackTQS(bytes, bytes + length, &first) != TqsCut::Packet) {
            g_pDebugConsole->Printf("Got a WebSocket message, but UnpackTQS() didn't like it, dropping!\n");
            continue;
        }
        if (server != nullptr) {
            // Message type 2 is text and 1 is binary; bytes from a plain stream carry 0. After
            // false, this object no longer exists.
            if (!server->HandleClientPacket(this, bytes, int32_t(first), text ? 2 : 1))
                return StreamRead::Gone;
        } else {
            ReceivePacket(this, int32_t(first), bytes, text ? 2 : 1);
        }
    }
    return any ? StreamRead::Read : StreamRead::Nothing;
}

StreamRead zqSocket::ReadStream(zqServer* server)
{
    if (m_pWsClient != nullptr)
        return ReadWsClient(server);
    if (m_socket == kNoPlatformSocket)
        return StreamRead::Nothing;
    // Without a server the socket is polled first, so a quiet one returns Nothing and does not
    // block in the receive. With a server the poll is skipped: the caller must already know the
    // socket is readable, and Nothing then means a lost peer.
    if (server == nullptr && PlatformSocket_Wait(m_socket, kSocketReadable, 0) <= 0)
        return StreamRead::Nothing;
    const int pending = PlatformSocket_Pending(m_socket);
    // Grows past what is waiting: 0x3000 pending bytes in a 0x1000 buffer make it 0x7000.
    if (pending > int(m_recvBuffer.size()))
        m_recvBuffer.resize(size_t(pending) + 0x4000);
    // Receiving into an empty buffer would yield 0 bytes, which looks the same as a lost peer.
    if (m_recvBuffer.empty())
        m_recvBuffer.resize(kAcceptedReceiveBufferSize);
    const int received = PlatformSocket_Receive(m_socket, m_recvBuffer.data(), m_recvBuffer.size());
    if (received <= 0)
        return StreamRead::Nothing;
    // Copied out of the member buffer, because handling a packet may delete this socket and
    // m_recvBuffer with it.
    std::vector<uint8_t> bytes(m_recvBuffer.begin(), m_recvBuffer.begin() + received);
    // While the upgrade request is awaited the bytes are not WebSocket frames yet, so they go on
    // unframed with message type 0.
    const bool acceptedWs = m_pServer != nullptr && IsWebSocket() && m_state != eSocketState_AwaitingUpgrade;
    if (!acceptedWs)
        return DeliverStream(this, server, bytes.data(), bytes.size(), 0);
    StreamRead outcome = StreamRead::Read;
    const WsRead read = WsFrame_Read(this, bytes.data(), bytes.data() + bytes.size(),
                                     [&](const uint8_t* message, size_t length, bool text) {
                                         // Kept outside the lambda so that a deletion during
                                         // handling is still known after WsFrame_Read returns.
                                         // From then on only locals are used.
                                         outcome = DeliverStream(this, server, message, length, text ? 2 : 1);
                                         return outcome == StreamRead::Read;
                                     });
    if (read == WsRead::TooLarge)
        return StreamRead::Nothing;
    return outcome == StreamRead::Gone ? StreamRead::Gone : StreamRead::Read;
}

void zqSocket::ReadDatagram()
{
    if (m_socket == kNoPlatformSocket)
        return;
    // Takes datagrams until none is waiting, so a burst is handled within one call.
    for (;;) {
        const int pending = PlatformSocket_Pending(m_socket);
        if (pending <= 0 && PlatformSocket_Wait(m_socket, kSocketReadable, 0) <= 0)
            return;
        if (pending > int(m_recvBuffer.size()))
            m_recvBuffer.resize(m_recvBuffer.size() + 0x8000);
        char address[16];
        int port = 0;
        const int received =
            PlatformSocket_ReceiveFrom(m_socket, m_recvBuffer.data(), m_recvBuffer.size(), address, &port);
        if (received <= 0)
            return;
        // Set before delivery and overwritten by each datagram: m_address and m_port name the
        // latest sender, not a fixed peer.
        std::snprintf(m_address, sizeof m_address, "%s", address);
        m_port = port;
        if (!m_bReliableUdp) {
            ReceivePacket(this, received, m_recvBuffer.data(), 0);
            continue;
        }
        int32_t offset = 0;
        // When this returns false the datagram is not delivered. Otherwise offset bytes at the
        // front are skipped: 40 received with an offset of 12 deliver 28, starting at byte 12.
        if (Rely_ReceivePacket(m_slot, m_recvBuffer.data(), received, address, port, &offset))
            ReceivePacket(this, received - offset, m_recvBuffer.data() + offset, 0);
    }
}

// Fails with -1 when the name does not resolve or no socket opens, -2 when the OS refuses the
// send, and -3 when it takes only part. An unopened socket is opened on first use.
int zqSocket::SendTo(const char* address, int port, const uint8_t* data, int32_t length, bool framed)
{
    char resolved[16];
    if (!Network_Resolve(address, resolved))
        return -1;
    if (m_socket == kNoPlatformSocket && !Open())
        return -1;
    const uint8_t* bytes = data;
    size_t count = size_t(length);
    // Header and data are joined in one buffer because they must leave as a single datagram.
    if (framed) {
        m_sendBuffer.resize(kFrameHeaderSize + count);
        Frame_WriteHeader(m_sendBuffer.data(), uint32_t(length));
        if (count > 0)
            std::memcpy(m_sendBuffer.data() + kFrameHeaderSize, data, count);
        bytes = m_sendBuffer.data();
        count = m_sendBuffer.size();
    }
    const int sent = PlatformSocket_SendTo(m_socket, resolved, port, bytes, count);
    if (sent < 0) {
        Network_PrintError(PlatformSocket_LastError());
        return -2;
    }
    return size_t(sent) < count ? -3 : sent;
}

int zqSocket::Send(const void* data, int32_t length)
{
    if (m_socket == kNoPlatformSocket || length < 0)
        return -1;
    // A datagram goes whole or fails; it has nothing to queue.
    if (m_type == eSocketType_udp)
        return PlatformSocket_Send(m_socket, data, size_t(length));
    // Held through the append, so that another thread's bytes cannot land between the part sent
    // here and the rest that is queued.
    SocketLock lock;
    if (!FlushOutgoing())
        return -1;
    const size_t count = size_t(length);
    // Asked before anything is sent, since a refusal after a partial send would leave a broken
    // packet in the stream.
    if (!OutgoingQueue::Admits(m_slot, m_outgoing.Size(), count))
        return -1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    // Sent directly only when nothing is queued; otherwise these bytes would overtake older ones.
    if (m_outgoing.Empty()) {
        const int result = PlatformSocket_Send(m_socket, bytes, count);
        if (result < 0 && PlatformSocket_LastError() != kSocketErrWouldBlock)
            return -1;
        sent = result < 0 ? 0 : size_t(result);
    }
    // If the socket takes 600 of 1000 bytes, the other 400 are queued and the result is still
    // 1000. The return value therefore means accepted, not transmitted.
    m_outgoing.Append(bytes + sent, count - sent);
    return length;
}

bool zqSocket::FlushOutgoing()
{
    if (m_outgoing.Empty() || m_socket == kNoPlatformSocket)
        return true;
    // A queue that is only partly drained still counts as success; the rest waits for a later
    // flush or send.
    if (m_outgoing.SendNow(m_socket) != OutgoingQueue::Drain::Failed)
        return true;
    DropOutgoing("failed");
    return false;
}
