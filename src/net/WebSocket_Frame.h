#pragma once
// WebSocket frames (RFC 6455) as the engine reads and writes them: its servers' frames to their
// clients, its clients' masked frames to servers, and the reading of either.
#include <cstddef>
#include <cstdint>
#include <functional>

class zqSocket;

enum : uint8_t {
    eWsOpcode_Continuation = 0,
    eWsOpcode_Text = 1,
    eWsOpcode_Binary = 2,
    eWsOpcode_Close = 8,
    eWsOpcode_Ping = 9,
    eWsOpcode_Pong = 10,
};

struct WsFrameHeader
{
    uint8_t byte0 = 0;
    uint8_t opcode = 0;
    bool final = false;
    bool masked = false;
    uint8_t mask[4] = {};
    uint64_t payloadLength = 0;
    size_t headerSize = 0;
};

enum class WsParse
{
    Incomplete, // the header or the payload is not all there
    Frame,
    TooLarge,   // a payload beyond the sockets' 32-bit sizes
};
WsParse WsFrame_ParseHeader(const uint8_t* bytes, size_t count, WsFrameHeader* header);
// Undoes (or applies) the mask over a payload.
void WsFrame_Mask(uint8_t* payload, size_t length, const uint8_t mask[4]);

// The header size of a frame of that payload length: 2, 4 or 10 (plus 4 when masked).
size_t WsFrame_HeaderSize(uint64_t length, bool masked);
// Writes a whole frame; false with the size needed in *size when the destination is smaller.
// The payload may already lie in place, right after the header.
bool WsFrame_WriteFrame(uint8_t* destination, size_t* size, uint8_t opcode, bool final, const uint8_t* data,
                        size_t length, const uint8_t* mask);
// A server's final, unmasked data frame.
bool WsFrame_Write(uint8_t* destination, size_t* size, const uint8_t* data, size_t length, bool text);

// Receives each whole message of an accepted WebSocket connection: false stops the batch (the
// socket is gone).
using WsMessageFn = std::function<bool(const uint8_t* bytes, size_t length, bool text)>;
enum class WsRead
{
    Done,
    Stopped,  // the receiver stopped
    TooLarge, // the connection must close
};
// Reads the frames of the bytes, the socket's incomplete frame in front: answers pings, notes
// closes and assembles fragments.
WsRead WsFrame_Read(zqSocket* socket, const uint8_t* begin, const uint8_t* end, const WsMessageFn& message);
