// Servers: listening, the frame's poll of every socket they serve, the client limit, and what
// happens to each packet of an accepted socket.
#include "net/Network_Server.h"

#include "core/Console.h"
#include "core/Little_Endian.h"
#include "core/Mutex.h"
#include "data/Buffer_Class.h"
#include "net/Network_Debugger_Hooks.h"
#include "net/Network_Events.h"
#include "net/Network_Protocol.h"
#include "net/Network_Socket.h"

#include <algorithm>
#include <cstring>

namespace {

// These stand in for a debugger, so the server can call the hooks without testing for null.
void NoSocket(zqSocket*) {}
void NoPacket(zqSocket*, const uint8_t*, int32_t) {}

} // namespace

// Constant initialisation puts the defaults in place before any dynamic initialiser runs, so a
// table filled during start-up is not overwritten afterwards.
constinit NetworkDebuggerHooks g_NetworkDebuggerHooks = {NoSocket, NoSocket, NoPacket};

void zqSocketSet::Add(zqSocket* socket)
{
    for (zqSocket*& place : sockets) {
        if (place == nullptr) {
            place = socket;
            break;
        }
    }
    // A handle is listed once even if its socket is added again, and the list stops growing at
    // 1024.
    if (handles.size() < 1024 && std::find(handles.begin(), handles.end(), socket->m_socket) == handles.end())
        handles.push_back(socket->m_socket);
}

// The handle is looked up by value, so this must run while m_socket still holds what Add stored.
// The result tells DropFromSets whether the socket was really a member.
bool zqSocketSet::Remove(zqSocket* socket)
{
    bool found = false;
    for (zqSocket*& place : sockets) {
        if (place == socket) {
            place = nullptr;
            found = true;
        }
    }
    if (found)
        handles.erase(std::remove(handles.begin(), handles.end(), socket->m_socket), handles.end());
    return found;
}

// Compares pointers without following them, so it may be asked about a socket that has already
// been deleted.
bool zqSocketSet::Contains(const zqSocket* socket) const
{
    return std::find(std::begin(sockets), std::end(sockets), socket) != std::end(sockets);
}

zqServer::zqServer(bool raw) : m_recvBuffer(kSocketReceiveBufferSize), m_bRaw(raw) {}

zqServer::~zqServer()
{
    delete m_pListenSocket;
    delete m_pAllSockets;
}

// Opens, binds and, for stream types, listens, returning 0 only when all of it worked. The
// previous listening socket is deleted early, so a later failure leaves m_pListenSocket null and
// Process does nothing.
int zqServer::Listen(int32_t type, int port, int32_t maxClients, bool debugger)
{
    m_maxClients = maxClients;
    m_type = type;
    if (type == eSocketType_bluetooth)
        return -1;
    delete m_pListenSocket;
    m_pListenSocket = nullptr;
    auto* socket = new zqSocket(type);
    socket->m_bDebugger = debugger;
    const bool stream = type == eSocketType_tcp || type == eSocketType_ws || type == eSocketType_wss;
    // Types outside this test are not opened here and end at the "Can't open main server socket"
    // check below.
    if (stream || type == eSocketType_udp) {
        if (!socket->Open()) {
            g_pDebugConsole->Printf("Error: Can't create socket\n");
        } else if (stream && PlatformSocket_SetNoDelay(socket->m_socket) != 0) {
            g_pDebugConsole->Printf("Error (0x%8x): Could not set socket option\n", PlatformSocket_LastError());
        } else if (stream && debugger && PlatformSocket_SetLinger(socket->m_socket, true, 0) != 0) {
            g_pDebugConsole->Printf("Error (0x%08x): Could not set socket option\n", PlatformSocket_LastError());
        } else {
            if (PlatformSocket_SetNonBlocking(socket->m_socket, true) != 0)
                g_pDebugConsole->Printf("Error: Can't put socket into ASYNC mode\n");
            PlatformSocket_SetReceiveTimeout(socket->m_socket, kSocketTimeoutDefault);
            PlatformSocket_SetSendTimeout(socket->m_socket, kSocketTimeoutDefault);
        }
    }
    if (socket->m_socket == kNoPlatformSocket) {
        g_pDebugConsole->Printf("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    // Chosen once, so the retry binds to the same kind of address as the first attempt.
    const auto bind = m_bLoopbackOnly ? PlatformSocket_BindLoopback : PlatformSocket_Bind;
    int result = bind(socket->m_socket, port);
    // Address reuse is requested only after a plain bind has failed, so a port that is already
    // taken shows up in the console first.
    if (result != 0) {
        g_pDebugConsole->Printf("Error (0x%8x): Can't bind port\n", PlatformSocket_LastError());
        g_pDebugConsole->Printf("Setting SO_REUSEADDR and retrying...");
        PlatformSocket_SetReuseAddress(socket->m_socket);
        result = bind(socket->m_socket, port);
        if (result != 0)
            g_pDebugConsole->Printf("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n",
                                    PlatformSocket_LastError());
    }
    if (result != 0) {
        g_pDebugConsole->Printf("cannot bind port ");
        delete socket;
        return result;
    }
    if (stream) {
        result = PlatformSocket_Listen(socket->m_socket, 5);
        if (result != 0) {
            g_pDebugConsole->Printf("Error: Can't listen to socket\n");
            g_pDebugConsole->Printf("cannot listen on selected port");
            delete socket;
            return result;
        }
    }
    socket->m_port = port;
    m_pListenSocket = socket;
    delete m_pAllSockets;
    // The listening socket joins the set as an ordinary member, so the poll that finds readable
    // clients also finds new connections.
    m_pAllSockets = new zqSocketSet;
    m_pAllSockets->Add(socket);
    return 0;
}

// The listening socket needs the slot as well, because datagrams are delivered on it and
// ReceivePacket reports its m_slot.
void zqServer::SetSlot(int32_t slot)
{
    m_slot = slot;
    if (m_pListenSocket != nullptr)
        m_pListenSocket->m_slot = slot;
}

// The count falls only if the socket was in the set, so dropping it twice counts once. The
// listening socket is excluded because Accept never counted it.
void zqServer::DropFromSets(zqSocket* socket)
{
    if (m_pAllSockets != nullptr && m_pAllSockets->Remove(socket) && socket != m_pListenSocket)
        m_clientCount = std::max(0, m_clientCount - 1);
}

void zqServer::Process()
{
    if (m_pAllSockets == nullptr || m_pListenSocket == nullptr)
        return;
    if (m_type == eSocketType_udp)
        ProcessDatagrams();
    else
        ProcessStream();
}

// Handles datagrams until none is waiting. They all arrive on the listening socket; no socket is
// made for a sender.
void zqServer::ProcessDatagrams()
{
    zqSocket* socket = m_pListenSocket;
    for (;;) {
        const int pending = PlatformSocket_Pending(socket->m_socket);
        if (pending > int(m_recvBuffer.size()))
            m_recvBuffer.resize(m_recvBuffer.size() + 0x8000);
        if (pending <= 0 && PlatformSocket_Wait(socket->m_socket, kSocketReadable, 0) <= 0)
            return;
        char address[16];
        int port = 0;
        const int received =
            PlatformSocket_ReceiveFrom(socket->m_socket, m_recvBuffer.data(), m_recvBuffer.size(), address, &port);
        if (received <= 0)
            return;
        // The sender is written onto the listening socket before each packet is handled, because
        // ReceivePacket takes the event's address and port from there. It holds only until the
        // next datagram.
        std::snprintf(socket->m_address, sizeof socket->m_address, "%s", address);
        socket->m_port = port;
        socket->m_peerPort = port;
        HandleClientPacket(socket, m_recvBuffer.data(), received, 0);
    }
}

// Works in two passes: the first flushes queued output and takes a snapshot of the open sockets,
// the second serves the readable ones. The snapshot is needed because handling one socket can add
// or remove others in the set. SocketLock is held throughout.
void zqServer::ProcessStream()
{
    SocketLock lock;
    // The pointer alone does not identify a socket, since a new one can be allocated at a deleted
    // one's address. The serial tells them apart.
    struct Ready
    {
        zqSocket* socket;
        uint64_t serial;
    };
    // candidates and handles are filled together, so ready[i] answers for candidates[i].
    std::vector<Ready> candidates;
    std::vector<PlatformSocket> handles;
    for (zqSocket* socket : m_pAllSockets->sockets) {
        if (socket != nullptr && socket->m_socket != kNoPlatformSocket) {
            // A client whose sends failed is found gone by the read below.
            socket->FlushOutgoing();
            candidates.push_back({socket, socket->m_serial});
            handles.push_back(socket->m_socket);
        }
    }
    std::vector<uint8_t> ready(handles.size());
    if (PlatformSocket_WaitReadable(handles.data(), handles.size(), ready.data(), 0) < 0) {
        Network_PrintError(PlatformSocket_LastError());
        return;
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        // The pointer may be stale by now. Membership is tested before the serial, because only a
        // socket still in the set can be read.
        zqSocket* socket = candidates[i].socket;
        // A socket handled earlier in this pass may have gone, and its place been taken.
        if (!ready[i] || !m_pAllSockets->Contains(socket) || socket->m_serial != candidates[i].serial)
            continue;
        if (socket == m_pListenSocket) {
            Accept();
            continue;
        }
        const StreamRead read = socket->ReadStream(this);
        // Only this result ends the connection here; after the others the client must not be
        // touched, as its packets may have removed it.
        if (read == StreamRead::Nothing)
            Disconnected(socket);
    }
}

// Takes ownership and deletes the client, so it must be called before the client enters the set or
// the slot table, as Accept does.
void zqServer::Refuse(zqSocket* client)
{
    char address[16] = "";
    int port = 0;
    PlatformSocket_PeerName(client->m_socket, address, &port);
    g_pDebugConsole->Printf("Client Refused: %s\n", address);
    // An accepted socket inherits the listening socket's linger; the refusal must arrive before
    // the close, not be cut off by a reset.
    PlatformSocket_SetLinger(client->m_socket, false, 0);
    if (client->Send(kHandshakeRefusal, int32_t(kHandshakeRefusalSize)) < int(kHandshakeRefusalSize))
        g_pDebugConsole->Printf("send error");
    client->Close();
    delete client;
}

// Takes one connection per call. The checks that can refuse a client come before it is counted and
// added to the set, so a refusal has nothing to undo there.
void zqServer::Accept()
{
    char address[16] = "";
    int port = 0;
    const PlatformSocket handle = PlatformSocket_Accept(m_pListenSocket->m_socket, address, &port);
    if (handle == kNoPlatformSocket) {
        // Nothing to serve: no socket is made for a failed accept.
        Network_PrintError(PlatformSocket_LastError());
        return;
    }
    auto* client = new zqSocket(m_type);
    client->m_socket = handle;
    client->m_recvBuffer.resize(kAcceptedReceiveBufferSize);
    client->m_pServer = this;
    // With m_maxClients at 2, counts 0 and 1 are let in and the third client is refused. An empty
    // m_allowedPeer admits every address.
    if (m_clientCount >= m_maxClients || (m_allowedPeer[0] != 0 && std::strcmp(address, m_allowedPeer) != 0)) {
        Refuse(client);
        return;
    }
    // Debugger connections keep slot -1 and stay out of g_SocketTable, which is why Disconnected
    // deletes them directly.
    int32_t slot = -1;
    if (m_pListenSocket->m_bDebugger) {
        client->m_bDebugger = true;
    } else {
        slot = SocketSlot_Alloc();
        if (slot < 0) {
            Refuse(client);
            return;
        }
        g_SocketTable[slot].accepted = 1;
        g_SocketTable[slot].socket = client;
    }
    PlatformSocket_SetNonBlocking(handle, true);
    ++m_clientCount;
    m_pAllSockets->Add(client);
    std::snprintf(client->m_address, sizeof client->m_address, "%s", address);
    client->m_peerPort = port;
    g_pDebugConsole->Printf("Client(%d) Connected: %s\n", slot, address);
    // m_port is the server's listening port and m_peerPort the remote end's; the events report
    // them as "port" and "other_port".
    client->m_port = m_pListenSocket->m_port;
    if (!m_bRaw && m_type != eSocketType_ws) {
        // The Connect event is held back until HandleClientPacket has seen a valid reply to this
        // greeting.
        client->m_state = eSocketState_AwaitingReply;
        if (client->Send(kHandshakeGreeting, int32_t(kHandshakeGreetingSize)) < int(kHandshakeGreetingSize)) {
            DropFromSets(client);
            g_pDebugConsole->Printf("send error");
        }
    }
    if (client->m_bDebugger)
        client->m_pDebugBuffer = new IBuffer(m_growBufferSize, eBuffer_Grow, 1);
    client->m_slot = slot;
    // The WebSocket test comes first, so a raw server of this type also waits for the upgrade
    // before anything else.
    if (m_type == eSocketType_ws) {
        client->m_state = eSocketState_AwaitingUpgrade;
    } else if (m_bRaw) {
        client->m_state = eSocketState_Connected;
        NetworkEvent_Client(eNetworkEvent_Connect, m_slot, slot, client->m_port, client->m_peerPort, address);
    }
}

void zqServer::Disconnected(zqSocket* client)
{
    g_pDebugConsole->Printf("Client(%d) Disconnected: %s\n", client->m_slot, client->m_address);
    // The address, ports and slot are copied now because the event is posted after the client has
    // been released.
    char address[64];
    std::memcpy(address, client->m_address, sizeof address);
    const int32_t port = client->m_port, peerPort = client->m_peerPort, slot = client->m_slot;
    // The debugger is told while the client is still open and in the set.
    if (client->m_bDebugger)
        g_NetworkDebuggerHooks.disconnected(client);
    // This must come before Close, since the set finds the handle through m_socket.
    DropFromSets(client);
    client->Close();
    const int32_t state = client->m_state;
    client->m_state = eSocketState_Closed;
    if (client->m_bDebugger) {
        delete client;
        return;
    }
    FreeSocketByPointer(client);
    // A client still awaiting the handshake reply gets no event: its Connect was never posted, so
    // scripts do not know it.
    if (state == eSocketState_Connected || state == eSocketState_AwaitingUpgrade)
        NetworkEvent_Client(eNetworkEvent_Disconnect, m_slot, slot, port, peerPort, address);
}

// Removes a socket without posting a Disconnect event, for clients that failed the handshake. The
// pointer must not be used afterwards.
void zqServer::Drop(zqSocket* socket)
{
    DropFromSets(socket);
    FreeSocketByPointer(socket);
}

// Routes a packet by the socket's state: upgrade first, then handshake reply, then data. After a
// failed handshake it returns false and the socket is gone, so the caller must stop using it.
bool zqServer::HandleClientPacket(zqSocket* socket, const uint8_t* data, int32_t length, int32_t messageType)
{
    if (socket->m_state == eSocketState_AwaitingUpgrade)
        return Upgrade(socket, data, length);
    // UDP is excluded because datagrams carry no handshake; they go straight to delivery whatever
    // the state.
    if (socket->m_state == eSocketState_AwaitingReply && m_type != eSocketType_udp) {
        if (!Handshake_IsReply(data, size_t(length))) {
            g_pDebugConsole->Printf("ERROR: login failed\n");
            Drop(socket);
            return false;
        }
        uint8_t confirmation[kHandshakeConfirmSize];
        Handshake_Confirmation(confirmation);
        if (m_type == eSocketType_ws)
            SendWebSocket(socket, confirmation, int32_t(sizeof confirmation), false, false);
        else
            socket->Send(confirmation, int32_t(sizeof confirmation));
        // The state changes before anyone is told, so the hook already sees a connected socket.
        // The reply packet itself is not delivered as data.
        socket->m_state = eSocketState_Connected;
        if (socket->m_bDebugger)
            g_NetworkDebuggerHooks.connected(socket);
        else
            NetworkEvent_Client(eNetworkEvent_Connect, m_slot, socket->m_slot, socket->m_port, socket->m_peerPort,
                                socket->m_address);
        return true;
    }
    if (socket->m_state == eSocketState_Connected || m_type == eSocketType_udp) {
        // The length test comes first so that both header words lie inside the packet. Anything
        // without the debugger's header is delivered as an ordinary packet.
        if (socket->m_bDebugger && socket->m_pDebugBuffer != nullptr && length >= 12 &&
            ReadU32LE(data) == kDebugPacketMagic && ReadU32LE(data + 4) == kDebugPacketWord) {
            g_NetworkDebuggerHooks.processPacket(socket, data, length);
            return true;
        }
        ReceivePacket(socket, length, data, messageType);
    }
    return true;
}
