#pragma once
// The peer protocol's datagram, laid out exactly as on the wire: a 12-byte header and a body by
// type, every integer little-endian (the layout is read in place on this little-endian target).
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the datagram layouts are read in place");

constexpr int UDP_MSG_MAX_PLAYERS = 4;
constexpr int MAX_COMPRESSED_BITS = 4096;
// Change indices are written with 8 bits.
constexpr int BITVECTOR_NIBBLE_SIZE = 8;

#pragma pack(push, 1)
struct UdpMsg
{
    enum MsgType : uint8_t
    {
        Invalid = 0,
        SyncRequest = 1,
        SyncReply = 2,
        Input = 3,
        QualityReport = 4,
        QualityReply = 5,
        KeepAlive = 6,
        InputAck = 7,
    };

    struct Header
    {
        uint32_t relay;    // the sender's relay value; through a relay, the sending player's index
        uint8_t dest_queue;
        uint16_t magic;
        uint16_t sequence_number;
        uint8_t type;
        uint16_t one;
    } hdr;

    union
    {
        struct
        {
            uint32_t random_request;
            uint16_t reserved_magic;
            uint8_t reserved_endpoint;
        } sync_request;
        struct
        {
            uint32_t random_reply;
        } sync_reply;
        struct
        {
            int8_t frame_advantage;
            uint32_t ping;
        } quality_report;
        struct
        {
            uint32_t pong;
        } quality_reply;
        struct
        {
            int32_t generation;
            uint32_t ack_frame; // bits 0-30, signed
        } input_ack;
        struct
        {
            uint32_t peer_connect_status[UDP_MSG_MAX_PLAYERS];
            int32_t start_generation;
            int32_t start_frame;
            int32_t ack_generation;
            uint32_t disconnect_and_ack; // bit 0 disconnect requested, bits 1-31 the last frame received
            uint16_t num_bits;
            uint8_t input_size;
            uint8_t bits[MAX_COMPRESSED_BITS];
        } input;
    } u;

    // The bytes the message takes on the wire; the assertion "false" for an unknown type.
    int TotalSize() const;
    // The bytes a received datagram of this type must hold before its fields are read: the whole
    // message, or for inputs the fixed part (the bit stream is checked against its count).
    static int MinimumSize(uint8_t type);
    static const char* TypeName(uint8_t type);
};
#pragma pack(pop)

constexpr int UDP_MSG_HEADER_SIZE = 12;
constexpr int UDP_MSG_INPUT_FIXED_SIZE = 47;
static_assert(sizeof(UdpMsg::Header) == UDP_MSG_HEADER_SIZE, "the header is 12 bytes");
static_assert(sizeof(UdpMsg) == UDP_MSG_INPUT_FIXED_SIZE + MAX_COMPRESSED_BITS, "the input body starts its bits at 47");

// Reading and writing the signed 31-bit frames of the acknowledgement fields.
inline uint32_t UdpMsg_PackAckFrame(int frame) { return static_cast<uint32_t>(frame) & 0x7FFFFFFFu; }
inline int UdpMsg_AckFrame(uint32_t field) { return static_cast<int32_t>(field << 1) >> 1; }
