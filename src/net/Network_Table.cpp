// The slot table of script sockets and servers, and what acts on the whole table: freeing, the
// frame's poll and shutdown.
#include "net/Network_Socket.h"

#include "core/Console.h"
#include "core/Mutex.h"
#include "core/Timing.h"
#include "game/Run_Loop.h"
#include "net/Network_Server.h"
#include "net/Reliable_Udp.h"
#include "platform/system/Platform_System.h"

#include <cstring>

zqSocketSlot g_SocketTable[kSocketSlotCount];
// In milliseconds, so 50 seconds. The WebSocket client copies it when it is made, so a change
// reaches only clients made later.
int32_t g_ConnectTimeout = 50000;
bool g_network_async_connect = false;
int32_t g_LastConnectResult = 0;
// Called through a pointer so that another clock can take its place. SecondsSince divides its
// differences by 1000000, so a replacement must count microseconds too.
int64_t (*g_pNetworkClock)() = Timing_Time;

Mutex& SocketMutex()
{
    // Never destroyed: the debugger's thread may still serve its server while the process ends.
    static Mutex* mutex = new Mutex("SocketMutex");
    return *mutex;
}

// The lock nests: FreeSocketByPointer holds it while FreeSocket takes it again, and Network_Poll
// holds it through Rely_Tick into Network_SendUdp. The mutex must therefore admit its owner more
// than once.
SocketLock::SocketLock()
{
    SocketMutex().Enter();
}

SocketLock::~SocketLock()
{
    SocketMutex().Leave();
}

// Takes no lock, so the caller holds one for as long as it uses the pointer. A slot that has only
// a server answers null here.
zqSocket* Socket_InSlot(int32_t slot)
{
    if (slot < 0 || slot >= kSocketSlotCount || !g_SocketTable[slot].inUse)
        return nullptr;
    return g_SocketTable[slot].socket;
}

// Unlike Socket_InSlot, a server's number stands for its listening socket, so a script can send
// through a server as through a socket.
zqSocket* Socket_ForScript(int32_t slot)
{
    if (slot < 0 || slot >= kSocketSlotCount || !g_SocketTable[slot].inUse)
        return nullptr;
    const zqSocketSlot& entry = g_SocketTable[slot];
    return entry.socket != nullptr ? entry.socket : entry.server != nullptr ? entry.server->m_pListenSocket : nullptr;
}

// Deletes nothing and leaves the pointers in place; SocketSlot_Alloc overwrites them when it hands
// the slot out again.
void SocketSlot_ClearAll()
{
    SocketLock lock;
    for (zqSocketSlot& slot : g_SocketTable)
        slot.inUse = 0;
}

int32_t SocketSlot_Alloc()
{
    SocketLock lock;
    // The lowest free number wins, so a number just freed can soon name another socket. The caller
    // fills in the socket or server; a full table answers -1.
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        if (!g_SocketTable[i].inUse) {
            g_SocketTable[i] = zqSocketSlot{1, 0, nullptr, nullptr};
            return i;
        }
    }
    return -1;
}

namespace {

// The table doesn't tell which server lists a socket, so every server in use is asked. This must
// come before the delete, or a set could keep a dangling pointer.
void RemoveFromServers(zqSocket* socket)
{
    for (zqSocketSlot& slot : g_SocketTable)
        if (slot.inUse && slot.server != nullptr)
            slot.server->DropFromSets(socket);
}

} // namespace

void FreeSocket(int32_t index)
{
    if (index < 0 || index >= kSocketSlotCount) {
        g_pDebugConsole->Printf("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    SocketLock lock;
    zqSocketSlot& slot = g_SocketTable[index];
    if (!slot.inUse)
        return;
    // The slot is emptied before anything is deleted: a nested call for the same index then
    // returns at the test above, and RemoveFromServers no longer meets this server.
    slot.inUse = 0;
    zqServer* server = slot.server;
    zqSocket* socket = slot.socket;
    slot.server = nullptr;
    slot.socket = nullptr;
    if (server != nullptr) {
        // Its clients go with it, without events.
        if (server->m_pAllSockets != nullptr) {
            for (zqSocket*& client : server->m_pAllSockets->sockets) {
                if (client == nullptr || client == server->m_pListenSocket)
                    continue;
                // `client` refers to the set's own entry, which Remove may change, so the pointer
                // is copied first.
                zqSocket* doomed = client;
                server->m_pAllSockets->Remove(doomed);
                // Only a slot that still holds this very client is wiped; its number may be out of
                // range or belong to another socket by now.
                if (doomed->m_slot >= 0 && doomed->m_slot < kSocketSlotCount &&
                    g_SocketTable[doomed->m_slot].socket == doomed)
                    g_SocketTable[doomed->m_slot] = zqSocketSlot{};
                delete doomed;
            }
        }
        delete server;
    }
    if (socket != nullptr) {
        RemoveFromServers(socket);
        socket->Close();
        socket->m_state = eSocketState_Closed;
        delete socket;
    }
}

// The socket must not be null. One found in its own slot goes through FreeSocket, so that the slot
// is emptied too; one the table doesn't hold is deleted directly.
void FreeSocketByPointer(zqSocket* socket)
{
    SocketLock lock;
    const int32_t index = socket->m_slot;
    if (index >= 0 && index < kSocketSlotCount && g_SocketTable[index].socket == socket) {
        FreeSocket(index);
        return;
    }
    RemoveFromServers(socket);
    delete socket;
}

bool Network_ResolveAtOnce(const char* name, char address[16])
{
    if (name == nullptr)
        return false;
    if (std::strcmp(name, "localhost") == 0) {
        std::strcpy(address, "127.0.0.1");
        return true;
    }
    return PlatformSocket_ResolveNumeric(name, address);
}

// Asks the platform's resolver, which may wait on a name server, only when the name can't be
// answered at once.
bool Network_Resolve(const char* name, char address[16])
{
    return Network_ResolveAtOnce(name, address) || (name != nullptr && PlatformSocket_Resolve(name, address));
}

void Network_PrintError(int32_t code)
{
    static const struct
    {
        int32_t code;
        const char* text;
    } kTexts[] = {
        {10004, "Error (WSAEINTR): interrupted system call\n"},
        {10009, "Error (WSAEBADF): bad file number\n"},
        {10013, "Error (WSAEACCES): permission denied\n"},
        {10014, "Error (WSAEFAULT): bad address\n"},
        {10022, "Error (WSAEINVAL): invalid argument\n"},
        {10024, "Error (WSAEMFILE): too many open files\n"},
        {10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
        {10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
        {10037, "Error (WSAEALREADY): operation already in progress\n"},
        {10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
        {10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
        {10040, "Error (WSAEDESTADDRREQ): message too long\n"},
        {10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
        {10042, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
        {10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
        {10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
        {10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
        {10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
        {10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
    };
    // A code without an entry prints nothing.
    for (const auto& entry : kTexts)
        if (entry.code == code)
            g_pDebugConsole->Printf("%s", entry.text);
}

int Network_SendUdp(int32_t slot, const char* address, int port, const uint8_t* data, int32_t length, bool framed)
{
    SocketLock lock;
    zqSocket* socket = Socket_ForScript(slot);
    if (socket == nullptr || data == nullptr)
        return -1;
    // Rely_SendReliable adds its header and calls back here with `framed` false, so the second
    // pass goes straight to SendTo.
    if (framed && socket->m_bReliableUdp)
        return Rely_SendReliable(slot, address, port, data, length);
    return socket->SendTo(address, port, data, length, framed);
}

void Network_Poll()
{
    SocketLock lock;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        zqSocketSlot& slot = g_SocketTable[i];
        if (!slot.inUse)
            continue;
        // A server sends what its own clients hold back when it serves them.
        if (slot.socket != nullptr && !slot.accepted)
            slot.socket->FlushOutgoing();
        if (slot.socket != nullptr)
            slot.socket->Tick();
        // The calls above may have freed this slot, so it is tested again before its server or
        // socket is used.
        if (!slot.inUse)
            continue;
        if (slot.server != nullptr) {
            slot.server->Process();
            continue;
        }
        zqSocket* socket = slot.socket;
        // Reads on only where bytes already wait in the buffer; during a connect or handshake they
        // are left alone.
        if (socket == nullptr || slot.accepted || socket->m_recvBuffer.empty() || socket->m_bConnecting ||
            socket->m_bWsConnecting || socket->m_bHandshaking)
            continue;
        if (socket->IsStream())
            socket->ReadStream(nullptr);
        else
            socket->ReadDatagram();
    }
    // Runs after the reads, so acknowledgements that fell due can cover datagrams which arrived in
    // this same poll.
    Rely_Tick();
}

void Network_Shutdown()
{
    // Clients freed along with their server leave empty slots, which FreeSocket passes over when
    // the loop reaches them.
    for (int32_t i = 0; i < kSocketSlotCount; ++i)
        FreeSocket(i);
    SocketLock lock;
    Rely_Reset();
}

int32_t Network_ConnectionState()
{
    return PlatformSystem_NetworkUp() ? 2 : 0;
}

namespace {

// Hooks the poll into the run loop during static initialisation; the comma's `true` only gives the
// constant a value.
const bool s_NetworkPollInstalled = (g_pNetworkPoll = Network_Poll, true);

} // namespace
