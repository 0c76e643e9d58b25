#pragma once
// The networking events (Other event 68) that sockets and servers post, each a ds map built
// under "DsMutex".
#include <cstdint>

enum : int32_t {
    eNetworkEvent_Connect = 1,
    eNetworkEvent_Disconnect = 2,
    eNetworkEvent_Data = 3,
    eNetworkEvent_NonBlockingConnect = 4,
};

// Types 1 and 2: a client of the server at serverSlot came or went.
void NetworkEvent_Client(int32_t type, int32_t serverSlot, int32_t clientSlot, int32_t port, int32_t otherPort,
                         const char* ip);
// Type 3: the event owns the buffer. messageType 1 binary, 2 text, 0 when not a WebSocket message.
void NetworkEvent_Data(int32_t slot, int32_t buffer, int32_t size, const char* ip, int32_t port,
                       int32_t messageType);
// Type 4.
void NetworkEvent_ConnectResult(int32_t slot, bool succeeded, const char* ip, int32_t port);
