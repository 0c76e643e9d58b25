#pragma once
// The client side of the conversation with a relay server: joining a room, the server's answer,
// the start of the game. Control messages are resent every 100 ms until acknowledged.
#include "rollback/Rollback_Poll.h"
#include "rollback/Rollback_Relay_Msg.h"
#include "rollback/Rollback_Udp.h"

#include <deque>
#include <map>

class UdpRelayProtocol : public IPollSink
{
public:
    struct Event
    {
        enum Type
        {
            kConnected = 0,
            kConnectionRejected = 1,
            kGameFull = 2,
            kStartGame = 3,
            kNotSupportedProtocolVersion = 4,
        };
        Type type = kConnected;
        int room_size = 0;
        int player_index = 0;
        int mask = 0;
        uint8_t reason = 0;
        char text[256] = {};
    };
    enum JoinStateValue { NotJoined = 0, WaitingForAnswer = 1, Answered = 2 };

    // server_ip and server_port in network byte order.
    UdpRelayProtocol(Udp* udp, uint32_t relay_value, uint32_t server_ip, uint16_t server_port, uint32_t join_a,
                     uint32_t join_b);

    int SetUserToken(const char* text);
    bool Tick() override { return PollTimers(); }
    bool PollTimers();
    void HandleRelayMessage(const UdpRelayMsg& msg);
    void SendStartGameRequest(uint32_t mask);
    bool NextRelayEvent(Event& out);
    int JoinState() const { return _state; }

private:
    struct Pending
    {
        uint32_t next_send_time;
        UdpRelayMsg msg;
    };

    void SendReliable(UdpRelayMsg msg);
    void ResendDue();
    void SendNow(const UdpRelayMsg& msg);
    void QueueEvent(const Event& event);

    Udp* _udp;
    uint32_t _relay_value;
    sockaddr_in _server{};
    uint32_t _join_a;
    uint32_t _join_b;
    uint8_t _user_token[16] = {};
    uint32_t _next_message_id = 0;
    int _state = NotJoined;
    std::map<uint32_t, Pending> _msg_by_id;
    std::deque<Event> _events;
};
