/*
 * Runs the client's side of the conversation with a relay server: it asks to join, keeps repeating
 * unacknowledged messages and turns the server's answers into events. PollTimers sends the join
 * request once and drives the resends, while HandleRelayMessage acknowledges incoming messages and
 * queues events that the owner takes with NextRelayEvent. Both paths share _msg_by_id, where a
 * reliable message waits until its MsgAck arrives, and _state, which lets just one answer to the
 * join request through. The user token must be set before the first active poll, because the
 * request copies it then.
 */
#include "rollback/Rollback_Udp_Relay_Protocol.h"

#include "rollback/Rollback_Address.h"
#include "rollback/Rollback_Log.h"
#include "rollback/Rollback_Types.h"
#include "rollback/Rollback_Udp_Msg.h"

#include <cstring>

namespace {

// Counted in RollbackClock units, between two sends of the same unacknowledged message.
constexpr uint32_t RESEND_INTERVAL = 100;

const char* EventName(UdpRelayProtocol::Event::Type type)
{
    switch (type) {
    case UdpRelayProtocol::Event::kConnected: return "kConnected";
    case UdpRelayProtocol::Event::kConnectionRejected: return "kConnectionRejected";
    case UdpRelayProtocol::Event::kGameFull: return "kGameFull";
    case UdpRelayProtocol::Event::kStartGame: return "kStartGame";
    default: return "kNotSupportedProtocolVersion";
    }
}

void LogRelayMsg(const char* prefix, const UdpRelayMsg& msg)
{
    const char* name = UdpRelayMsg::TypeName(msg.type);
    if (name == nullptr)
        RollbackLog("Unknown UdpRelayMsg type: %u.\n", static_cast<unsigned>(msg.type));
    else
        RollbackLog("%s %s (id: %u).\n", prefix, name, msg.message_id);
}

} // namespace

UdpRelayProtocol::UdpRelayProtocol(Udp* udp, uint32_t relay_value, uint32_t server_ip, uint16_t server_port,
                                   uint32_t join_a, uint32_t join_b)
    : _udp(udp), _relay_value(relay_value), _join_a(join_a), _join_b(join_b)
{
    // Address and port are stored unconverted, so the caller must pass both in network byte order.
    _server.sin_family = AF_INET;
    _server.sin_addr.s_addr = server_ip;
    _server.sin_port = server_port;
}

int UdpRelayProtocol::SetUserToken(const char* text)
{
    // Validation writes to a local buffer, so a rejected text leaves the earlier token unchanged.
    uint8_t token[16];
    if (!ValidateUserToken(text, token))
        return ROLLBACK_BAD_USER_TOKEN;
    std::memcpy(_user_token, token, sizeof _user_token);
    return ROLLBACK_OK;
}

bool UdpRelayProtocol::PollTimers()
{
    // SendNow uses _udp without checking it, so this test has to come before any resend.
    if (_udp == nullptr)
        return true;
    ResendDue();
    if (_state == NotJoined) {
        UdpRelayMsg msg;
        msg.type = UdpRelayMsg::RequestInfo;
        msg.u.request_info.relay_value = _relay_value;
        msg.u.request_info.join_a = _join_a;
        msg.u.request_info.join_b = _join_b;
        std::memcpy(msg.u.request_info.user_token, _user_token, sizeof _user_token);
        SendReliable(msg);
        // Leaving NotJoined keeps later polls from creating a second request; repeats of the first
        // come from ResendDue under the same id.
        _state = WaitingForAnswer;
    }
    return true;
}

void UdpRelayProtocol::SendStartGameRequest(uint32_t mask)
{
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::StartGameRequest;
    msg.u.start_game.mask = mask;
    SendReliable(msg);
}

// Takes the message by value so that it can stamp the id on its own copy. The entry is due at the
// current time, so the closing ResendDue sends it at once, along with any others that are due.
void UdpRelayProtocol::SendReliable(UdpRelayMsg msg)
{
    msg.message_id = _next_message_id++;
    LogRelayMsg("relay-send", msg);
    ROLLBACK_ASSERT(_msg_by_id.find(msg.message_id) == _msg_by_id.end());
    _msg_by_id[msg.message_id] = Pending{RollbackClock(), msg};
    RollbackLog("Added msg: %u to _msg_by_id. size: %u.\n", msg.message_id, static_cast<unsigned>(_msg_by_id.size()));
    ResendDue();
}

void UdpRelayProtocol::ResendDue()
{
    const uint32_t now = RollbackClock();
    for (auto& [id, pending] : _msg_by_id) {
        // The signed difference keeps the order right across a clock wrap: with now at 0xFFFFFFF0
        // and the next send at 50, it is -66, so the message still waits.
        if (static_cast<int32_t>(now - pending.next_send_time) < 0)
            continue;
        SendNow(pending.msg);
        pending.next_send_time = now + RESEND_INTERVAL;
    }
}

void UdpRelayProtocol::SendNow(const UdpRelayMsg& msg)
{
    // A server name that could not be resolved leaves no address to send to.
    if (_server.sin_addr.s_addr == 0)
        return;
    uint8_t buffer[UDP_DATAGRAM_CAPACITY];
    const int length = msg.Write(buffer, static_cast<int>(sizeof buffer));
    _udp->SendTo(buffer, length, 0, reinterpret_cast<const sockaddr*>(&_server), sizeof _server);
}

void UdpRelayProtocol::QueueEvent(const Event& event)
{
    RollbackLog("%s (event: %s).\n", "relay-event", EventName(event.type));
    _events.push_back(event);
}

void UdpRelayProtocol::HandleRelayMessage(const UdpRelayMsg& msg)
{
    LogRelayMsg("relay-recv", msg);
    // Checked before the acknowledgement and the state change, so a malformed answer does neither.
    // The index counts from zero: a room size of 2 admits indexes 0 and 1, and index 2 is dropped.
    if (msg.type == UdpRelayMsg::ResponseInfo &&
        (msg.u.response_info.room_size < 1 || msg.u.response_info.room_size > UDP_MSG_MAX_PLAYERS ||
         msg.u.response_info.player_index >= msg.u.response_info.room_size)) {
        RollbackLog("dropping relay answer with room size %u and local index %u.\n", msg.u.response_info.room_size,
                    msg.u.response_info.player_index);
        return;
    }
    if (msg.type == UdpRelayMsg::Ping || msg.type == UdpRelayMsg::Pong)
        return;
    // Acknowledgements return here without being acknowledged themselves, or the two sides would
    // answer each other forever. Erasing an id that is already gone does nothing, so duplicates
    // are harmless.
    if (msg.type == UdpRelayMsg::MsgAck) {
        _msg_by_id.erase(msg.u.msg_ack.message_id);
        return;
    }
    UdpRelayMsg ack;
    ack.type = UdpRelayMsg::MsgAck;
    ack.u.msg_ack.message_id = msg.message_id;
    LogRelayMsg("relay-send-msg-ack", ack);
    // Sent before the state checks below, so a repeated answer is still acknowledged even though
    // it raises no second event. It bypasses SendReliable and is never resent by the timer.
    SendNow(ack);

    Event event;
    switch (msg.type) {
    case UdpRelayMsg::ConnectionRejected:
        if (_state != WaitingForAnswer)
            return;
        _state = Answered;
        event.reason = msg.u.connection_rejected.reason;
        // Reasons 2 and 5 become a rejection and 4 a version event; any other value, such as 3,
        // falls through to kGameFull. The raw number stays in event.reason.
        if (event.reason == 2 || event.reason == 5)
            event.type = Event::kConnectionRejected;
        else if (event.reason == 4)
            event.type = Event::kNotSupportedProtocolVersion;
        else
            event.type = Event::kGameFull;
        QueueEvent(event);
        break;
    case UdpRelayMsg::ResponseInfo:
        if (_state != WaitingForAnswer)
            return;
        _state = Answered;
        event.type = Event::kConnected;
        event.room_size = msg.u.response_info.room_size;
        event.player_index = msg.u.response_info.player_index;
        QueueEvent(event);
        break;
    case UdpRelayMsg::StartGame:
        event.type = Event::kStartGame;
        event.mask = static_cast<int>(msg.u.start_game.mask);
        QueueEvent(event);
        break;
    default: break;
    }
}

bool UdpRelayProtocol::NextRelayEvent(Event& out)
{
    // Events come out in arrival order, one per call; when none is left, out is not touched.
    if (_events.empty())
        return false;
    out = _events.front();
    _events.pop_front();
    return true;
}
