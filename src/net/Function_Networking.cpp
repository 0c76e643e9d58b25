// Built-in family: sockets and networking. The order fixes the ids.
#include "net/Function_Networking.h"

#include "core/Console.h"
#include "data/Buffer_Table.h"
#include "net/Network_Protocol.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"
#include "vm/RuntimeError.h"

#include <algorithm>

namespace {

void SetNumber(RValue& result, double value)
{
    RValue_Free(&result);
    RValue_SetReal(&result, value);
}

// The socket of a connect built-in; a free slot or one past the table is refused like a
// negative index.
zqSocket* ConnectTarget(const RValue* args)
{
    // Callers hold the socket lock and have already set their result to -1, so on null they just
    // return.
    zqSocket* socket = Socket_InSlot(ZqGI32(args, 0));
    if (socket == nullptr)
        RuntimeError("Illegal socket index");
    return socket;
}

// The bytes of a send: the buffer's first `size` bytes, cut to the buffer; false when there is
// no buffer or the size is negative.
bool SendBytes(const RValue* args, int bufferArg, int sizeArg, const uint8_t** bytes, int32_t* size)
{
    // The bytes are not copied: the pointer leads into the buffer's own block and holds only while
    // that block stays in place. A request for 100 bytes from a buffer of 64 gives 64. On false
    // neither output is written.
    IBuffer* buffer = Buffer_Get(ZqGI32(args, bufferArg));
    const int32_t wanted = ZqGI32(args, sizeArg);
    if (buffer == nullptr || wanted < 0)
        return false;
    *bytes = buffer->m_pData;
    *size = std::min(wanted, buffer->m_Size);
    return true;
}

// Binds a socket to the port on every local address, retrying once with SO_REUSEADDR.
int BindWithRetry(zqSocket* socket, int port)
{
    int result = PlatformSocket_Bind(socket->m_socket, port);
    if (result == 0)
        return 0;
    g_pDebugConsole->Printf("Error (0x%8x): Can't bind port\n", PlatformSocket_LastError());
    g_pDebugConsole->Printf("Setting SO_REUSEADDR and retrying...");
    // The option acts on a bind that follows it, so it has to be set between the two tries.
    PlatformSocket_SetReuseAddress(socket->m_socket);
    result = PlatformSocket_Bind(socket->m_socket, port);
    if (result != 0)
        g_pDebugConsole->Printf("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", PlatformSocket_LastError());
    return result;
}

} // namespace

// Makes a socket object in a free slot and returns the slot, or -1 after a failure. With bind set
// the platform socket is opened and bound here; otherwise only some types get one now. The lock is
// held from the choice of the slot to the end, so other holders of it never meet a half-made
// socket.
int32_t CreateSocket(int32_t type, bool bind, int port)
{
    if (type == eSocketType_bluetooth) {
        RuntimeError("Error: Bluetooth not yet implemented");
        return -1;
    }
    SocketLock lock;
    const int32_t slot = SocketSlot_Alloc();
    if (slot < 0) {
        RuntimeError("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new zqSocket(type);
    // The object is in its slot before anything can fail below, so that FreeSocket can undo it all
    // by the slot number.
    g_SocketTable[slot].socket = socket;
    socket->m_slot = slot;
    socket->m_recvBuffer.resize(kSocketReceiveBufferSize);
    if (bind) {
        socket->Open();
        // A stream socket of no type of its own stays unbound.
        if (type != 3 && (socket->m_socket == kNoPlatformSocket || BindWithRetry(socket, port) != 0)) {
            FreeSocket(slot);
            return -1;
        }
    } else if (type == eSocketType_udp || type == 4 || type == 5) {
        // The argument asks for a stream socket, so it is false for UDP and true for types 4 and
        // 5. The remaining types leave here without a platform socket.
        socket->m_socket = PlatformSocket_Open(type != eSocketType_udp);
    }
    return slot;
}

namespace {

void F_NetworkCreateSocket(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, CreateSocket(ZqGI32(args, 0), false, 0));
}

void F_NetworkCreateSocketExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, CreateSocket(ZqGI32(args, 0), true, ZqGI32(args, 1)));
}

// Checks the arguments, takes a slot and starts a server in it. The result is -1 from the start
// and becomes the slot only once the server listens, so every refusal can simply return.
void CreateServer(RValue& result, const RValue* args, bool raw)
{
    SetNumber(result, -1);
    const int32_t type = ZqGI32(args, 0), port = ZqGI32(args, 1), limit = ZqGI32(args, 2);
    SocketLock lock;
    // The limit may be anything from 1 up to and including kServerClientLimit. Both tests come
    // before a slot is taken, so there is nothing to give back.
    if (limit > kServerClientLimit) {
        RuntimeError("Maximum number of clients for server must be less than %d on this platform", kServerClientLimit);
        return;
    }
    if (limit < 1) {
        RuntimeError("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (type == eSocketType_bluetooth) {
        RuntimeError("Error: Bluetooth not yet implemented");
        return;
    }
    if (type == eSocketType_wss) {
        RuntimeError("Error: WSS not yet implemented");
        return;
    }
    const int32_t slot = SocketSlot_Alloc();
    if (slot < 0) {
        RuntimeError("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new zqServer(raw);
    g_SocketTable[slot].server = server;
    // Zero means that the server listens. On failure the slot is reset as well as the server
    // deleted, or the table would keep a pointer to freed memory.
    if (server->Listen(type, port, limit, false) != 0) {
        delete server;
        g_SocketTable[slot] = zqSocketSlot{};
        return;
    }
    server->SetSlot(slot);
    SetNumber(result, slot);
}

void F_NetworkCreateServer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateServer(result, args, false);
}

void F_NetworkCreateServerRaw(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateServer(result, args, true);
}

void F_NetworkConnect(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    if (argc != 3) {
        RuntimeError("Illegal argument count");
        return;
    }
    SocketLock lock;
    // The result is the answer of Connect itself, where 0 is success; the asynchronous form
    // answers the slot instead. The last argument asks for the handshake that the raw forms leave
    // out.
    if (zqSocket* socket = ConnectTarget(args))
        SetNumber(result, socket->Connect(ZqGS(args, 1), ZqGI32(args, 2), true));
}

void F_NetworkConnectRaw(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    SocketLock lock;
    zqSocket* socket = ConnectTarget(args);
    if (socket == nullptr)
        return;
    const char* address = ZqGS(args, 1);
    const int port = ZqGI32(args, 2);
    // A WebSocket goes through Connect with the handshake turned off, while other sockets take
    // ConnectWrap.
    SetNumber(result,
              socket->IsWebSocket() ? socket->Connect(address, port, false) : socket->ConnectWrap(address, port));
}

// Shared by both asynchronous connects; only the form with the handshake checks the argument
// count. On success the script gets the socket's slot, on failure -1.
void ConnectAsync(RValue& result, int argc, RValue* args, bool handshake)
{
    SetNumber(result, -1);
    if (handshake && argc != 3) {
        RuntimeError("Illegal argument count");
        return;
    }
    SocketLock lock;
    zqSocket* socket = ConnectTarget(args);
    if (socket == nullptr)
        return;
    // Connect reads its mode from this global, so it is switched on for one call and then put back
    // to what network_set_config chose. A return added between these lines would leave every later
    // connect asynchronous.
    const bool previous = g_network_async_connect;
    g_network_async_connect = true;
    const int outcome = socket->Connect(ZqGS(args, 1), ZqGI32(args, 2), handshake);
    g_network_async_connect = previous;
    if (outcome == 0)
        SetNumber(result, socket->m_slot);
}

void F_NetworkConnectAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ConnectAsync(result, argc, args, true);
}

void F_NetworkConnectRawAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ConnectAsync(result, argc, args, false);
}

void F_NetworkSendPacket(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    SocketLock lock;
    zqSocket* socket = Socket_ForScript(ZqGI32(args, 0));
    const uint8_t* bytes;
    int32_t size;
    // A socket that is still opening cannot send, so the script gets -1. SendBytes comes last,
    // which means bytes and size are set whenever the code gets past this test.
    if (socket == nullptr || socket->Opening() || !SendBytes(args, 1, 2, &bytes, &size))
        return;
    // For a WebSocket the script gets the size of its own data, whatever SendWebSocket answers
    // short of a failure. For other sockets it gets the answer of WritePacket.
    if (socket->IsWebSocket())
        SetNumber(result, SendWebSocket(socket, bytes, size, true, false) < 0 ? -1 : size);
    else
        SetNumber(result, WritePacket(socket, bytes, size));
}

void F_NetworkSendRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    // The fourth argument may be left out and then counts as 0. The value 1 asks for binary and 2
    // for text, so 3 is both at once and gets its own message ahead of the range test.
    const int32_t options = argc > 3 ? ZqGI32(args, 3) : 0;
    if (options == 3) {
        RuntimeError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
        return;
    }
    if (options > 3 || options < 0) {
        RuntimeError("network_send_raw() - Invalid 'options' parameter");
        return;
    }
    SocketLock lock;
    zqSocket* socket = Socket_ForScript(ZqGI32(args, 0));
    if (socket == nullptr)
        return;
    // Binary and text are kinds of WebSocket message, so other sockets accept only option 0.
    if (!socket->IsWebSocket() && options == 1) {
        RuntimeError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        return;
    }
    if (!socket->IsWebSocket() && options == 2) {
        RuntimeError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        return;
    }
    const uint8_t* bytes;
    int32_t size;
    if (socket->Opening() || !SendBytes(args, 1, 2, &bytes, &size))
        return;
    // Only option 2 marks the message as text; 0 and 1 are sent alike. Unlike network_send_packet,
    // the answer of the send is passed on unchanged.
    if (socket->IsWebSocket())
        SetNumber(result, SendWebSocket(socket, bytes, size, false, options == 2));
    else
        SetNumber(result, socket->Send(bytes, size));
}

void F_NetworkSendBroadcast(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    // Tested ahead of SendBytes, which would also refuse a missing buffer but without a script
    // error.
    if (Buffer_Get(ZqGI32(args, 2)) == nullptr) {
        RuntimeError("Illegal Buffer ID");
        return;
    }
    SocketLock lock;
    zqSocket* socket = Socket_ForScript(ZqGI32(args, 0));
    const uint8_t* bytes;
    int32_t size;
    if (socket == nullptr || !SendBytes(args, 2, 3, &bytes, &size))
        return;
    // Broadcasts use a datagram socket of their own, so the script's socket can be of another
    // type. It is opened by the first broadcast and kept. If it cannot be set up the field goes
    // back to kNoPlatformSocket, and the next call tries again.
    if (socket->m_broadcastSocket == kNoPlatformSocket) {
        socket->m_broadcastSocket = PlatformSocket_Open(false);
        if (socket->m_broadcastSocket == kNoPlatformSocket ||
            PlatformSocket_SetBroadcast(socket->m_broadcastSocket) != 0) {
            PlatformSocket_Close(socket->m_broadcastSocket);
            socket->m_broadcastSocket = kNoPlatformSocket;
            return;
        }
    }
    // This address reaches the hosts of the local network only, as routers do not pass it on.
    const int sent =
        PlatformSocket_SendTo(socket->m_broadcastSocket, "255.255.255.255", ZqGI32(args, 1), bytes, size_t(size));
    // A failed send gives -2 and a short one -3: if 60 of 100 bytes went out the script gets -3,
    // not 60.
    SetNumber(result, sent < 0 ? -2 : sent < size ? -3 : size);
}

// Both UDP sends come here and differ only in framed. The socket is passed on as an index, and the
// answer is that of Network_SendUdp; a missing buffer or a negative size leaves -1.
void SendUdp(RValue& result, const RValue* args, bool framed)
{
    SetNumber(result, -1);
    const uint8_t* bytes;
    int32_t size;
    if (!SendBytes(args, 3, 4, &bytes, &size))
        return;
    SetNumber(result, Network_SendUdp(ZqGI32(args, 0), ZqGS(args, 1), ZqGI32(args, 2), bytes, size, framed));
}

void F_NetworkSendUdp(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SendUdp(result, args, true);
}

void F_NetworkSendUdpRaw(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SendUdp(result, args, false);
}

void F_NetworkResolve(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    char address[16];
    RValue_Free(&result);
    RValue_SetString(&result, Network_Resolve(ZqGS(args, 0), address) ? address : "");
}

void F_NetworkDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    FreeSocket(ZqGI32(args, 0));
}

void F_NetworkSetTimeout(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    SocketLock lock;
    zqSocket* socket = Socket_ForScript(ZqGI32(args, 0));
    if (socket == nullptr)
        return;
    // The timeouts are kept on the object first. Without a platform socket that is all that
    // happens, and the script gets 0.
    socket->m_recvTimeout = ZqGI32(args, 1);
    socket->m_sendTimeout = ZqGI32(args, 2);
    if (socket->m_socket == kNoPlatformSocket)
        return;
    // The send timeout is set only if the receive timeout was accepted, so the result is the first
    // failure or 0.
    int outcome = PlatformSocket_SetReceiveTimeout(socket->m_socket, socket->m_recvTimeout);
    if (outcome == 0)
        outcome = PlatformSocket_SetSendTimeout(socket->m_socket, socket->m_sendTimeout);
    SetNumber(result, outcome);
}

// Turns reliable UDP on or off for the socket in a slot. An index outside the table or a slot not
// in use is ignored without an error, while a server raises one.
void SetReliable(int32_t slot, bool on)
{
    SocketLock lock;
    if (slot < 0 || slot >= kSocketSlotCount || !g_SocketTable[slot].inUse)
        return;
    if (g_SocketTable[slot].server != nullptr) {
        RuntimeError(on ? "unable to enable reliable UDP on a server it must be a socket"
                        : "unable to disable reliable UDP on a server it must be a socket");
        return;
    }
    if (g_SocketTable[slot].socket != nullptr)
        g_SocketTable[slot].socket->m_bReliableUdp = on;
}

// The first argument picks the setting and the second is its value, or the socket's slot for
// settings 2 to 4. The result is 0 except where setting 4 fails and gives -1.
void F_NetworkSetConfig(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    switch (ZqGI32(args, 0)) {
    case 0:
        g_ConnectTimeout = ZqGI32(args, 1);
        break;
    case 1:
        // Any number above 0.5 counts as true. This is the value that ConnectAsync saves and puts
        // back.
        g_network_async_connect = ZqGR(args, 1) > 0.5;
        break;
    case 2:
    case 3:
        // Setting 2 turns reliable UDP on and 3 turns it off.
        SetReliable(ZqGI32(args, 1), ZqGI32(args, 0) == 2);
        break;
    case 4: {
        SocketLock lock;
        zqSocket* socket = Socket_ForScript(ZqGI32(args, 1));
        // Lingering switched on with a time of zero makes a close drop unsent data and reset a TCP
        // connection at once. A socket with no platform socket yet is passed over, and the result
        // stays 0.
        if (socket != nullptr && socket->m_socket != kNoPlatformSocket)
            SetNumber(result, PlatformSocket_SetLinger(socket->m_socket, true, 0) == 0 ? 0 : -1);
        break;
    }
    default:
        RuntimeError("network_set_config : unknown parameter");
    }
}

// Each entry is a name and its argument count, where -1 allows any number; network_send_raw needs
// that for its optional fourth argument. An entry put in the middle would shift the ids of those
// after it.
constexpr BuiltinSpec kNetworkingBuiltins[] = {
    {"network_create_socket", 1}, {"network_create_socket_ext", 2}, {"network_create_server", 3},
    {"network_create_server_raw", 3}, {"network_connect", 3}, {"network_connect_raw", 3},
    {"network_connect_async", 3}, {"network_connect_raw_async", 3}, {"network_send_packet", 3},
    {"network_send_raw", -1}, {"network_send_broadcast", 4}, {"network_send_udp", 5},
    {"network_send_udp_raw", 5}, {"network_resolve", 1}, {"network_destroy", 1}, {"network_set_timeout", 3},
    {"network_set_config", 2},
};

// Holds the same names as the table above, in the same order, so an entry added to one needs its
// partner in the other.
constexpr BuiltinRoutine kNetworkingRoutines[] = {
    {"network_create_socket", F_NetworkCreateSocket},
    {"network_create_socket_ext", F_NetworkCreateSocketExt},
    {"network_create_server", F_NetworkCreateServer},
    {"network_create_server_raw", F_NetworkCreateServerRaw},
    {"network_connect", F_NetworkConnect},
    {"network_connect_raw", F_NetworkConnectRaw},
    {"network_connect_async", F_NetworkConnectAsync},
    {"network_connect_raw_async", F_NetworkConnectRawAsync},
    {"network_send_packet", F_NetworkSendPacket},
    {"network_send_raw", F_NetworkSendRaw},
    {"network_send_broadcast", F_NetworkSendBroadcast},
    {"network_send_udp", F_NetworkSendUdp},
    {"network_send_udp_raw", F_NetworkSendUdpRaw},
    {"network_resolve", F_NetworkResolve},
    {"network_destroy", F_NetworkDestroy},
    {"network_set_timeout", F_NetworkSetTimeout},
    {"network_set_config", F_NetworkSetConfig},
};

} // namespace

void Function_Networking_Init()
{
    // The slot table is emptied before the built-ins are added, so a script starts with every slot
    // free.
    SocketSlot_ClearAll();
    FUNCTION_ADD_TABLE(kNetworkingBuiltins, kNetworkingRoutines);
}
