#pragma once
// The WebSocket client of a script socket of type 6 or 7: the socket asks it each frame whether
// the connection has opened, sends whole messages through it and takes whole messages from it.
#include "net/WebSocket_Url.h"

#include <cstddef>
#include <cstdint>

enum : int32_t {
    eWsClientState_Connecting = 0,
    eWsClientState_Open = 1,
    eWsClientState_Failed = 2,
};

class WebSocketClient
{
public:
    virtual ~WebSocketClient() = default;
    virtual int32_t GetState() = 0;
    // Waits up to the milliseconds (negative: no limit) for the connection to open or fail.
    virtual int32_t Wait(int32_t milliseconds) = 0;
    // Queues a whole message; false when the connection is not open, or when the bytes would
    // take what it holds unsent past the bound every connection has (then nothing is queued).
    virtual bool Send(const uint8_t* data, int32_t length, bool text) = 0;
    // Payload bytes of messages sent that have not all gone to the server yet.
    virtual size_t Unsent() = 0;
    // A whole message when one is ready; its bytes stay valid until the next Receive.
    virtual bool Receive(const uint8_t** data, int32_t* length, bool* text) = 0;
    virtual bool IsClosed() = 0;
    // How often the connection thread has waited on its socket since the connection opened: a
    // thread that spins instead of waiting shows here.
    virtual uint64_t SocketWaits() = 0;
};

// Starts connecting at once (on a thread of its own) and returns.
WebSocketClient* WebSocketClient_Create(int32_t socketId, const WebSocketUrl& url);
