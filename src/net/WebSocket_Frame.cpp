/*
 * Turns a socket's byte stream into whole WebSocket messages and builds the frames that go out.
 * WsFrame_Read joins the bytes left in m_wsPending with the new ones, has WsFrame_ParseHeader
 * check each frame, then dispatches on its opcode: data goes to the callback, a ping is answered
 * with a pong. A cut-off frame returns to m_wsPending for the next call, while m_wsMessage and
 * m_bWsText carry a fragmented message across calls. Outgoing frames all pass through
 * WsFrame_WriteFrame.
 */
#include "net/WebSocket_Frame.h"

#include "core/Console.h"
#include "net/Network_Socket.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Lengths are handed on as int32_t elsewhere, so this bounds one frame's payload as well as a
// message assembled from fragments.
constexpr uint64_t kMaxMessage = uint64_t(std::numeric_limits<int32_t>::max());

} // namespace

// Fills the header as far as the bytes reach. Frame means that header and payload are both
// present, so the caller may index the payload without further checks.
WsParse WsFrame_ParseHeader(const uint8_t* bytes, size_t count, WsFrameHeader* header)
{
    if (count < 2)
        return WsParse::Incomplete;
    header->byte0 = bytes[0];
    header->opcode = bytes[0] & 0x0F;
    header->final = (bytes[0] & 0x80) != 0;
    header->masked = (bytes[1] & 0x80) != 0;
    uint64_t length = bytes[1] & 0x7F;
    size_t at = 2;
    // A 7-bit length of 126 or 127 is a marker: the real length follows in 2 or 8 bytes, high byte
    // first. For example 126, 0x01, 0x2C gives (1 << 8) | 0x2C = 300.
    const size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (count < at + extra)
        return WsParse::Incomplete;
    if (extra != 0) {
        length = 0;
        for (size_t i = 0; i < extra; ++i)
            length = (length << 8) | bytes[at + i];
        at += extra;
    }
    if (header->masked) {
        if (count < at + 4)
            return WsParse::Incomplete;
        std::memcpy(header->mask, bytes + at, 4);
        at += 4;
    }
    header->payloadLength = length;
    header->headerSize = at;
    // Tested before completeness, so an oversized frame is refused from its header alone instead
    // of being buffered; payloadLength is already set for the caller's log line.
    if (length > kMaxMessage)
        return WsParse::TooLarge;
    // The checks above guarantee count >= at, so the unsigned subtraction can't wrap.
    return count - at < length ? WsParse::Incomplete : WsParse::Frame;
}

// XOR is its own inverse, so the same call masks and unmasks. The pattern starts at mask[0], so
// payload must point at the start of the frame's payload.
void WsFrame_Mask(uint8_t* payload, size_t length, const uint8_t mask[4])
{
    for (size_t i = 0; i < length; ++i)
        payload[i] ^= mask[i % 4];
}

size_t WsFrame_HeaderSize(uint64_t length, bool masked)
{
    return (length <= 125 ? 2 : length <= 65535 ? 4 : 10) + (masked ? 4 : 0);
}

bool WsFrame_WriteFrame(uint8_t* destination, size_t* size, uint8_t opcode, bool final, const uint8_t* data,
                        size_t length, const uint8_t* mask)
{
    const size_t header = WsFrame_HeaderSize(length, mask != nullptr);
    // A null destination is a pure size query: *size receives header plus payload and nothing is
    // written.
    if (destination == nullptr || *size < header + length) {
        *size = header + length;
        return false;
    }
    uint8_t* p = destination;
    *p++ = uint8_t((final ? 0x80 : 0) | opcode);
    const uint8_t maskBit = mask != nullptr ? 0x80 : 0;
    if (length <= 125) {
        *p++ = uint8_t(maskBit | length);
    } else if (length <= 65535) {
        *p++ = uint8_t(maskBit | 126);
        *p++ = uint8_t(length >> 8);
        *p++ = uint8_t(length);
    } else {
        *p++ = uint8_t(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            *p++ = uint8_t(uint64_t(length) >> shift);
    }
    // The mask key sits between the length and the payload, and a null mask leaves out both the
    // key and the mask bit.
    if (mask != nullptr) {
        std::memcpy(p, mask, 4);
        p += 4;
    }
    // A payload built in place already sits at p and needs no copy.
    if (length > 0 && data != p)
        std::memcpy(p, data, length);
    // Masking comes after the copy, so a separate source buffer stays unmasked.
    if (mask != nullptr)
        WsFrame_Mask(p, length, mask);
    *size = header + length;
    return true;
}

bool WsFrame_Write(uint8_t* destination, size_t* size, const uint8_t* data, size_t length, bool text)
{
    return WsFrame_WriteFrame(destination, size, text ? eWsOpcode_Text : eWsOpcode_Binary, true, data, length,
                              nullptr);
}

WsRead WsFrame_Read(zqSocket* socket, const uint8_t* begin, const uint8_t* end, const WsMessageFn& message)
{
    std::vector<uint8_t> bytes;
    // Taking the pending bytes into a local empties the member and keeps the payloads alive even
    // if the callback gets rid of the socket.
    bytes.swap(socket->m_wsPending);
    bytes.insert(bytes.end(), begin, end);
    size_t at = 0;
    // Copied up front so that the log lines need no access to the socket.
    const int32_t slot = socket->m_slot;
    while (at < bytes.size()) {
        WsFrameHeader header;
        const WsParse parse = WsFrame_ParseHeader(bytes.data() + at, bytes.size() - at, &header);
        if (parse == WsParse::TooLarge) {
            g_pDebugConsole->Printf("Socket(%d): WebSocket frame of %llu bytes is too large, closing.\n", slot,
                                    static_cast<unsigned long long>(header.payloadLength));
            return WsRead::TooLarge;
        }
        if (parse == WsParse::Incomplete) {
            // Keeps the whole unfinished frame, header included, because parsing restarts at its
            // first byte next time.
            socket->m_wsPending.assign(bytes.begin() + std::ptrdiff_t(at), bytes.end());
            return WsRead::Done;
        }
        uint8_t* payload = bytes.data() + at + header.headerSize;
        const size_t length = size_t(header.payloadLength);
        const size_t frameEnd = at + header.headerSize + length;
        switch (header.opcode) {
        case eWsOpcode_Continuation:
        case eWsOpcode_Text:
        case eWsOpcode_Binary: {
            if (header.masked)
                WsFrame_Mask(payload, length, header.mask);
            // Continuations carry no type of their own, so the one from the first fragment stays
            // in force.
            if (header.opcode != eWsOpcode_Continuation)
                socket->m_bWsText = header.opcode == eWsOpcode_Text;
            const bool single = header.final && header.opcode != eWsOpcode_Continuation;
            // An unfragmented message is passed straight from the read buffer, without a copy
            // through m_wsMessage.
            if (single) {
                socket->m_wsMessage.clear();
                // After a false the socket must not be touched again, hence the immediate return.
                if (!message(payload, length, socket->m_bWsText))
                    return WsRead::Stopped;
                break;
            }
            if (header.opcode != eWsOpcode_Continuation)
                socket->m_wsMessage.clear();
            // Each fragment passed the frame limit alone; this bounds their sum before it is
            // stored.
            if (socket->m_wsMessage.size() + length > kMaxMessage) {
                g_pDebugConsole->Printf("Socket(%d): WebSocket message is too large, closing.\n", slot);
                return WsRead::TooLarge;
            }
            socket->m_wsMessage.insert(socket->m_wsMessage.end(), payload, payload + length);
            if (header.final) {
                std::vector<uint8_t> whole;
                // Moving the message to a local leaves m_wsMessage empty for the next one and
                // keeps the bytes valid throughout the callback.
                whole.swap(socket->m_wsMessage);
                if (!message(whole.data(), whole.size(), socket->m_bWsText))
                    return WsRead::Stopped;
            }
            break;
        }
        case eWsOpcode_Ping: {
            if (header.masked)
                WsFrame_Mask(payload, length, header.mask);
            // The first call only measures, the second writes. The pong echoes the ping's payload
            // and leaves m_wsMessage alone, so a ping may arrive between fragments.
            size_t size = 0;
            WsFrame_WriteFrame(nullptr, &size, eWsOpcode_Pong, header.final, payload, length, nullptr);
            std::vector<uint8_t> pong(size);
            WsFrame_WriteFrame(pong.data(), &size, eWsOpcode_Pong, header.final, payload, length, nullptr);
            socket->Send(pong.data(), int32_t(size));
            break;
        }
        case eWsOpcode_Pong:
            break;
        case eWsOpcode_Close:
            if (length >= 2) {
                // Only the two code bytes are read, so only they are unmasked; 0x03 0xE8 logs as
                // 1000.
                if (header.masked)
                    WsFrame_Mask(payload, 2, header.mask);
                g_pDebugConsole->Printf("Socket(%d): Connection closed, error code %d.\n", slot,
                                        (payload[0] << 8) | payload[1]);
            } else {
                g_pDebugConsole->Printf("Socket(%d): Connection closed, no error.\n", slot);
            }
            // Bytes behind a close frame are dropped, since m_wsPending was emptied at the start.
            return WsRead::Done;
        default:
            g_pDebugConsole->Printf("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", slot,
                                    header.opcode, header.byte0, int32_t(bytes.size() - at));
            return WsRead::Done;
        }
        at = frameEnd;
    }
    return WsRead::Done;
}
