/*
 * Builds and recognises the handshake words and frame headers, and moves packets between sockets
 * and data events. UnpackTQS finds where a received packet ends, and ReceivePacket strips its
 * header and posts the payload; WritePacket and SendWebSocket do the reverse. The client handshake
 * keeps its progress in the socket, so ProcessTQSHandshake must be called again while it returns
 * 1. The handshake does not wait for input, because ReadFixed polls. Each socket's m_sendBuffer
 * and m_packetBuffer are reused, so their contents last only until the next packet.
 */
#include "net/Network_Protocol.h"

#include "core/Console.h"
#include "core/CommandLine_Switches.h"
#include "core/Little_Endian.h"
#include "data/Buffer_Table.h"
#include "net/Network_Events.h"
#include "net/Network_Socket.h"
#include "net/WebSocket_Client.h"
#include "net/WebSocket_Frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

bool IsAsciiAlnum(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// The third word states the reply's own size, 16, and the fourth is zero.
void Handshake_Reply(uint8_t out[kHandshakeReplySize])
{
    WriteU32LE(out, kHandshakeReplyWord1);
    WriteU32LE(out + 4, kHandshakeReplyWord2);
    WriteU32LE(out + 8, kHandshakeReplySize);
    WriteU32LE(out + 12, 0);
}

void Handshake_Confirmation(uint8_t out[kHandshakeConfirmSize])
{
    WriteU32LE(out, kHandshakeConfirmWord1);
    WriteU32LE(out + 4, kHandshakeConfirmWord2);
    WriteU32LE(out + 8, kHandshakeConfirmSize);
}

// Only the first three words are compared, so 12 bytes are enough, but the third word must still
// say 16.
bool Handshake_IsReply(const uint8_t* data, size_t length)
{
    return length >= 12 && ReadU32LE(data) == kHandshakeReplyWord1 && ReadU32LE(data + 4) == kHandshakeReplyWord2 &&
           ReadU32LE(data + 8) == kHandshakeReplySize;
}

// The last word counts the payload without the header: for 5 bytes the words are the magic, 12 and
// 5.
void Frame_WriteHeader(uint8_t out[kFrameHeaderSize], uint32_t payloadLength)
{
    WriteU32LE(out, kFrameMagic);
    WriteU32LE(out + 4, kFrameHeaderSize);
    WriteU32LE(out + 8, payloadLength);
}

bool Frame_HasHeader(const uint8_t* data, size_t length)
{
    return length >= kFrameHeaderSize && ReadU32LE(data) == kFrameMagic && ReadU32LE(data + 4) == kFrameHeaderSize;
}

// Measures one packet and consumes nothing; the caller advances by *length and asks again. With 30
// bytes whose frame announces 10, *length is 22 and 8 bytes remain. Bytes without a known header
// are taken as one packet up to end. For Incomplete and TooLarge, *length is the number of bytes
// available.
TqsCut UnpackTQS(const uint8_t* begin, const uint8_t* end, size_t* length)
{
    const size_t available = size_t(end - begin);
    if (available == 0)
        return TqsCut::None;
    *length = available;
    if (available < kFrameHeaderSize)
        return TqsCut::Packet;
    const uint32_t magic = ReadU32LE(begin);
    const uint32_t word = ReadU32LE(begin + 4);
    // 64 bits keep the sum below from wrapping: an announced 0xFFFFFFFF plus 12 would be 11 in 32
    // bits and pass as a tiny packet.
    const uint64_t third = ReadU32LE(begin + 8);
    uint64_t needed;
    if (magic == kFrameMagic && word == kFrameHeaderSize)
        needed = kFrameHeaderSize + third;
    else if (magic == kDebugPacketMagic && word == kDebugPacketWord && third >= kFrameHeaderSize)
        // A debugger header announcing less than itself would cut empty packets forever: it is
        // read as any other start.
        needed = third;
    else
        return TqsCut::Packet;
    if (needed > uint64_t(std::numeric_limits<int32_t>::max()))
        return TqsCut::TooLarge;
    if (available < needed)
        return TqsCut::Incomplete;
    *length = size_t(needed);
    return TqsCut::Packet;
}

void ReceivePacket(zqSocket* socket, int32_t length, const uint8_t* data, int32_t messageType)
{
    if (g_NetworkDebug)
        Network_TraceDump("RCV : ", data, size_t(length));
    socket->m_packetBuffer.assign(data, data + length);
    const uint8_t* payload = socket->m_packetBuffer.data();
    int32_t size = length;
    // For 20 bytes announcing 100, the smaller of 100 and 8 is delivered. If they announce 5, the
    // 3 bytes after the payload are left out. Without a header the whole packet is payload.
    if (Frame_HasHeader(payload, size_t(length))) {
        // A datagram may announce more than it carries: the bytes present are delivered.
        size = int32_t(std::min<uint64_t>(ReadU32LE(payload + 8), uint64_t(length) - kFrameHeaderSize));
        payload += kFrameHeaderSize;
    }
    // If no buffer can be created the packet is dropped without an event. An empty payload still
    // gets a buffer of size 0 and an event.
    const int32_t buffer = Buffer_Create(size, eBuffer_Fixed, 1);
    if (buffer < 0)
        return;
    if (size > 0)
        std::memcpy(Buffer_Get(buffer)->m_pData, payload, size_t(size));
    NetworkEvent_Data(socket->m_slot, buffer, size, socket->m_address, socket->m_port, messageType);
}

// Header and payload go out in a single Send, so nothing can come between them; 5 bytes of payload
// make a send of 17. data must not point into m_sendBuffer, which is resized and overwritten
// before the copy.
int WritePacket(zqSocket* socket, const uint8_t* data, int32_t length)
{
    if (g_NetworkDebug)
        Network_TraceDump("WRI : ", data, size_t(length));
    socket->m_sendBuffer.resize(kFrameHeaderSize + size_t(length));
    Frame_WriteHeader(socket->m_sendBuffer.data(), uint32_t(length));
    if (length > 0)
        std::memcpy(socket->m_sendBuffer.data() + kFrameHeaderSize, data, size_t(length));
    return socket->Send(socket->m_sendBuffer.data(), int32_t(socket->m_sendBuffer.size()));
}

// An accepted connection writes its WebSocket frame here, while a client socket leaves that to
// m_pWsClient. When framed, the returned length includes the 12 header bytes: 5 bytes of data
// return 17.
int SendWebSocket(zqSocket* socket, const uint8_t* data, int32_t length, bool framed, bool text)
{
    const bool accepted = socket->m_pServer != nullptr && socket->IsWebSocket();
    if (!accepted && socket->m_pWsClient == nullptr)
        return -1;
    std::vector<uint8_t> message;
    if (framed) {
        message.resize(kFrameHeaderSize + size_t(length));
        Frame_WriteHeader(message.data(), uint32_t(length));
        if (length > 0)
            std::memcpy(message.data() + kFrameHeaderSize, data, size_t(length));
        data = message.data();
        length = int32_t(message.size());
    }
    if (!accepted)
        return socket->m_pWsClient->Send(data, length, text) ? length : -1;
    // size goes in as the room available. If the first write fails, size is used as the room
    // needed and the write is repeated; after that it is the length to send, which may be less
    // than the buffer holds.
    size_t size = socket->m_sendBuffer.size();
    if (!WsFrame_Write(socket->m_sendBuffer.data(), &size, data, size_t(length), text)) {
        socket->m_sendBuffer.resize(size);
        WsFrame_Write(socket->m_sendBuffer.data(), &size, data, size_t(length), text);
    }
    return socket->Send(socket->m_sendBuffer.data(), int32_t(size)) == int(size) ? length : -1;
}

// Takes all count bytes or none, so a handshake step can simply be retried on a later call.
int ReadFixed(zqSocket* socket, uint8_t* destination, int32_t count)
{
    if (socket->m_pWsClient != nullptr) {
        const uint8_t* bytes;
        int32_t length;
        bool text;
        if (!socket->m_pWsClient->Receive(&bytes, &length, &text))
            return socket->m_pWsClient->IsClosed() ? 0 : 1;
        // A WebSocket message arrives whole, so one of another length can never be completed by
        // waiting and counts as a failure.
        if (length != count)
            return 0;
        std::memcpy(destination, bytes, size_t(count));
        return 2;
    }
    if (socket->m_socket == kNoPlatformSocket)
        return 0;
    const int ready = PlatformSocket_Wait(socket->m_socket, kSocketReadable, 0);
    if (ready < 0 || (ready & kSocketFailed))
        return 0;
    if (ready == 0)
        return 1;
    const int pending = PlatformSocket_Pending(socket->m_socket);
    if (pending < 0)
        return 0;
    // Readable with nothing waiting: the peer has closed.
    if (pending == 0)
        return 0;
    // Too few bytes are left in the socket: with 10 of the 18 greeting bytes waiting, this returns
    // 1 and the next call sees them all again.
    if (pending < count)
        return 1;
    return PlatformSocket_Receive(socket->m_socket, destination, size_t(count)) == count ? 2 : 0;
}

int ProcessTQSHandshake(zqSocket* socket)
{
    const int64_t now = g_pNetworkClock();
    // The limit is g_ConnectTimeout times 1000 in clock units, so a setting of 5 allows 5000. Step
    // 0 ignores the result, since it sets the start time itself.
    const bool timedOut = now - socket->m_handshakeStart > int64_t(g_ConnectTimeout) * 1000;
    switch (socket->m_handshakeStep) {
    case 0:
        socket->m_handshakeStart = now;
        if (!socket->m_bEngineProtocol) {
            g_pDebugConsole->Printf("ProcessTQSHandshake shouldn't happen %d\n", socket->m_slot);
            return 2;
        }
        g_pDebugConsole->Printf("Starting TQS handshake for socket(%d) at t=%lld\n", socket->m_slot,
                                static_cast<long long>(now));
        socket->m_handshakeStep = 1;
        return 1;
    case 1: {
        uint8_t greeting[kHandshakeGreetingSize];
        const int read = ReadFixed(socket, greeting, int32_t(sizeof greeting));
        // The timeout counts only while bytes are still awaited; a greeting that is already there
        // is accepted even after the limit.
        if (read == 1) {
            if (!timedOut)
                return 1;
            g_pDebugConsole->Printf("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", socket->m_slot,
                                    static_cast<long long>(socket->m_handshakeStart), static_cast<long long>(now));
            return 0;
        }
        // The read result is tested first, because after a failed read greeting holds nothing to
        // compare.
        if (read == 0 || std::memcmp(greeting, kHandshakeGreeting, sizeof greeting) != 0) {
            g_pDebugConsole->Printf("Socket(%d): Handshake step 1 failed (format mismatch).\n", socket->m_slot);
            return 0;
        }
        uint8_t reply[kHandshakeReplySize];
        Handshake_Reply(reply);
        if (socket->m_pWsClient != nullptr)
            socket->m_pWsClient->Send(reply, int32_t(sizeof reply), false);
        else
            socket->Send(reply, int32_t(sizeof reply));
        g_pDebugConsole->Printf("Socket(%d): Handshake step 1 completed.\n", socket->m_slot);
        // Restarting the clock gives the confirmation a full timeout of its own. Step 3 is handled
        // by the default case below.
        socket->m_handshakeStart = now;
        socket->m_handshakeStep = 3;
        return 1;
    }
    default: {
        uint8_t confirmation[kHandshakeConfirmSize];
        const int read = ReadFixed(socket, confirmation, int32_t(sizeof confirmation));
        if (read == 1) {
            if (!timedOut)
                return 1;
            g_pDebugConsole->Printf("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", socket->m_slot,
                                    static_cast<long long>(socket->m_handshakeStart), static_cast<long long>(now));
            return 0;
        }
        if (read == 2) {
            // All three words must match. A mismatch and a failed read both end in the format
            // mismatch line and return 0.
            const uint32_t sig1 = ReadU32LE(confirmation), sig2 = ReadU32LE(confirmation + 4);
            const uint32_t size = ReadU32LE(confirmation + 8);
            if (sig1 == kHandshakeConfirmWord1 && sig2 == kHandshakeConfirmWord2 && size == kHandshakeConfirmSize) {
                g_pDebugConsole->Printf("ProcessTQSHandshakeData2 returning true %d\n", socket->m_slot);
                g_pDebugConsole->Printf("Socket(%d): Handshake completed.\n", socket->m_slot);
                return 2;
            }
            g_pDebugConsole->Printf("ProcessTQSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", int32_t(sig1),
                                    int32_t(sig2), int32_t(size));
        }
        g_pDebugConsole->Printf("Socket(%d): Handshake step 2 failed (format mismatch).\n", socket->m_slot);
        return 0;
    }
    }
}

void Network_TraceDump(const char* label, const uint8_t* data, size_t length)
{
    g_pDebugConsole->Printf("%s", label);
    for (size_t row = 0; row < length; row += 16) {
        const size_t end = std::min(length, row + 16);
        // The longest row fits: 12 characters of offset, 48 of hex, a tab, 32 of text and the zero
        // make 94 of the 112 bytes.
        char line[16 * 3 + 16 * 2 + 32];
        int at = std::snprintf(line, sizeof line, "%08x :: ", unsigned(row));
        for (size_t i = row; i < end; ++i)
            at += std::snprintf(line + at, sizeof line - size_t(at), " %02x", data[i]);
        at += std::snprintf(line + at, sizeof line - size_t(at), "\t");
        // Bytes other than ASCII letters and digits are shown as dots, so control bytes and zeros
        // cannot cut or garble the line.
        for (size_t i = row; i < end; ++i)
            at += std::snprintf(line + at, sizeof line - size_t(at), " %c",
                                IsAsciiAlnum(data[i]) ? char(data[i]) : '.');
        g_pDebugConsole->Printf("%s\n", line);
    }
}
