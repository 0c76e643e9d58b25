#pragma once
// Non-blocking IPv4 datagram sockets and name resolution over BSD sockets. Errors are reported
// with the Winsock numbers that the rollback library's log texts print (10035 for would-block),
// so that logs read the same on every platform.
#include <cstdint>

#include <netinet/in.h>

constexpr int PLATFORM_UDP_WOULD_BLOCK = 10035;

// A datagram socket with address reuse, a zero linger and non-blocking reads; -1 on failure.
int PlatformUdp_Open();
// Binds to any address on the port (0 picks a free one).
bool PlatformUdp_Bind(int handle, uint16_t port);
// The port the socket is bound to, in host byte order.
bool PlatformUdp_BoundPort(int handle, uint16_t* port);
void PlatformUdp_Close(int handle);

// One sendto / recvfrom; -1 on failure, with PlatformUdp_LastError telling why.
int PlatformUdp_SendTo(int handle, const void* bytes, int length, int flags, const sockaddr* to, socklen_t toLength);
int PlatformUdp_RecvFrom(int handle, void* buffer, int capacity, sockaddr_in* from);
// The Winsock number of the last failed call of this thread.
int PlatformUdp_LastError();

// The first IPv4 address of the host (numeric or a name), in network byte order. On failure the
// resolver's error code is in *error.
bool PlatformUdp_ResolveIPv4(const char* host, uint32_t* address, int* error);
