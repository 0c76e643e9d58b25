/*
 * Gives the size and log name of a peer message from its type, with input messages sized by their
 * bit count.
 */
#include "rollback/Rollback_Udp_Msg.h"

#include "rollback/Rollback_Log.h"

// Header plus body: a sync request is 12 + 7 = 19 bytes.
int UdpMsg::MinimumSize(uint8_t type)
{
    switch (type) {
    case SyncRequest: return 19;
    case SyncReply: return 16;
    case Input: return UDP_MSG_INPUT_FIXED_SIZE;
    case QualityReport: return 17;
    case QualityReply: return 16;
    case KeepAlive: return UDP_MSG_HEADER_SIZE;
    case InputAck: return 20;
    default: return UDP_MSG_HEADER_SIZE;
    }
}

int UdpMsg::TotalSize() const
{
    const bool udp_msg = hdr.type >= SyncRequest && hdr.type <= InputAck;
    if (!udp_msg)
        ROLLBACK_ASSERT(false);
    if (hdr.type == Input)
        return UDP_MSG_INPUT_FIXED_SIZE + (u.input.num_bits + 7) / 8;
    return MinimumSize(hdr.type);
}

const char* UdpMsg::TypeName(uint8_t type)
{
    switch (type) {
    case SyncRequest: return "sync-request";
    case SyncReply: return "sync-reply";
    case Input: return "game-compressed-input";
    case QualityReport: return "quality report";
    case QualityReply: return "quality reply";
    case KeepAlive: return "keep alive";
    case InputAck: return "input ack";
    default: return "unknown";
    }
}
