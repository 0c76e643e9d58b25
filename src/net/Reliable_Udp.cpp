/*
 * Adds checksums, duplicate detection and resending to datagrams. SendKept builds each outgoing
 * packet and puts it on the resend list, where it stays until the peer's acknowledgement arrives
 * or a resend fails. Rely_ReceivePacket checks what comes in and records its number with the peer;
 * Rely_Tick sends the gathered numbers back and repeats what is overdue. The lists and the counter
 * are shared by all sockets and have no lock of their own, so callers hold the socket lock.
 */
#include "net/Reliable_Udp.h"

#include "core/Console.h"
#include "core/Crc32.h"
#include "core/Little_Endian.h"
#include "data/Buffer_Table.h"
#include "net/Network_Socket.h"

#include <cstring>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace {

enum : uint8_t {
    eRely_Unreliable = 0,
    eRely_Reliable = 1,
    eRely_Ack = 2,
};

constexpr int kRingSize = 255;
constexpr float kResendInterval = 3.0f;
constexpr float kAckInterval = 1.0f;

struct RelyPeer
{
    std::string address;
    int port;
    int32_t socket;
    // The last 255 numbers, kept to spot duplicates; those from `tail` up to `head` still wait to
    // be acknowledged. Zero marks an unused entry, as numbering starts at 1.
    uint32_t received[kRingSize] = {};
    uint8_t tail = 0, head = 0;
    int64_t lastAck;
};

struct RelyResend
{
    uint32_t sequence;
    int32_t buffer;
    std::string address;
    int port;
    int32_t socket;
    int64_t sent;
};

uint32_t g_RelySequence = 1;
std::list<RelyPeer> g_RelyPeers;
std::list<RelyResend> g_RelyResendList;

float SecondsSince(int64_t then)
{
    return float(g_pNetworkClock() - then) / 1000000.0f;
}

// Tolerates a buffer that is already gone from the buffer table.
void DeleteBuffer(int32_t buffer)
{
    if (Buffer_Get(buffer) != nullptr)
        Buffer_Delete(buffer);
}

// Builds a checksummed packet of the type in a new buffer, sends it and keeps it for resending;
// answers what the send gave.
int SendKept(int32_t slot, const char* address, int port, uint8_t type, const uint8_t* payload, int32_t size)
{
    // One counter serves all peers, so a receiver sees gaps and may only compare numbers for
    // equality.
    const uint32_t sequence = g_RelySequence++;
    const int32_t buffer = Buffer_Create(kRelyHeaderSize + size, eBuffer_Fast, 1);
    if (buffer < 0)
        return -1;
    uint8_t* packet = Buffer_Get(buffer)->m_pData;
    std::memset(packet, 0, kRelyHeaderSize);
    packet[4] = type;
    WriteU32LE(packet + 8, sequence);
    if (size > 0)
        std::memcpy(packet + kRelyHeaderSize, payload, size_t(size));
    // Written last, since it covers everything behind itself: for a 20-byte payload, 28 of the
    // packet's 32 bytes.
    WriteU32LE(packet, Crc32Buffer(packet + 4, size_t(kRelyHeaderSize + size - 4)));
    const int sent = Network_SendUdp(slot, address, port, packet, kRelyHeaderSize + size, false);
    // Kept even when the send failed; Rely_Tick then tries it again after the resend interval.
    g_RelyResendList.push_back({sequence, buffer, address, port, slot, g_pNetworkClock()});
    return sent;
}

RelyPeer* FindPeer(int32_t slot, const char* address, int port)
{
    for (RelyPeer& peer : g_RelyPeers)
        if (peer.socket == slot && peer.port == port && peer.address == address)
            return &peer;
    return nullptr;
}

void SendAcks(RelyPeer& peer)
{
    if (peer.tail == peer.head)
        return;
    std::vector<uint8_t> numbers;
    for (int i = peer.tail; i != peer.head; i = (i + 1) % kRingSize) {
        uint8_t word[4];
        WriteU32LE(word, peer.received[i]);
        numbers.insert(numbers.end(), word, word + 4);
    }
    // Acknowledgements are themselves numbered and kept for resending, which is why a duplicate
    // needs no second one.
    SendKept(peer.socket, peer.address.c_str(), peer.port, eRely_Ack, numbers.data(), int32_t(numbers.size()));
    peer.tail = peer.head;
    peer.lastAck = g_pNetworkClock();
}

} // namespace

int Rely_SendReliable(int32_t slot, const char* address, int port, const uint8_t* data, int32_t size)
{
    const int sent = SendKept(slot, address, port, eRely_Reliable, data, size);
    if (sent < 0)
        return sent;
    // Takes the header off again: 32 bytes sent for a 20-byte payload answer 20.
    return sent <= kRelyHeaderSize ? -4 : sent - kRelyHeaderSize;
}

bool Rely_RecordReceived(int32_t slot, const char* address, int port, uint32_t sequence)
{
    RelyPeer* peer = FindPeer(slot, address, port);
    if (peer == nullptr) {
        g_RelyPeers.push_back({address, port, slot});
        peer = &g_RelyPeers.back();
        peer->lastAck = g_pNetworkClock();
    } else {
        for (uint32_t seen : peer->received) {
            if (seen == sequence) {
                g_pDebugConsole->Printf("Already received packet %d from %s:%d\n", int32_t(sequence), address, port);
                return false;
            }
        }
    }
    peer->received[peer->head] = sequence;
    peer->head = uint8_t((peer->head + 1) % kRingSize);
    // With 254 numbers waiting, one more would bring `head` round to `tail` and make the ring look
    // empty, so they go out now, as a packet of 12 + 254 * 4 = 1028 bytes.
    if ((peer->head - peer->tail + kRingSize) % kRingSize == kRingSize - 1)
        SendAcks(*peer);
    return true;
}

bool Rely_ReceivePacket(int32_t slot, const uint8_t* datagram, int32_t length, const char* address, int port,
                        int32_t* payloadOffset)
{
    if (length < 4 || ReadU32LE(datagram) != Crc32Buffer(datagram + 4, size_t(length - 4))) {
        g_pDebugConsole->Printf("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return false;
    }
    // 0xFF matches no known type, so a packet too short to have one is discarded as malformed
    // below.
    const uint8_t type = length >= 5 ? datagram[4] : 0xFF;
    if (type == eRely_Unreliable && length >= 8) {
        *payloadOffset = 8;
        return true;
    }
    if ((type != eRely_Reliable && type != eRely_Ack) || length < kRelyHeaderSize) {
        g_pDebugConsole->Printf("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return false;
    }
    if (!Rely_RecordReceived(slot, address, port, ReadU32LE(datagram + 8)))
        return false;
    if (type == eRely_Reliable) {
        *payloadOffset = kRelyHeaderSize;
        return true;
    }
    // Reads whole numbers only: a 22-byte packet gives those at 12 and 16, and its last 2 bytes
    // are ignored.
    for (int32_t at = kRelyHeaderSize; at + 4 <= length; at += 4) {
        const uint32_t acknowledged = ReadU32LE(datagram + at);
        // Only this socket's own packet to the acknowledging end goes: a forged acknowledgement
        // from elsewhere must not cancel a resend.
        for (auto it = g_RelyResendList.begin(); it != g_RelyResendList.end(); ++it) {
            if (it->sequence == acknowledged && it->socket == slot && it->port == port && it->address == address) {
                DeleteBuffer(it->buffer);
                g_RelyResendList.erase(it);
                break;
            }
        }
    }
    return false;
}

void Rely_Tick()
{
    for (RelyPeer& peer : g_RelyPeers)
        if (SecondsSince(peer.lastAck) > kAckInterval)
            SendAcks(peer);
    auto it = g_RelyResendList.begin();
    const auto stop = g_RelyResendList.end();
    std::list<RelyResend> resent;
    // New and resent entries join at the back, so the list runs from oldest to newest and the loop
    // can stop at the first one not yet due.
    while (it != stop && SecondsSince(it->sent) > kResendInterval) {
        // Steps on first, because `due` is erased or moved to another list below.
        auto due = it++;
        IBuffer* buffer = Buffer_Get(due->buffer);
        const int sent = buffer == nullptr ? -1
                                           : Network_SendUdp(due->socket, due->address.c_str(), due->port,
                                                             buffer->m_pData, buffer->m_Size, false);
        // A slot without a socket also answers -1, so packets of a freed socket leave the list
        // here.
        if (sent < 0) {
            DeleteBuffer(due->buffer);
            g_RelyResendList.erase(due);
            continue;
        }
        due->sent = g_pNetworkClock();
        resent.splice(resent.end(), g_RelyResendList, due);
    }
    g_RelyResendList.splice(g_RelyResendList.end(), resent);
}

void Rely_Reset()
{
    for (const RelyResend& entry : g_RelyResendList)
        DeleteBuffer(entry.buffer);
    g_RelyResendList.clear();
    g_RelyPeers.clear();
    g_RelySequence = 1;
}
