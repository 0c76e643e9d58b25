#pragma once
// The relay server's control datagram. Read and written field by field (little-endian), each
// field only while the bytes hold it.
#include <cstdint>

constexpr int RELAY_MAGIC_LENGTH = 8;
constexpr char RELAY_MAGIC[] = "wqzrelay";
// Control and peer datagrams alike are at most this long.
constexpr int UDP_DATAGRAM_CAPACITY = 1200;

struct UdpRelayMsg
{
    enum MsgType : uint8_t
    {
        RequestInfo = 1,
        ConnectionRejected = 2,
        ResponseInfo = 3,
        Ping = 4,
        Pong = 5,
        MsgAck = 6,
        StartGameRequest = 7,
        StartGame = 8,
    };

    char magic[RELAY_MAGIC_LENGTH] = {'w', 'q', 'z', 'r', 'e', 'l', 'a', 'y'};
    uint8_t version[3] = {1, 3, 0};
    uint8_t type = 0;
    uint32_t message_id = 0;
    union
    {
        struct
        {
            uint32_t relay_value;
            uint32_t join_a;
            uint32_t join_b;
            uint8_t user_token[16];
        } request_info;
        struct
        {
            uint8_t reason;
        } connection_rejected;
        struct
        {
            uint8_t room_size;
            uint8_t player_index;
        } response_info;
        struct
        {
            uint32_t first;
            uint32_t second;
        } ping;
        struct
        {
            uint32_t message_id;
        } msg_ack;
        struct
        {
            uint32_t mask;
        } start_game;
    } u{};

    // The bytes written (at most capacity).
    int Write(uint8_t* out, int capacity) const;
    // Fills what the datagram holds; the caller has checked the magic.
    void Read(const uint8_t* data, int length);
    static const char* TypeName(uint8_t type);
};

// The first eight bytes are the relay magic.
bool RelayMsg_HasMagic(const uint8_t* data, int length);
