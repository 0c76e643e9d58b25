// The HTTP upgrade that turns an accepted connection of a WebSocket server into a WebSocket.
#include "net/Network_Server.h"

#include "core/Base64.h"
#include "core/Console.h"
#include "core/Digest.h"
#include "net/Network_Events.h"
#include "net/Network_Protocol.h"
#include "net/Network_Socket.h"

#include <cstring>
#include <string_view>

namespace {

// Fixed by the WebSocket standard; clients compute with the same text, so any change makes them
// reject the reply.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

} // namespace

// Returns null on success, otherwise the reason as a literal for the log. The three headers may
// come in any order, and if the key is repeated the last one wins.
const char* WsUpgrade_Parse(const char* request, size_t length, std::string* key)
{
    if (length < 4 || std::memcmp(request, "GET", 3) != 0)
        return "first packet isn't a HTTP request";
    bool haveKey = false, haveConnection = false, haveUpgrade = false;
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        // A line ends at CR, LF or both. Each pass consumes at least one character, so the loop
        // ends even on blank lines.
        while (end < length && request[end] != '\r' && request[end] != '\n')
            ++end;
        const std::string_view line(request + at, end - at);
        at = end;
        if (at < length && request[at] == '\r')
            ++at;
        if (at < length && request[at] == '\n')
            ++at;
        const size_t colon = line.find(':');
        // Skips the request line when it has no colon, and the blank line that ends the headers.
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, colon);
        // The value starts two characters after the colon.
        const std::string_view value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
        if (name == "Upgrade") {
            // Compares just the first nine characters, so text after "websocket" is accepted. With
            // "Upgrade: websocket" the colon is at 7 and the value starts at 9.
            if (value.substr(0, 9) != "websocket")
                return "'Upgrade' is not 'websocket'";
            haveUpgrade = true;
        } else if (name == "Connection") {
            // A search rather than a comparison, because the header can list several options, as
            // in "keep-alive, Upgrade".
            if (value.find("Upgrade") == std::string_view::npos)
                return "'Connection' does not contain 'Upgrade'";
            haveConnection = true;
        } else if (name == "Sec-WebSocket-Key") {
            key->assign(value);
            haveKey = true;
        }
    }
    if (!haveKey)
        return "'Sec-WebSocket-Key' was not sent";
    if (!haveConnection)
        return "'Connection' was not sent";
    if (!haveUpgrade)
        return "'Upgrade' was not sent";
    return nullptr;
}

// Proves to the client that its key was read: the key text is hashed as sent, without decoding it.
// The 20 raw digest bytes, not their hex form, are encoded, which gives 28 characters.
std::string WsUpgrade_AcceptValue(const std::string& key)
{
    const std::string text = key + kAcceptGuid;
    Digest digest(DigestKind::SHA1);
    digest.Add(text.data(), text.size());
    uint8_t bytes[kDigestSHA1Size];
    digest.Finish(bytes);
    return Base64_EncodeText(bytes, sizeof bytes);
}

// Answers the first packet of a connection. False means the socket has been dropped and the caller
// must not go on using it as a connection.
bool zqServer::Upgrade(zqSocket* socket, const uint8_t* data, int32_t length)
{
    std::string key;
    const char* failure = WsUpgrade_Parse(reinterpret_cast<const char*>(data), size_t(length), &key);
    if (failure != nullptr) {
        g_pDebugConsole->Printf("Socket(%d): WS handshake failed (%s).\n", socket->m_slot, failure);
        // Repeats the parser's first test, so the packet is dumped only when it isn't a GET
        // request at all, not when a header is wrong.
        if (length < 4 || std::memcmp(data, "GET", 3) != 0) {
            std::string dump = "Request data:";
            char byte[8];
            for (int32_t i = 0; i < length; ++i) {
                // Printable bytes appear as characters and others as two hex digits: "A" followed
                // by a zero byte gives " A 00".
                std::snprintf(byte, sizeof byte, data[i] >= 0x20 && data[i] <= 0x7F ? " %c" : " %02x", data[i]);
                dump += byte;
            }
            g_pDebugConsole->Printf("%s\n", dump.c_str());
        }
        Drop(socket);
        return false;
    }
    const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                              "Upgrade\r\nSec-WebSocket-Accept: " +
                              WsUpgrade_AcceptValue(key) + "\r\n\r\n";
    // The reply has to go out before any frame, as the client reads WebSocket frames only after
    // the 101 response.
    socket->Send(reply.data(), int32_t(reply.size()));
    g_pDebugConsole->Printf("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", socket->m_slot);
    // A server that isn't raw still has its own greeting to exchange, now inside a WebSocket
    // frame, so the socket waits for an answer. A raw one has no further step and reports the
    // connection here.
    if (!m_bRaw) {
        socket->m_state = eSocketState_AwaitingReply;
        SendWebSocket(socket, reinterpret_cast<const uint8_t*>(kHandshakeGreeting), int32_t(kHandshakeGreetingSize),
                      false, false);
    } else {
        socket->m_state = eSocketState_Connected;
        NetworkEvent_Client(eNetworkEvent_Connect, m_slot, socket->m_slot, socket->m_port, socket->m_peerPort,
                            socket->m_address);
    }
    return true;
}
