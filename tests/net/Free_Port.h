#pragma once
// A free local port of the kind (stream or datagram): the system picks one for a socket that is
// closed again at once.
#include "platform/socket/Platform_Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

inline int FreePort(bool stream = true)
{
    const PlatformSocket s = PlatformSocket_Open(stream);
    PlatformSocket_Bind(s, 0);
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(s, reinterpret_cast<sockaddr*>(&local), &size);
    PlatformSocket_Close(s);
    return ntohs(local.sin_port);
}
