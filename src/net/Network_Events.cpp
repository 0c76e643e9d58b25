/*
 * Turns what happens on sockets into ds maps and posts each as async event 68. Every function
 * takes the ds mutex first and holds it until the event is created, so the map is built and handed
 * over under one lock. Data events also hand over a buffer id.
 */
#include "net/Network_Events.h"

#include "data/DS_Native.h"
#include "net/Async_Events.h"

namespace {

constexpr int32_t ASYNC_NETWORKING = 68;

} // namespace

// "id" is the server's slot and "socket" the client's.
void NetworkEvent_Client(int32_t type, int32_t serverSlot, int32_t clientSlot, int32_t port, int32_t otherPort,
                         const char* ip)
{
    DsMutexScope lock;
    // The 6 counts the entries, each a key, a number and a string. Numeric entries pass a null
    // string, and "ip" passes 0.0 beside its text.
    const int32_t map = DsMap_CreateFromPairs(6, "type", double(type), nullptr, "id", double(serverSlot), nullptr,
                                              "socket", double(clientSlot), nullptr, "port", double(port), nullptr,
                                              "other_port", double(otherPort), nullptr, "ip", 0.0, ip);
    CreateAsyncEvent(map, ASYNC_NETWORKING);
}

void NetworkEvent_Data(int32_t slot, int32_t buffer, int32_t size, const char* ip, int32_t port,
                       int32_t messageType)
{
    DsMutexScope lock;
    const int32_t map = DsMap_CreateFromPairs(6, "type", double(eNetworkEvent_Data), nullptr, "id", double(slot),
                                              nullptr, "buffer", double(buffer), nullptr, "size", double(size),
                                              nullptr, "ip", 0.0, ip, "port", double(port), nullptr);
    // The key is left out, not set to 0, when the data was no WebSocket message.
    if (messageType != 0)
        DsMap_AddReal(map, "message_type", messageType);
    CreateAsyncEventWithBuffer(map, buffer, ASYNC_NETWORKING);
}

void NetworkEvent_ConnectResult(int32_t slot, bool succeeded, const char* ip, int32_t port)
{
    DsMutexScope lock;
    // Both "socket" and "id" carry the connecting socket's slot.
    const int32_t map = DsMap_CreateFromPairs(6, "type", double(eNetworkEvent_NonBlockingConnect), nullptr, "socket",
                                              double(slot), nullptr, "id", double(slot), nullptr, "succeeded",
                                              succeeded ? 1.0 : 0.0, nullptr, "ip", 0.0, ip, "port", double(port),
                                              nullptr);
    CreateAsyncEvent(map, ASYNC_NETWORKING);
}
