#pragma once
// Servers of the network built-ins: a listening socket that accepts TCP or WebSocket clients up
// to a limit, or receives UDP datagrams, served once per frame.
#include "platform/socket/Platform_Socket.h"

#include <cstdint>
#include <string>
#include <vector>

class zqSocket;

constexpr int32_t kServerClientLimit = 1014;

// Up to 1024 sockets: their OS handles, and the socket of each pointer place.
struct zqSocketSet
{
    std::vector<PlatformSocket> handles;
    zqSocket* sockets[1024] = {};

    void Add(zqSocket* socket);
    // Whether the socket was there.
    bool Remove(zqSocket* socket);
    bool Contains(const zqSocket* socket) const;
};

class zqServer
{
public:
    explicit zqServer(bool raw);
    // Deletes the listening socket; accepted sockets are deleted by whoever frees the slot.
    ~zqServer();
    zqServer(const zqServer&) = delete;
    zqServer& operator=(const zqServer&) = delete;

    // 0, or a negative value.
    int Listen(int32_t type, int port, int32_t maxClients, bool debugger);
    void SetSlot(int32_t slot);
    void Process();
    // What the server does with one packet of an accepted socket; false when the socket was
    // dropped (and deleted).
    bool HandleClientPacket(zqSocket* socket, const uint8_t* data, int32_t length, int32_t messageType);
    // Takes the socket out of both sets; the client count drops when it was there.
    void DropFromSets(zqSocket* socket);

    zqSocket* m_pListenSocket = nullptr;
    zqSocketSet* m_pAllSockets = nullptr;
    std::vector<uint8_t> m_recvBuffer;
    int32_t m_growBufferSize = 0x20000;
    int32_t m_slot = -1;
    bool m_bRaw;
    int32_t m_type = 0;
    int32_t m_maxClients = kServerClientLimit;
    int32_t m_clientCount = 0;
    // The remote debugger's server listens on the loopback address unless the options name the
    // one editor address it accepts (any other peer is refused).
    bool m_bLoopbackOnly = false;
    char m_allowedPeer[16] = {};

private:
    void ProcessDatagrams();
    void ProcessStream();
    void Accept();
    void Refuse(zqSocket* client);
    void Disconnected(zqSocket* client);
    bool Upgrade(zqSocket* socket, const uint8_t* data, int32_t length);
    void Drop(zqSocket* socket);
};

// The reply to a WebSocket upgrade request: null with the request's key in *key, or the reason
// it is refused.
const char* WsUpgrade_Parse(const char* request, size_t length, std::string* key);
// The Sec-WebSocket-Accept value of a key.
std::string WsUpgrade_AcceptValue(const std::string& key);
