#pragma once
// The engine's own protocol on script sockets: the 12-byte frame in front of every packet, the
// cutting of received streams back into packets, their delivery as data events, and the
// handshake that opens every framed connection.
#include <cstddef>
#include <cstdint>

class zqSocket;

constexpr uint32_t kFrameMagic = 0xDEADC0DE;
constexpr uint32_t kFrameHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketWord = 44;

// The handshake's fixed words, the same on both sides. The debugger's 12-byte answer is the
// reply's first three words.
constexpr char kHandshakeGreeting[] = "TQ:Studio-Connect"; // sent with its zero byte: 18 bytes
constexpr size_t kHandshakeGreetingSize = sizeof kHandshakeGreeting;
constexpr uint32_t kHandshakeReplyWord1 = 0xCAFEBABE;
constexpr uint32_t kHandshakeReplyWord2 = 0xDEADB00B;
constexpr uint32_t kHandshakeReplySize = 16;
constexpr uint32_t kHandshakeConfirmWord1 = 0xDEAFBEAD;
constexpr uint32_t kHandshakeConfirmWord2 = 0xF00DBEEB;
constexpr uint32_t kHandshakeConfirmSize = 12;
constexpr char kHandshakeRefusal[] = "TQ:BYE"; // sent without its zero byte
constexpr size_t kHandshakeRefusalSize = sizeof kHandshakeRefusal - 1;

// The reply's 16 bytes and the confirmation's 12.
void Handshake_Reply(uint8_t out[kHandshakeReplySize]);
void Handshake_Confirmation(uint8_t out[kHandshakeConfirmSize]);
// Whether a packet begins as a reply (also the debugger's 12-byte answer).
bool Handshake_IsReply(const uint8_t* data, size_t length);

// The frame header in front of a payload.
void Frame_WriteHeader(uint8_t out[kFrameHeaderSize], uint32_t payloadLength);
bool Frame_HasHeader(const uint8_t* data, size_t length);

enum class TqsCut
{
    None,       // no bytes
    Packet,     // a packet from begin, `length` bytes; the rest follows it
    Incomplete, // a frame whose bytes are not all there: keep them all
    TooLarge,   // a frame announcing more than the 32-bit sizes hold
};
// Looks at the bytes just read (pending bytes already in front) for the next packet.
TqsCut UnpackTQS(const uint8_t* begin, const uint8_t* end, size_t* length);

// Delivers one packet of the socket as a data event; messageType 1 binary, 2 text, 0 none.
void ReceivePacket(zqSocket* socket, int32_t length, const uint8_t* data, int32_t messageType);
// One framed packet, sent or queued whole: 12 plus the length, or -1.
int WritePacket(zqSocket* socket, const uint8_t* data, int32_t length);
// One WebSocket message of the socket (an accepted WebSocket connection or a WebSocket client),
// with the frame header in front when framed: the length, or -1.
int SendWebSocket(zqSocket* socket, const uint8_t* data, int32_t length, bool framed, bool text);
// 2 when exactly count bytes were taken, 1 when they are not there yet, 0 on a failure.
int ReadFixed(zqSocket* socket, uint8_t* destination, int32_t count);
// One step of the client's handshake: 0 failed, 1 in progress, 2 done.
int ProcessTQSHandshake(zqSocket* socket);
// With -networkdebug: the label line and the bytes in rows of 16.
void Network_TraceDump(const char* label, const uint8_t* data, size_t length);
