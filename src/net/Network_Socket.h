#pragma once
// Script sockets: one connection end of a TCP, UDP or WebSocket socket made by the network
// built-ins or accepted by a server, and the table of 1024 slots that scripts name them by.
#include "net/Outgoing_Queue.h"
#include "platform/socket/Platform_Socket.h"

#include <cstdint>
#include <memory>
#include <vector>

class HostLookup;
class IBuffer;
class Mutex;
class zqServer;
class WebSocketClient;
struct WebSocketUrl;

// Socket types, as scripts give them.
enum : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

// Connection states of m_state.
enum : int32_t {
    eSocketState_New = 0,
    eSocketState_AwaitingReply = 1, // accepted, the handshake reply not yet in
    eSocketState_Connected = 2,
    eSocketState_Closed = 3,
    eSocketState_AwaitingUpgrade = 4, // accepted WebSocket, the upgrade request not yet in
};

constexpr int32_t kSocketReceiveBufferSize = 0x10000;
constexpr int32_t kAcceptedReceiveBufferSize = 0x1000;
constexpr int32_t kSocketTimeoutDefault = 120;

// What a read of a stream socket came to.
enum class StreamRead
{
    Nothing, // nothing could be read: a readable socket in this state has lost its peer
    Read,
    Gone,    // the socket was dropped and deleted while its packets were handled
};

class zqSocket
{
public:
    explicit zqSocket(int32_t type);
    // Deletes the WebSocket client, the buffers, the URL and the pending bytes; closes both OS
    // sockets.
    ~zqSocket();
    zqSocket(const zqSocket&) = delete;
    zqSocket& operator=(const zqSocket&) = delete;

    // Stream sockets for every type but UDP; false when no OS socket could be made.
    bool Open();
    bool IsWebSocket() const { return m_type == eSocketType_ws || m_type == eSocketType_wss; }
    bool IsStream() const { return m_type == eSocketType_tcp || m_type == 3 || IsWebSocket(); }

    // 0, or a negative value; with the handshake flag the engine handshake runs too.
    int Connect(const char* address, int port, bool handshake);
    // The TCP connect: 0 or a negative value. One that does not wait looks a name up on a
    // thread and connects in the tick once the name server has answered.
    int ConnectWrap(const char* address, int port);
    // A frame's progress of a connection under way.
    void Tick();
    // Reads what has arrived and hands every packet on: to the server's packet handling when
    // the socket was accepted by one, else as data events.
    StreamRead ReadStream(zqServer* server);
    void ReadDatagram();
    // The bytes sent (with the 12-byte header when framed), or a negative value.
    int SendTo(const char* address, int port, const uint8_t* data, int32_t length, bool framed);
    // A connect, a WebSocket opening or the engine handshake is under way. A script's send is
    // refused meanwhile: its bytes would reach the peer ahead of the handshake's own.
    bool Opening() const { return m_bConnecting || m_bWsConnecting || m_bHandshaking; }
    // Puts the bytes on the wire whole, or what the socket does not take now into the outgoing
    // queue behind what is there: the length, or -1 when the connection is gone or its queue
    // cannot hold them (then nothing of them is sent).
    int Send(const void* data, int32_t length);
    // Sends what the outgoing queue holds as far as the socket takes it now; false when the
    // connection failed (its queued bytes are dropped).
    bool FlushOutgoing();
    // Closes the connection; bytes still queued are dropped.
    void Close();

    PlatformSocket m_socket = kNoPlatformSocket;
    PlatformSocket m_broadcastSocket = kNoPlatformSocket;
    int32_t m_type;
    int32_t m_state = eSocketState_New;
    bool m_bDebugger = false;
    bool m_bConnecting = false; // also while the host's lookup is under way
    bool m_bWsConnecting = false;
    bool m_bHandshakeOnConnect = false;
    bool m_bEngineProtocol = false;
    bool m_bHandshaking = false;
    bool m_bReliableUdp = false;
    int32_t m_handshakeStep = 0;
    int64_t m_handshakeStart = 0;
    int64_t m_connectStart = 0;
    IBuffer* m_pDebugBuffer = nullptr;
    std::vector<uint8_t> m_recvBuffer;
    std::vector<uint8_t> m_sendBuffer;
    std::vector<uint8_t> m_packetBuffer;
    std::vector<uint8_t> m_pending;
    std::vector<uint8_t> m_wsPending;
    int32_t m_slot = -1;
    char m_address[64] = {};
    int32_t m_port = 0;
    int32_t m_peerPort = 0;
    int32_t m_recvTimeout = kSocketTimeoutDefault;
    int32_t m_sendTimeout = kSocketTimeoutDefault;
    WebSocketUrl* m_pUrl = nullptr;
    WebSocketClient* m_pWsClient = nullptr;
    // The host's lookup of a TCP connect that does not wait, until it has answered.
    std::unique_ptr<HostLookup> m_pLookup;
    zqServer* m_pServer = nullptr;
    std::vector<uint8_t> m_wsMessage;
    bool m_bWsText = false;
    OutgoingQueue m_outgoing;
    // Tells a socket apart from a later one made at the same address.
    uint64_t m_serial;

private:
    int ConnectTo(const char* resolved, int port, bool wait);
    void DeleteWsClient();
    void DropOutgoing(const char* why);
    void FinishConnect(bool succeeded);
    void StartHandshakeOrReport();
    void TickLookup();
    bool TimedOut() const;
    // The time-out's diagnostics line, for a "Socket" or "WebSocket" connection.
    void SayTimedOut(const char* connection) const;
    StreamRead ReadWsClient(zqServer* server);
};

struct zqSocketSlot
{
    uint8_t inUse = 0;
    uint8_t accepted = 0; // served by the server that accepted it
    zqSocket* socket = nullptr;
    zqServer* server = nullptr;
};

constexpr int32_t kSocketSlotCount = 1024;
extern zqSocketSlot g_SocketTable[kSocketSlotCount];

// Milliseconds a connect or a handshake step may take.
extern int32_t g_ConnectTimeout;
// Connects return at once and finish in the frame's poll.
extern bool g_network_async_connect;
extern int32_t g_LastConnectResult;

// "SocketMutex", re-entrant, made on first use: the table, every socket and every server.
Mutex& SocketMutex();
class SocketLock
{
public:
    SocketLock();
    ~SocketLock();
    SocketLock(const SocketLock&) = delete;
    SocketLock& operator=(const SocketLock&) = delete;
};

// The slot of an in-use socket (not a server), or null.
zqSocket* Socket_InSlot(int32_t slot);
// The socket a script's slot index stands for: the socket, or a server's listening socket.
zqSocket* Socket_ForScript(int32_t slot);
// Marks every slot free (start-up).
void SocketSlot_ClearAll();
// Takes the lowest free slot for a socket or server: its index, or -1 when all are used.
int32_t SocketSlot_Alloc();
void FreeSocket(int32_t slot);
// Frees the socket's slot when it has one, takes it out of every server, and deletes it.
void FreeSocketByPointer(zqSocket* socket);

// The dotted-decimal IPv4 address of a name ("localhost" is 127.0.0.1); false when none.
bool Network_Resolve(const char* name, char address[16]);
// The same for the names that need no name server ("localhost", an address in numbers); false
// for any other name.
bool Network_ResolveAtOnce(const char* name, char address[16]);
// The diagnostics text of a socket error code, when it has one.
void Network_PrintError(int32_t code);
// Datagrams of the send built-ins and of reliable UDP's resends.
int Network_SendUdp(int32_t slot, const char* address, int port, const uint8_t* data, int32_t length, bool framed);
// Once per frame: connections advance, servers serve, client sockets are read, reliable UDP resends.
void Network_Poll();
// Frees every slot (runner shutdown).
void Network_Shutdown();
// 2 when a network other than the loopback is up, else 0.
int32_t Network_ConnectionState();

// The runner's microsecond clock for connect and handshake time-outs; tests may replace it.
extern int64_t (*g_pNetworkClock)();
