/*
 * Converts relay datagrams to bytes and back through one walk over the fields, whose direction
 * depends on which of the cursor's two pointers is set. A 16-byte header comes first (8 magic, 3
 * version, 1 type, 4 message id), and the type then selects the union member that follows. Write
 * and Read only set up the cursor and start the walk.
 */
#include "rollback/Rollback_Relay_Msg.h"

#include "core/Little_Endian.h"

#include <cstring>

namespace {

// Walks a buffer field by field; a field that does not fit whole is left out.
struct FieldCursor
{
    uint8_t* out;
    const uint8_t* in;
    int length;
    int at = 0;

    bool Fits(int size) const { return at + size <= length; }
    void Bytes(void* field, int size)
    {
        // A skipped field leaves at unchanged, so at counts only the bytes really moved, and Write
        // returns that count.
        if (!Fits(size))
            return;
        if (out != nullptr)
            std::memcpy(out + at, field, static_cast<size_t>(size));
        else
            std::memcpy(field, in + at, static_cast<size_t>(size));
        at += size;
    }
    void U8(uint8_t& field) { Bytes(&field, 1); }
    void U32(uint32_t& field)
    {
        if (!Fits(4))
            return;
        if (out != nullptr)
            WriteU32LE(out + at, field);
        else
            field = ReadU32LE(in + at);
        at += 4;
    }
};

// The same walk writes and reads, so the two can never disagree on the layout.
template <typename Msg>
void Walk(Msg& msg, FieldCursor& cursor)
{
    cursor.Bytes(msg.magic, RELAY_MAGIC_LENGTH);
    cursor.Bytes(msg.version, 3);
    cursor.U8(msg.type);
    cursor.U32(msg.message_id);
    // On a read, type was filled a moment ago from the datagram, so it must come before this
    // switch. A type without a case ends after the header.
    switch (msg.type) {
    // A whole request is 16 + 12 + 16 = 44 bytes.
    case UdpRelayMsg::RequestInfo:
        cursor.U32(msg.u.request_info.relay_value);
        cursor.U32(msg.u.request_info.join_a);
        cursor.U32(msg.u.request_info.join_b);
        cursor.Bytes(msg.u.request_info.user_token, 16);
        break;
    case UdpRelayMsg::ConnectionRejected: cursor.U8(msg.u.connection_rejected.reason); break;
    case UdpRelayMsg::ResponseInfo:
        cursor.U8(msg.u.response_info.room_size);
        cursor.U8(msg.u.response_info.player_index);
        break;
    case UdpRelayMsg::Ping:
    case UdpRelayMsg::Pong:
        cursor.U32(msg.u.ping.first);
        cursor.U32(msg.u.ping.second);
        break;
    case UdpRelayMsg::MsgAck: cursor.U32(msg.u.msg_ack.message_id); break;
    case UdpRelayMsg::StartGameRequest:
    case UdpRelayMsg::StartGame: cursor.U32(msg.u.start_game.mask); break;
    default: break;
    }
}

} // namespace

int UdpRelayMsg::Write(uint8_t* out, int capacity) const
{
    FieldCursor cursor{out, nullptr, capacity};
    // Walk needs a message it may change, and this method is const.
    UdpRelayMsg copy = *this;
    Walk(copy, cursor);
    return cursor.at;
}

void UdpRelayMsg::Read(const uint8_t* data, int length)
{
    FieldCursor cursor{nullptr, data, length};
    Walk(*this, cursor);
}

const char* UdpRelayMsg::TypeName(uint8_t type)
{
    switch (type) {
    case RequestInfo: return "request-info";
    case ConnectionRejected: return "connection-rejected";
    case ResponseInfo: return "response-info";
    case Ping: return "ping";
    case Pong: return "pong";
    case MsgAck: return "msg-ack";
    case StartGameRequest: return "start-game-request";
    case StartGame: return "start-game";
    default: return nullptr;
    }
}

bool RelayMsg_HasMagic(const uint8_t* data, int length)
{
    // The length is tested first so that memcmp stays inside a short datagram.
    return length >= RELAY_MAGIC_LENGTH && std::memcmp(data, RELAY_MAGIC, RELAY_MAGIC_LENGTH) == 0;
}
