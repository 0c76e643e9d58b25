#pragma once
// What the socket layer tells the remote debugger, whose server runs on the same sockets. The
// debugger fills the table when it is linked in; until then the calls do nothing.
class IBuffer;
class zqSocket;

struct NetworkDebuggerHooks
{
    // Its client finished the handshake.
    void (*connected)(zqSocket* socket);
    void (*disconnected)(zqSocket* socket);
    // A request of the debugger's framing, in the socket's grow buffer.
    void (*processPacket)(zqSocket* socket, IBuffer* packet);
};

extern NetworkDebuggerHooks g_NetworkDebuggerHooks;
