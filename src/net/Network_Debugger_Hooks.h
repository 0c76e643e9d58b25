#pragma once
// What the socket layer tells the remote debugger, whose server runs on the same sockets. The
// debugger fills the table when it is linked in; until then the calls do nothing.
#include <cstdint>

class zqSocket;

struct NetworkDebuggerHooks
{
    // Its client finished the handshake.
    void (*connected)(zqSocket* socket);
    void (*disconnected)(zqSocket* socket);
    // A request of the debugger's framing; the socket's grow buffer (m_pDebugBuffer) is its reply
    // buffer.
    void (*processPacket)(zqSocket* socket, const uint8_t* data, int32_t length);
};

extern NetworkDebuggerHooks g_NetworkDebuggerHooks;
