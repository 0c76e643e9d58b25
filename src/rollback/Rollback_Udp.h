#pragma once
// The rollback library's datagram transport: a non-blocking socket, traffic counters, and the
// routing of each datagram to the peer protocol or the relay protocol. Separate from the
// script sockets.
#include "rollback/Rollback_Poll.h"

#include <cstdint>
#include <memory>

#include <netinet/in.h>

struct UdpMsg;
struct UdpRelayMsg;

class UdpBackend
{
public:
    virtual ~UdpBackend() = default;
    virtual int SendTo(const void* bytes, int length, int flags, const sockaddr* to, socklen_t toLength) = 0;
    // The datagram's length, or -1 when none could be read.
    virtual int RecvFrom(void* buffer, sockaddr_in* from, int capacity) = 0;
};

class UdpSocket : public UdpBackend
{
public:
    explicit UdpSocket(uint16_t port);
    ~UdpSocket() override;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int SendTo(const void* bytes, int length, int flags, const sockaddr* to, socklen_t toLength) override;
    int RecvFrom(void* buffer, sockaddr_in* from, int capacity) override;
    bool IsOpen() const { return _socket >= 0; }
    uint16_t Port() const { return _port; }

private:
    int _socket = -1;
    uint16_t _port = 0;
};

class Udp : public IPollSink
{
public:
    class Callbacks
    {
    public:
        virtual ~Callbacks() = default;
        virtual void OnDatagram(const sockaddr_in& from, const UdpMsg& msg, int length) = 0;
        virtual void OnRelayDatagram(const sockaddr_in& from, const UdpRelayMsg& msg, int length) = 0;
    };

    void Attach(uint16_t port, PollList* poll, Callbacks* callbacks);
    void SendTo(const void* bytes, int length, int flags, const sockaddr* to, socklen_t toLength);
    // Relay control datagrams are taken only from this address and port (network byte order);
    // without one they are all refused.
    void SetRelayServer(uint32_t address, uint16_t port);
    bool Tick() override;
    // The bound port (host byte order); 0 when the socket could not be opened.
    uint16_t Port() const { return _socket != nullptr && _socket->IsOpen() ? _socket->Port() : 0; }

    uint32_t packets_sent = 0;
    uint32_t packets_received = 0;
    uint32_t bytes_sent = 0;
    uint32_t bytes_received = 0;

private:
    std::unique_ptr<UdpSocket> _socket;
    Callbacks* _callbacks = nullptr;
    bool _has_relay_server = false;
    uint32_t _relay_address = 0;
    uint16_t _relay_port = 0;
};

// Dotted text of an address, for log lines (one static buffer per thread).
const char* Udp_AddressText(const sockaddr_in& address);
