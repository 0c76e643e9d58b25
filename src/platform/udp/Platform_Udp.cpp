/*
 * Wraps non-blocking IPv4 datagram sockets for callers that expect Winsock error numbers. Socket
 * calls that report a failure pass errno through Failed, which stores the translated number for
 * the calling thread, where LastError finds it. Name lookup stands apart and hands its error code
 * straight to the caller.
 */
#include "platform/udp/Platform_Udp.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Success does not reset this, so it means something only right after a call has failed.
thread_local int t_lastError = 0;

// An errno without a case comes back as the system's own number.
int WinsockNumber(int error)
{
    switch (error) {
    case EAGAIN: return PLATFORM_UDP_WOULD_BLOCK;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case ENOTSOCK: return 10038;
    case EMSGSIZE: return 10040;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    default: return error;
    }
}

// Must run straight after the failing call, before anything else can change errno. Its -1 doubles
// as the caller's result.
int Failed()
{
    t_lastError = WinsockNumber(errno);
    return -1;
}

} // namespace

int PlatformUdp_Open()
{
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    if (handle < 0)
        return Failed();
    const int on = 1;
    // Has to be set before the bind to have an effect on it.
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const linger noLinger{0, 0};
    setsockopt(handle, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    const int flags = fcntl(handle, F_GETFL, 0);
    // Adds to the flags already set instead of replacing them. From here on, a receive with
    // nothing waiting fails with PLATFORM_UDP_WOULD_BLOCK.
    fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    fcntl(handle, F_SETFD, FD_CLOEXEC);
    return handle;
}

bool PlatformUdp_Bind(int handle, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Failed();
        return false;
    }
    return true;
}

// Tells which port the system picked after a bind to port 0. The result is in host byte order.
bool PlatformUdp_BoundPort(int handle, uint16_t* port)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Failed();
        return false;
    }
    *port = ntohs(address.sin_port);
    return true;
}

void PlatformUdp_Close(int handle)
{
    // A failed Open's -1 can be passed in and is ignored.
    if (handle >= 0)
        close(handle);
}

int PlatformUdp_SendTo(int handle, const void* bytes, int length, int flags, const sockaddr* to, socklen_t toLength)
{
    // MSG_NOSIGNAL is added to whatever flags the caller gives, so a failed send comes back as an
    // error and not as SIGPIPE.
    const ssize_t sent = sendto(handle, bytes, static_cast<size_t>(length), flags | MSG_NOSIGNAL, to, toLength);
    return sent < 0 ? Failed() : static_cast<int>(sent);
}

int PlatformUdp_RecvFrom(int handle, void* buffer, int capacity, sockaddr_in* from)
{
    socklen_t length = sizeof *from;
    const ssize_t got =
        recvfrom(handle, buffer, static_cast<size_t>(capacity), 0, reinterpret_cast<sockaddr*>(from), &length);
    // 0 is an empty datagram, not an end of stream. A datagram longer than `capacity` is cut to it
    // and the rest is lost.
    return got < 0 ? Failed() : static_cast<int>(got);
}

int PlatformUdp_LastError()
{
    return t_lastError;
}

// Gives the first address found, in network byte order, and may wait on a name server. On failure
// `error` holds a getaddrinfo code, not a Winsock number, and LastError is unchanged.
bool PlatformUdp_ResolveIPv4(const char* host, uint32_t* address, int* error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps the same address from being listed once per type; the address serves
    // for UDP as well.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    const int code = getaddrinfo(host, nullptr, &hints, &results);
    if (code != 0 || results == nullptr) {
        *error = code;
        return false;
    }
    *address = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(results);
    return true;
}
