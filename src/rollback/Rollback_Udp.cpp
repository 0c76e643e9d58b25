/*
 * Sends and receives the library's datagrams on one non-blocking socket, counts the traffic and
 * sorts what arrives. Attach creates the socket and joins the poll list, so it must come before
 * SendTo. Tick then drains the socket, passing relay messages and peer messages to separate
 * callbacks. A socket that fails to open or bind stays at -1, after which sends and reads return
 * -1.
 */
#include "rollback/Rollback_Udp.h"

#include "platform/udp/Platform_Udp.h"
#include "rollback/Rollback_Log.h"
#include "rollback/Rollback_Relay_Msg.h"
#include "rollback/Rollback_Udp_Msg.h"

#include <cstring>

#include <arpa/inet.h>

// The next call on the same thread overwrites the text, so one log line can hold one address from
// here.
const char* Udp_AddressText(const sockaddr_in& address)
{
    thread_local char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

UdpSocket::UdpSocket(uint16_t port)
{
    _socket = PlatformUdp_Open();
    if (_socket < 0)
        return;
    if (!PlatformUdp_Bind(_socket, port)) {
        PlatformUdp_Close(_socket);
        _socket = -1;
        RollbackLog("UDP could not bind to port %d.\n", port);
        return;
    }
    // The port is read back because binding to port 0 lets the system choose one.
    if (!PlatformUdp_BoundPort(_socket, &_port)) {
        PlatformUdp_Close(_socket);
        _socket = -1;
        RollbackLog("UDP failed to get sockname\n");
        return;
    }
    RollbackLog("UDP bound to port %d.\n", _port);
}

UdpSocket::~UdpSocket()
{
    PlatformUdp_Close(_socket);
}

int UdpSocket::SendTo(const void* bytes, int length, int flags, const sockaddr* to, socklen_t toLength)
{
    const int result = _socket >= 0 ? PlatformUdp_SendTo(_socket, bytes, length, flags, to, toLength) : -1;
    if (result < 0)
        RollbackLog("unknown error in sendto (erro: %d  wsaerr: %d).\n", result, PlatformUdp_LastError());
    // The log line reads the destination as IPv4, so callers must pass a sockaddr_in even though
    // the type is general.
    const sockaddr_in* destination = reinterpret_cast<const sockaddr_in*>(to);
    RollbackLog("sent packet length %d to %s:%d (ret:%d).\n", length, Udp_AddressText(*destination),
                ntohs(destination->sin_port), result);
    return result;
}

int UdpSocket::RecvFrom(void* buffer, sockaddr_in* from, int capacity)
{
    if (_socket < 0)
        return -1;
    const int length = PlatformUdp_RecvFrom(_socket, buffer, capacity, from);
    if (length < 0) {
        const int error = PlatformUdp_LastError();
        // An empty socket is how a drain normally ends, so it is not logged.
        if (error != PLATFORM_UDP_WOULD_BLOCK)
            RollbackLog("recvfrom WSAGetLastError returned %d (%x).\n", error, error);
        return -1;
    }
    RollbackLog("recvfrom returned (len:%d  from:%s:%d).\n", length, Udp_AddressText(*from), ntohs(from->sin_port));
    return length;
}

void Udp::Attach(uint16_t port, PollList* poll, Callbacks* callbacks)
{
    // Set before registering, so that a poll cannot reach Tick without a receiver.
    _callbacks = callbacks;
    _socket = std::make_unique<UdpSocket>(port);
    poll->Register(this);
}

void Udp::SendTo(const void* bytes, int length, int flags, const sockaddr* to, socklen_t toLength)
{
    // Counted before the result is known, so failed sends are included. Only the payload is
    // measured, not the IP and UDP headers.
    ++packets_sent;
    bytes_sent += static_cast<uint32_t>(length);
    _socket->SendTo(bytes, length, flags, to, toLength);
}

void Udp::SetRelayServer(uint32_t address, uint16_t port)
{
    _has_relay_server = true;
    _relay_address = address;
    _relay_port = port;
}

bool Udp::Tick()
{
    if (_socket == nullptr)
        return true;
    uint8_t buffer[UDP_DATAGRAM_CAPACITY];
    for (;;) {
        sockaddr_in from{};
        const int length = _socket->RecvFrom(buffer, &from, static_cast<int>(sizeof buffer));
        // A length of 0 is an empty datagram, not the end of the drain.
        if (length < 0)
            break;
        ++packets_received;
        bytes_received += static_cast<uint32_t>(length);
        if (RelayMsg_HasMagic(buffer, length)) {
            // Anyone could send the magic: only the relay server speaks for the relay.
            if (!_has_relay_server || from.sin_addr.s_addr != _relay_address || from.sin_port != _relay_port) {
                RollbackLog("Ignoring relay datagram from %s:%d.\n", Udp_AddressText(from), ntohs(from.sin_port));
                continue;
            }
            UdpRelayMsg relay;
            relay.Read(buffer, length);
            _callbacks->OnRelayDatagram(from, relay, length);
            continue;
        }
        // Zeroed first, so fields beyond a short datagram read as 0; the length goes along for the
        // receiver to check.
        UdpMsg msg{};
        std::memcpy(&msg, buffer, static_cast<size_t>(length));
        _callbacks->OnDatagram(from, msg, length);
    }
    return true;
}
