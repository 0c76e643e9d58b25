/*
 * Declares the endpoint for one remote peer, which is in use while it holds a Udp pointer. Attach
 * supplies the socket, peer address and shared connect-status words; StartSync, SendFrameInput and
 * SendAck are the owner's calls, while Tick brings timer work in from the poll side. Received
 * messages enter through HandleMessage, with one private On handler for each message type. Results
 * travel back as Event values that the owner collects with NextLinkEvent, so the owner needs no
 * callback.
 */
#pragma once
// One endpoint of the peer protocol: the conversation with one remote machine. Synchronises by
// five round trips, streams inputs as bit differences against the last acknowledged input,
// measures the link and reports what it learns as link events.
#include "rollback/Rollback_Advantage.h"
#include "rollback/Rollback_Game_Input.h"
#include "rollback/Rollback_Poll.h"
#include "rollback/Rollback_Types.h"
#include "rollback/Rollback_Udp.h"
#include "rollback/Rollback_Udp_Msg.h"

#include <deque>
#include <memory>

class UdpProtocol : public IPollSink
{
public:
    // Payload members sit side by side rather than in a union, so read type first: total, count
    // and disconnect_timeout stay 0 unless the code that built the event set them.
    struct Event
    {
        enum Type
        {
            Unknown = -1,
            Connected = 0,
            Synchronizing = 1,
            Synchronized = 2,
            Input = 3,
            Disconnected = 4,
            NetworkInterrupted = 5,
            NetworkResumed = 6,
        };
        Type type = Unknown;
        GameInput input;
        struct
        {
            int total = 0;
            int count = 0;
        } synchronizing;
        int disconnect_timeout = 0;
    };

    // A fresh endpoint already reports Syncing, even before Attach, so the state alone does not
    // tell an idle endpoint from one that is synchronising; ask IsInUse for that.
    enum State { Syncing, Running, Disconnected };

    UdpProtocol();
    ~UdpProtocol() override;
    // Queued messages are owned through unique_ptr, so two endpoints could not share them.
    UdpProtocol(const UdpProtocol&) = delete;
    UdpProtocol& operator=(const UdpProtocol&) = delete;

    // connectStatus: the owner's four connect-status words, or null. The input size is the
    // session's: input messages of another size are dropped.
    void Attach(Udp* udp, PollList* poll, int queue, uint32_t ip, uint16_t port, uint32_t* connectStatus,
                uint32_t relayValue, int inputSize);
    bool IsInUse() const { return _udp != nullptr; }
    // Tests the same condition as IsRunning, so the two can't disagree; ConnectedEventSent reads a
    // separate flag.
    bool IsSynchronized() const { return _current_state == Running; }
    bool IsRunning() const { return _current_state == Running; }
    bool ConnectedEventSent() const { return _connected; }
    State CurrentState() const { return _current_state; }

    void StartSync();
    void SendFrameInput(const GameInput& input);
    void SendAck();
    void OnNewGeneration(int generation);
    bool NextLinkEvent(Event& out);
    bool PeerStatus(int player, int* lastFrame) const;
    void UpdateAdvantage(int localFrame);
    int AdviseWait() { return _timesync.RecommendWait(false); }
    void QueryLinkStats(RollbackLinkStats& out) const;
    void Shutdown();
    // The endpoint stays idle from now on (the local player's endpoint in relay mode).
    void Detach() { _udp = nullptr; }
    // Stores the milliseconds as given, with no range check and no effect on the warning
    // threshold, which is set separately.
    void SetLinkTimeout(int ms) { _disconnect_timeout = ms; }
    void SetLinkWarning(int ms) { _disconnect_notify_start = ms; }
    int LocalAdvantage() const { return _local_frame_advantage; }
    int RemoteAdvantage() const { return _remote_frame_advantage; }
    int RoundTripTime() const { return _round_trip_time; }

    bool Owns(const sockaddr_in& from, const UdpMsg& msg) const;
    void HandleMessage(const UdpMsg& msg, int length);
    // Forwards to PollTimers, so a tick from the poll list and a direct call do exactly the same
    // work.
    bool Tick() override { return PollTimers(); }
    bool PollTimers();

private:
    // Owns its message, so entries can be moved but not copied. The destination is held by value
    // and stays fixed for this entry even if _peer_addr changes later.
    struct QueueEntry
    {
        uint32_t queue_time;
        sockaddr_in dest_addr;
        std::unique_ptr<UdpMsg> msg;
    };

    std::unique_ptr<UdpMsg> NewMessage(uint8_t type) const;
    void SendMsg(std::unique_ptr<UdpMsg> msg);
    void PumpSendQueue();
    void SendRaw(const sockaddr_in& destination, UdpMsg& msg);
    void SendPendingOutput();
    void SendSyncRequest();
    void QueueEvent(const Event& event);
    void ClearSendQueue();
    void ApplyAck(int generation, int frame);
    void LogMsg(const char* prefix, const UdpMsg& msg) const;
    void LogEvent(const char* prefix, const Event& event) const;
    // A datagram from the peer that breaks the protocol's own rules: dropped, never believed.
    bool Refuse(const char* why) const;

    bool OnSyncRequest(const UdpMsg& msg, int length);
    bool OnSyncReply(const UdpMsg& msg, int length);
    bool OnInput(const UdpMsg& msg, int length);
    bool OnQualityReport(const UdpMsg& msg, int length);
    bool OnQualityReply(const UdpMsg& msg, int length);
    // Accepts a keep-alive of whatever length, without reading its contents.
    bool OnKeepAlive(const UdpMsg& msg, int length) { return true; }
    bool OnInputAck(const UdpMsg& msg, int length);

    // Plain pointers, not owned: Detach just drops _udp without deleting it.
    Udp* _udp = nullptr;
    PollList* _poll = nullptr;
    uint32_t _relay_value = 0;
    int _queue = -1;
    int _input_size = 0;
    sockaddr_in _peer_addr{};
    uint16_t _magic_number = 0;
    uint16_t _remote_magic_number = 0;
    // Sequence numbers are 16 bits wide and wrap from 65535 to 0, so compare them by their 16-bit
    // difference: 0 minus 65535 gives 1, the next packet.
    uint16_t _next_send_seq = 0;
    uint16_t _next_recv_seq = 0;
    // Points at the owner's own words rather than a copy, so changes made there are visible here
    // at once, and the array must outlive its use here.
    uint32_t* _local_connect_status = nullptr;
    uint32_t _peer_connect_status[UDP_MSG_MAX_PLAYERS];

    State _current_state = Syncing;
    int _roundtrips_remaining = 0;
    uint32_t _random = 0;
    bool _connected = false;
    bool _sync_request_received = false;

    GameInput _last_received_input;
    GameInput _last_sent_input;
    // The base for the bit differences, so it must match an input the peer really holds, or the
    // peer would decode wrong inputs.
    GameInput _last_acked_input;
    std::deque<GameInput> _pending_output;
    std::deque<QueueEntry> _send_queue;
    // A single slot, so at most one message can be held here at a time; msg starts out null.
    struct
    {
        uint32_t send_time = 0;
        sockaddr_in dest_addr{};
        std::unique_ptr<UdpMsg> msg;
    } _oo_packet;
    std::deque<Event> _event_queue;
    AdvantageTracker _timesync;

    int _round_trip_time = 0;
    int _local_frame_advantage = 0;
    int _remote_frame_advantage = 0;
    int _kbps_sent = 0;
    int _packets_sent = 0;
    int _bytes_sent = 0;
    // These times are unsigned 32-bit values, so elapsed time taken by unsigned subtraction
    // survives a clock wrap: 5 minus 4294967290 gives 11.
    uint32_t _last_sync_request_time = 0;
    uint32_t _last_send_time = 0;
    uint32_t _last_recv_time = 0;
    uint32_t _last_input_recv_time = 0;
    uint32_t _last_quality_report_time = 0;
    uint32_t _last_network_stats_interval = 0;
    uint32_t _stats_start_time = 0;
    int _disconnect_timeout = 0;
    int _disconnect_notify_start = 0;
    bool _disconnect_notify_sent = false;
    bool _disconnect_event_sent = false;
    uint32_t _shutdown_timeout = 0;
    int _send_latency = 0;
    int _oop_percent = 0;
};
