/*
 * Runs the link to one peer: a handshake, then inputs resent until acknowledged, then a timed
 * shutdown. Messages go through SendMsg, which stamps and queues them, and PumpSendQueue, which
 * sends them. Arriving datagrams pass the length, magic and sequence checks in HandleMessage
 * before a handler sees them, and the results wait as events for NextLinkEvent. PollTimers drives
 * retries, reports and timeouts, so it has to be called regularly. A null _udp means not attached
 * or already shut down, and the public entry points that need it then do nothing.
 */
#include "rollback/Rollback_Udp_Protocol.h"

#include "rollback/Rollback_Log.h"
#include "rollback/Rollback_Random.h"
#include "rollback/Rollback_Sync.h"

#include <cstring>

#include <arpa/inet.h>

namespace {

constexpr int NUM_SYNC_PACKETS = 5;
// The intervals are in milliseconds of RollbackClock.
constexpr uint32_t SYNC_RETRY_INTERVAL = 2000;
constexpr uint32_t RUNNING_RETRY_INTERVAL = 200;
constexpr uint32_t KEEP_ALIVE_INTERVAL = 200;
constexpr uint32_t QUALITY_REPORT_INTERVAL = 1000;
constexpr uint32_t NETWORK_STATS_INTERVAL = 1000;
constexpr uint32_t UDP_SHUTDOWN_TIMER = 5000;
// The IP and UDP headers every datagram carries besides its own bytes.
constexpr int UDP_HEADER_SIZE = 28;
// The most bits one frame can take: a change of 10 bits for every input bit, and its end bit.
constexpr int MaxFrameBits(int inputSize)
{
    // For a 4-byte input this is 32 * 10 + 1 = 321 bits.
    return inputSize * 8 * (2 + BITVECTOR_NIBBLE_SIZE) + 1;
}

// Fills each byte from its lowest bit. It sets bits but does not clear them, so the buffer must
// start zeroed, and it has no bounds check, so the caller must leave room.
struct BitWriter
{
    uint8_t* bits;
    int offset = 0;
    void Put(bool on)
    {
        if (on)
            bits[offset / 8] = static_cast<uint8_t>(bits[offset / 8] | (1u << (offset % 8)));
        ++offset;
    }
    // Eight bits, lowest first, reach index 255, which limits an input to 32 bytes.
    void PutIndex(int index)
    {
        for (int i = 0; i < BITVECTOR_NIBBLE_SIZE; ++i)
            Put((index & (1 << i)) != 0);
    }
};

// Reads never pass the bit count: a stream that would is refused before anything is applied.
struct BitReader
{
    const uint8_t* bits;
    int count;
    int offset = 0;
    // Once false it stays false, so a single look after a run of reads tells whether one of them
    // ran out.
    bool ok = true;
    bool Get()
    {
        if (offset >= count) {
            // The false returned here also ends loops that read on while a bit is set, so a
            // truncated stream cannot keep them going.
            ok = false;
            return false;
        }
        const bool on = (bits[offset / 8] & (1u << (offset % 8))) != 0;
        ++offset;
        return on;
    }
    int GetIndex()
    {
        int index = 0;
        for (int i = 0; i < BITVECTOR_NIBBLE_SIZE; ++i)
            index |= Get() ? 1 << i : 0;
        return index;
    }
};

const char* EventName(UdpProtocol::Event::Type type)
{
    switch (type) {
    case UdpProtocol::Event::Connected: return "Connected";
    case UdpProtocol::Event::Synchronizing: return "Synchronizing";
    case UdpProtocol::Event::Synchronized: return "Synchronized";
    case UdpProtocol::Event::Input: return "Input";
    case UdpProtocol::Event::Disconnected: return "Disconnected";
    case UdpProtocol::Event::NetworkInterrupted: return "NetworkInterrupted";
    case UdpProtocol::Event::NetworkResumed: return "NetworkResumed";
    default: return "Unknown";
    }
}

} // namespace

UdpProtocol::UdpProtocol()
{
    // A fresh word holds last frame -1, so a peer's first report does not count as going back.
    for (uint32_t& word : _peer_connect_status)
        word = CONNECT_STATUS_FRESH;
    // A delay above zero holds messages back in PumpSendQueue, and the percentage makes it send
    // some out of order.
    _send_latency = RollbackSetting_Int("rollback_network_delay");
    _oop_percent = RollbackSetting_Int("rollback_oop_percent");
}

UdpProtocol::~UdpProtocol()
{
    // Otherwise the poll list would keep a pointer to a destroyed object.
    if (_poll != nullptr)
        _poll->Unregister(this);
}

// The address and port are stored as given, so both must be in network byte order. Calling it
// again changes the peer but does not register a second time.
void UdpProtocol::Attach(Udp* udp, PollList* poll, int queue, uint32_t ip, uint16_t port, uint32_t* connectStatus,
                         uint32_t relayValue, int inputSize)
{
    _udp = udp;
    _queue = queue;
    _local_connect_status = connectStatus;
    _relay_value = relayValue;
    _input_size = inputSize;
    _peer_addr.sin_family = AF_INET;
    _peer_addr.sin_addr.s_addr = ip;
    _peer_addr.sin_port = port;
    // Zero is skipped because OnSyncRequest reads a remote magic of 0 as not known yet.
    do {
        _magic_number = static_cast<uint16_t>(RollbackRandom());
    } while (_magic_number == 0);
    if (_poll == nullptr) {
        _poll = poll;
        poll->Register(this);
    }
}

std::unique_ptr<UdpMsg> UdpProtocol::NewMessage(uint8_t type) const
{
    auto msg = std::make_unique<UdpMsg>();
    // BitWriter relies on these zeros, and unused fields go out as 0.
    std::memset(msg.get(), 0, sizeof(UdpMsg));
    msg->hdr.type = type;
    msg->hdr.one = 1;
    return msg;
}

void UdpProtocol::StartSync()
{
    if (_udp == nullptr)
        return;
    _current_state = Syncing;
    _roundtrips_remaining = NUM_SYNC_PACKETS;
    _sync_request_received = false;
    SendSyncRequest();
}

void UdpProtocol::SendSyncRequest()
{
    // A new number for each request means that a reply to an earlier one no longer matches.
    _random = static_cast<uint32_t>(RollbackRandom()) & 0xFFFF;
    auto msg = NewMessage(UdpMsg::SyncRequest);
    msg->u.sync_request.random_request = _random;
    _last_sync_request_time = RollbackClock();
    SendMsg(std::move(msg));
}

void UdpProtocol::SendFrameInput(const GameInput& input)
{
    if (_udp == nullptr)
        return;
    // Inputs are queued only once the handshake is done. In other states the message still goes
    // out, carrying the acknowledgement and the connect status.
    if (_current_state == Running) {
        _timesync.RecordFrame(input, _local_frame_advantage, _remote_frame_advantage);
        _pending_output.push_back(input);
    }
    SendPendingOutput();
}

// Packs the unacknowledged frames into one message, each as its changes from the frame before, so
// a lost datagram is made good by the next. With nothing pending the bit count is 0 and the
// message still carries the acknowledgement.
void UdpProtocol::SendPendingOutput()
{
    auto msg = NewMessage(UdpMsg::Input);
    BitWriter writer{msg->u.input.bits};
    if (!_pending_output.empty()) {
        GameInput last = _last_acked_input;
        const GameInput& first_pending = _pending_output.front();
        // The peer decodes the first frame against the one before it, so the oldest pending frame
        // must directly follow the last acknowledged one.
        ROLLBACK_ASSERT(last.frame == -1 || last.generation != first_pending.generation ||
                        (last.frame + 1) == first_pending.frame);
        // A new generation has no earlier frame to compare with. OnInput likewise erases its copy
        // when the generation changes, so both sides start from the same base.
        if (last.generation != first_pending.generation) {
            last = GameInput(nullptr, first_pending.size);
            last.generation = first_pending.generation;
        }
        msg->u.input.start_generation = first_pending.generation;
        msg->u.input.start_frame = first_pending.frame;
        msg->u.input.input_size = static_cast<uint8_t>(first_pending.size);
        for (const GameInput& current : _pending_output) {
            // A message has room for one start generation, so later ones wait until these frames
            // are gone from the queue.
            if (current.generation != first_pending.generation)
                break;
            // The rest waits for the next message rather than overrun the bit stream.
            if (writer.offset + MaxFrameBits(current.size) >= MAX_COMPRESSED_BITS)
                break;
            // A changed bit costs ten bits: a 1, the new value and the 8-bit index. If bit 5 alone
            // turns on, the frame is 1, 1, 10100000 and the closing 0, so 11 bits; an unchanged
            // frame is the closing 0 alone.
            if (std::memcmp(current.bits, last.bits, static_cast<size_t>(current.size)) != 0) {
                for (int i = 0; i < current.size * 8; ++i) {
                    ROLLBACK_ASSERT(i < (1 << BITVECTOR_NIBBLE_SIZE));
                    if (current.Value(i) != last.Value(i)) {
                        writer.Put(true);
                        writer.Put(current.Value(i));
                        writer.PutIndex(i);
                    }
                }
            }
            writer.Put(false);
            last = _last_sent_input = current;
        }
    }
    msg->u.input.ack_generation = _last_received_input.generation;
    // Last frame 41 is sent as 82, or as 83 once this side has disconnected.
    msg->u.input.disconnect_and_ack = ConnectStatus_Make(_current_state == Disconnected, _last_received_input.frame);
    if (_local_connect_status != nullptr)
        std::memcpy(msg->u.input.peer_connect_status, _local_connect_status, sizeof msg->u.input.peer_connect_status);
    const int offset = writer.offset;
    ROLLBACK_ASSERT(offset < MAX_COMPRESSED_BITS);
    msg->u.input.num_bits = static_cast<uint16_t>(offset);
    SendMsg(std::move(msg));
}

void UdpProtocol::SendAck()
{
    if (_udp == nullptr)
        return;
    auto msg = NewMessage(UdpMsg::InputAck);
    msg->u.input_ack.generation = _last_received_input.generation;
    // With nothing received the frame is -1, which packs to 0x7FFFFFFF and unpacks to -1 again.
    msg->u.input_ack.ack_frame = UdpMsg_PackAckFrame(_last_received_input.frame);
    SendMsg(std::move(msg));
}

void UdpProtocol::OnNewGeneration(int generation)
{
    RollbackLog("OnNewGeneration generation: %d.\n", generation);
    for (auto it = _pending_output.begin(); it != _pending_output.end() && it->generation != generation;) {
        // Frames from the new generation's start onward are dropped, while earlier ones still
        // belong to the old generation and stay. For generation 121, an old frame 122 goes and 119
        // is kept.
        if (it->frame >= generation) {
            RollbackLog("Throwing away old generation pending output frame (%d, %d)\n", it->generation, it->frame);
            it = _pending_output.erase(it);
        } else {
            ++it;
        }
    }
}

bool UdpProtocol::NextLinkEvent(Event& out)
{
    if (_event_queue.empty())
        return false;
    out = _event_queue.front();
    _event_queue.pop_front();
    return true;
}

// The last frame is written for a disconnected player too; the result is true while the peer
// reports the player connected.
bool UdpProtocol::PeerStatus(int player, int* lastFrame) const
{
    *lastFrame = ConnectStatus_LastFrame(_peer_connect_status[player]);
    return !ConnectStatus_Disconnected(_peer_connect_status[player]);
}

void UdpProtocol::UpdateAdvantage(int localFrame)
{
    // Half the round trip, in frames at 60 per second, estimates how far the peer has moved since
    // its last input. With 100 ms, last frame 200 and local frame 205 this is 3 + 200 - 205 = -2:
    // this side is two frames ahead.
    _local_frame_advantage = (_round_trip_time / 2) * 60 / 1000 + _last_received_input.frame - localFrame;
}

void UdpProtocol::QueryLinkStats(RollbackLinkStats& out) const
{
    out.sendQueueLength = static_cast<int32_t>(_pending_output.size());
    out.receiveQueueLength = 0;
    out.ping = _round_trip_time;
    out.kbpsSent = _kbps_sent;
    out.localFrameAdvantage = _local_frame_advantage;
    out.remoteFrameAdvantage = _remote_frame_advantage;
}

// The transport stays usable for another five seconds, so messages sent in that time can still
// tell the peer about the disconnect. PollTimers then lets go of it.
void UdpProtocol::Shutdown()
{
    _current_state = Disconnected;
    _connected = false;
    _shutdown_timeout = RollbackClock() + UDP_SHUTDOWN_TIMER;
}

bool UdpProtocol::Owns(const sockaddr_in& from, const UdpMsg& msg) const
{
    // After shutdown no datagram is claimed, even one from the right address.
    if (_udp == nullptr)
        return false;
    const bool fromPeer = from.sin_addr.s_addr == _peer_addr.sin_addr.s_addr && from.sin_port == _peer_addr.sin_port;
    // Through a relay every peer speaks from the server's address; the relay word tells them apart.
    if (_relay_value != 0)
        return fromPeer && msg.hdr.relay == static_cast<uint32_t>(_queue);
    return fromPeer;
}

void UdpProtocol::QueueEvent(const Event& event)
{
    LogEvent("Queuing event", event);
    _event_queue.push_back(event);
}

// The body must be complete by now, because the size of an input message depends on its bit count.
// Sequence numbers follow the order of queuing, not of sending.
void UdpProtocol::SendMsg(std::unique_ptr<UdpMsg> msg)
{
    LogMsg("send", *msg);
    ++_packets_sent;
    _bytes_sent += msg->TotalSize();
    const uint32_t now = RollbackClock();
    _last_send_time = now;
    msg->hdr.magic = _magic_number;
    msg->hdr.sequence_number = _next_send_seq++;
    _send_queue.push_back(QueueEntry{now, _peer_addr, std::move(msg)});
    PumpSendQueue();
}

void UdpProtocol::SendRaw(const sockaddr_in& destination, UdpMsg& msg)
{
    // The routing fields belong to this link rather than to the message, so they are filled in
    // just before sending.
    msg.hdr.relay = _relay_value;
    msg.hdr.dest_queue = static_cast<uint8_t>(_queue & 0xFF);
    _udp->SendTo(&msg, msg.TotalSize(), 0, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
}

void UdpProtocol::PumpSendQueue()
{
    if (_udp == nullptr)
        return;
    while (!_send_queue.empty()) {
        QueueEntry& entry = _send_queue.front();
        const uint32_t now = RollbackClock();
        if (_send_latency > 0) {
            // The wait is two thirds of the latency plus up to a third at random: a setting of 90
            // gives 60 to 89 ms.
            const int jitter = (RollbackRandom() % _send_latency) / 3 + (2 * _send_latency) / 3;
            // The signed difference stays right when the clock wraps. Stopping at the first entry
            // that is not due keeps the rest in order.
            if (static_cast<int32_t>(now - (entry.queue_time + static_cast<uint32_t>(jitter))) < 0)
                break;
        }
        // One message at a time can be held back. It leaves the queue here and is sent below once
        // its delay has passed, behind newer ones.
        if (_oop_percent > 0 && _oo_packet.msg == nullptr && RollbackRandom() % 100 < _oop_percent) {
            const int delay = RollbackRandom() % (_send_latency * 10 + 1000);
            RollbackLog("creating rogue oop (seq: %d  delay: %d)\n", entry.msg->hdr.sequence_number, delay);
            _oo_packet.send_time = now + static_cast<uint32_t>(delay);
            _oo_packet.dest_addr = entry.dest_addr;
            _oo_packet.msg = std::move(entry.msg);
        } else if (entry.dest_addr.sin_addr.s_addr == 0) {
            // A host that could not be resolved: nothing can be sent to it.
            RollbackLog("dropping message to an unresolved address.\n");
        } else {
            SendRaw(entry.dest_addr, *entry.msg);
        }
        _send_queue.pop_front();
    }
    if (_oo_packet.msg != nullptr && static_cast<int32_t>(RollbackClock() - _oo_packet.send_time) > 0) {
        RollbackLog("sending rogue oop!");
        if (_oo_packet.dest_addr.sin_addr.s_addr != 0)
            SendRaw(_oo_packet.dest_addr, *_oo_packet.msg);
        _oo_packet.msg.reset();
    }
}

bool UdpProtocol::Refuse(const char* why) const
{
    RollbackLog("dropping datagram from queue %d: %s.\n", _queue, why);
    return false;
}

void UdpProtocol::HandleMessage(const UdpMsg& msg, int length)
{
    if (_udp == nullptr)
        return;
    if (length < UDP_MSG_HEADER_SIZE) {
        Refuse("shorter than its header");
        return;
    }
    const uint8_t type = msg.hdr.type;
    // Checked before a handler reads the body. Types above InputAck skip this test and end at the
    // default case below.
    if (type <= UdpMsg::InputAck && length < UdpMsg::MinimumSize(type)) {
        Refuse("shorter than its type");
        return;
    }
    // The sync messages are exempt because the handshake is what makes the peer's magic known.
    if (type != UdpMsg::SyncRequest && type != UdpMsg::SyncReply) {
        if (msg.hdr.magic != _remote_magic_number) {
            LogMsg("recv rejecting", msg);
            return;
        }
        // The 16-bit difference handles wrapping. After number 5, a 7 gives 2 and passes, while a
        // 4 gives 65535 and is dropped; after 65535, a 0 gives 1 and passes.
        const uint16_t skipped = static_cast<uint16_t>(msg.hdr.sequence_number - _next_recv_seq);
        if (skipped > 0x8000) {
            RollbackLog("dropping out of order packet (seq: %d, last seq:%d)\n", msg.hdr.sequence_number,
                        _next_recv_seq);
            return;
        }
    }
    _next_recv_seq = msg.hdr.sequence_number;
    LogMsg("recv", msg);
    bool handled = false;
    switch (type) {
    case UdpMsg::SyncRequest: handled = OnSyncRequest(msg, length); break;
    case UdpMsg::SyncReply: handled = OnSyncReply(msg, length); break;
    case UdpMsg::Input: handled = OnInput(msg, length); break;
    case UdpMsg::QualityReport: handled = OnQualityReport(msg, length); break;
    case UdpMsg::QualityReply: handled = OnQualityReply(msg, length); break;
    case UdpMsg::KeepAlive: handled = OnKeepAlive(msg, length); break;
    case UdpMsg::InputAck: handled = OnInputAck(msg, length); break;
    default: return;
    }
    // Only accepted messages count as a sign of life, so refused datagrams do not put off the
    // disconnect timeout. The resumed event answers an earlier interrupted one and is queued once
    // for it.
    if (handled) {
        _last_recv_time = RollbackClock();
        if (_disconnect_notify_sent && _current_state == Running) {
            Event event;
            event.type = Event::NetworkResumed;
            QueueEvent(event);
            _disconnect_notify_sent = false;
        }
    }
}

bool UdpProtocol::OnSyncRequest(const UdpMsg& msg, int length)
{
    if (_current_state == Disconnected) {
        RollbackLog("Ignoring sync request as current_state is Disconnected.\n");
        return false;
    }
    // Until the handshake has stored the peer's magic, a request with any magic is answered.
    if (_remote_magic_number != 0 && msg.hdr.magic != _remote_magic_number) {
        RollbackLog("Ignoring sync request from unknown endpoint (%d != %d).\n", msg.hdr.magic, _remote_magic_number);
        return false;
    }
    auto reply = NewMessage(UdpMsg::SyncReply);
    reply->u.sync_reply.random_reply = msg.u.sync_request.random_request;
    SendMsg(std::move(reply));
    if (!_sync_request_received) {
        _sync_request_received = true;
        // The peer is evidently there now, so clearing the time lets PollTimers send our own
        // request soon instead of waiting out the retry interval.
        _last_sync_request_time = 0;
    }
    return true;
}

bool UdpProtocol::OnSyncReply(const UdpMsg& msg, int length)
{
    if (_current_state != Syncing) {
        RollbackLog("Ignoring SyncReply while not synching.\n");
        // A late reply from the known peer still counts as a sign of life.
        return msg.hdr.magic == _remote_magic_number;
    }
    if (msg.u.sync_reply.random_reply != _random) {
        RollbackLog("sync reply %d != %d.  Keep looking...\n", static_cast<int>(msg.u.sync_reply.random_reply),
                    static_cast<int>(_random));
        return false;
    }
    if (!_connected) {
        Event event;
        event.type = Event::Connected;
        QueueEvent(event);
        _connected = true;
    }
    RollbackLog("Checking sync state (%d round trips remaining).\n", _roundtrips_remaining);
    // Five matching replies are needed. The first four queue Synchronizing with counts 1 to 4 and
    // send the next request; the fifth queues Synchronized.
    if (--_roundtrips_remaining == 0) {
        RollbackLog("Synchronized!\n");
        Event event;
        event.type = Event::Synchronized;
        QueueEvent(event);
        _current_state = Running;
        // Nothing has been received yet, so acknowledgements carry -1 and frame 0 is the next one
        // expected.
        _last_received_input.frame = -1;
        // From here on HandleMessage accepts the other message types from this peer.
        _remote_magic_number = msg.hdr.magic;
    } else {
        Event event;
        event.type = Event::Synchronizing;
        event.synchronizing.total = NUM_SYNC_PACKETS;
        event.synchronizing.count = NUM_SYNC_PACKETS - _roundtrips_remaining;
        QueueEvent(event);
        SendSyncRequest();
    }
    return true;
}

// Works in two passes. The first checks the sizes, the connect statuses and the whole bit stream
// without changing the link's state; the second applies them and relies on those checks, since it
// makes none of its own.
bool UdpProtocol::OnInput(const UdpMsg& msg, int length)
{
    const auto& input = msg.u.input;
    const int numBits = input.num_bits;
    const bool disconnectRequested = (input.disconnect_and_ack & 1u) != 0;

    // Everything the peer says is checked before any of it is applied.
    if (UDP_MSG_INPUT_FIXED_SIZE + (numBits + 7) / 8 > length)
        return Refuse("bit count beyond the received bytes");
    if (!disconnectRequested) {
        for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
            const uint32_t remote_status = input.peer_connect_status[i];
            if (!(ConnectStatus_LastFrame(remote_status) >= ConnectStatus_LastFrame(_peer_connect_status[i])))
                return Refuse("a connect status going back");
        }
    }
    if (numBits > 0) {
        if (input.input_size != _input_size)
            return Refuse("input size other than the session's");
        const bool sameGeneration = _last_received_input.generation == input.start_generation;
        // Frames are stored as changes, so one that skips ahead cannot be rebuilt. After frame 40,
        // a start at 42 is refused, 41 is new and 38 is a resend.
        if (sameGeneration && input.start_frame > _last_received_input.frame + 1)
            return Refuse("start frame beyond the last received frame + 1");
        if (input.start_frame < 0)
            return Refuse("no frame");
        // A trial read with the same layout as the real one below, so a bad index or a cut-off
        // frame is found before an input is touched.
        BitReader check{input.bits, numBits};
        while (check.ok && check.offset < numBits) {
            while (check.ok && check.Get()) {
                check.Get();
                if (check.GetIndex() >= _input_size * 8)
                    return Refuse("change index past the input");
            }
        }
        if (!check.ok)
            return Refuse("bit stream passes its count");
    }

    if (disconnectRequested) {
        // The event is queued once, however often the peer repeats its request. The state itself
        // is left as it is here.
        if (_current_state != Disconnected && !_disconnect_event_sent) {
            RollbackLog("Disconnecting endpoint on remote request.\n");
            Event event;
            event.type = Event::Disconnected;
            QueueEvent(event);
            _disconnect_event_sent = true;
        }
    } else {
        for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
            const uint32_t remote = input.peer_connect_status[i];
            // A player once reported gone stays gone, and the last frame is the higher of the two.
            const bool disconnected =
                ConnectStatus_Disconnected(remote) || ConnectStatus_Disconnected(_peer_connect_status[i]);
            const int last = ConnectStatus_LastFrame(remote) > ConnectStatus_LastFrame(_peer_connect_status[i])
                                 ? ConnectStatus_LastFrame(remote)
                                 : ConnectStatus_LastFrame(_peer_connect_status[i]);
            _peer_connect_status[i] = ConnectStatus_Make(disconnected, last);
        }
    }

    if (numBits > 0) {
        _last_received_input.size = input.input_size;
        if (_last_received_input.generation != input.start_generation) {
            _last_received_input.generation = input.start_generation;
            // Set one below the start, so that the first frame of the new generation is taken as
            // the next one.
            _last_received_input.frame = input.start_frame - 1;
            _last_received_input.Erase();
        }
        BitReader reader{input.bits, numBits};
        int currentFrame = input.start_frame;
        while (reader.offset < numBits) {
            // Resent frames are read to get past their bits but are not applied, since their
            // changes are already in the stored input. After frame 40, a message with 38 to 42
            // skips three frames and applies 41 and 42.
            const bool useInputs = currentFrame == _last_received_input.frame + 1;
            while (reader.Get()) {
                const bool on = reader.Get();
                const int index = reader.GetIndex();
                if (useInputs) {
                    if (on)
                        _last_received_input.Set(index);
                    else
                        _last_received_input.Clear(index);
                }
            }
            if (useInputs) {
                _last_received_input.frame = currentFrame;
                _last_input_recv_time = RollbackClock();
                char text[512];
                _last_received_input.Describe(text, sizeof text, true);
                RollbackLog("Sending frame (%d, %d) to queue %d (%s).\n", _last_received_input.generation,
                            _last_received_input.frame, _queue, text);
                Event event;
                event.type = Event::Input;
                // The stored input goes on changing with the next frame, so the event takes its
                // own copy.
                event.input = _last_received_input;
                QueueEvent(event);
            } else {
                RollbackLog("Skipping past frame:(%d, %d) current is (%d, %d).\n", input.start_generation, currentFrame,
                            _last_received_input.generation, _last_received_input.frame);
            }
            ++currentFrame;
        }
    }
    ApplyAck(input.ack_generation, ConnectStatus_LastFrame(input.disconnect_and_ack));
    return true;
}

void UdpProtocol::ApplyAck(int generation, int frame)
{
    // The acknowledged frame itself stays queued: with 10 to 14 pending, an acknowledgement of 12
    // removes 10 and 11. Frame 12 is sent again and the peer skips it.
    while (!_pending_output.empty() && _pending_output.front().generation == generation &&
           _pending_output.front().frame < frame) {
        const GameInput& front = _pending_output.front();
        RollbackLog("Throwing away acked pending output frame (%d, %d)\n", front.generation, front.frame);
        // The last frame removed becomes the base for the next message, so it is copied before the
        // pop destroys it.
        _last_acked_input = front;
        _pending_output.pop_front();
    }
}

bool UdpProtocol::OnQualityReport(const UdpMsg& msg, int length)
{
    auto reply = NewMessage(UdpMsg::QualityReply);
    // The sender's own clock value goes back unchanged, so the two clocks need not agree.
    reply->u.quality_reply.pong = msg.u.quality_report.ping;
    SendMsg(std::move(reply));
    _remote_frame_advantage = msg.u.quality_report.frame_advantage;
    return true;
}

bool UdpProtocol::OnQualityReply(const UdpMsg& msg, int length)
{
    // A report stamped 5000 and answered at 5080 gives a round trip of 80 ms.
    _round_trip_time = static_cast<int>(RollbackClock() - msg.u.quality_reply.pong);
    return true;
}

bool UdpProtocol::OnInputAck(const UdpMsg& msg, int length)
{
    ApplyAck(msg.u.input_ack.generation, UdpMsg_AckFrame(msg.u.input_ack.ack_frame));
    return true;
}

bool UdpProtocol::PollTimers()
{
    if (_udp == nullptr)
        return true;
    PumpSendQueue();
    const uint32_t now = RollbackClock();
    switch (_current_state) {
    case Syncing:
        // Unsigned subtraction gives the right elapsed time even when the clock has wrapped.
        if (now - _last_sync_request_time > SYNC_RETRY_INTERVAL) {
            RollbackLog("No luck syncing after %d ms... Re-queueing sync packet.\n",
                        static_cast<int>(SYNC_RETRY_INTERVAL));
            SendSyncRequest();
        }
        break;
    case Running:
        // No new input for a while may mean that ours was lost too, so the pending frames go out
        // again. Setting the time to now spaces out further resends.
        if (_last_input_recv_time == 0 || now - _last_input_recv_time > RUNNING_RETRY_INTERVAL) {
            RollbackLog("Haven't exchanged packets in a while (last received:%d  last sent:%d).  Resending.\n",
                        _last_received_input.frame, _last_sent_input.frame);
            SendPendingOutput();
            _last_input_recv_time = now;
        }
        if (_last_quality_report_time == 0 || now - _last_quality_report_time > QUALITY_REPORT_INTERVAL) {
            auto msg = NewMessage(UdpMsg::QualityReport);
            msg->u.quality_report.ping = RollbackClock();
            msg->u.quality_report.frame_advantage =
                static_cast<int8_t>(static_cast<uint8_t>(_local_frame_advantage & 0xFF));
            SendMsg(std::move(msg));
            _last_quality_report_time = now;
        }
        if (_last_network_stats_interval == 0 || now - _last_network_stats_interval > NETWORK_STATS_INTERVAL) {
            if (_stats_start_time == 0)
                _stats_start_time = now;
            const uint32_t seconds = (now - _stats_start_time) / 1000;
            // Whole seconds are used, so no rate is worked out during the first one, which also
            // avoids dividing by zero.
            if (seconds > 0 && _bytes_sent > 0) {
                const double total = _bytes_sent + static_cast<double>(UDP_HEADER_SIZE) * _packets_sent;
                // Despite its name this holds units of 1024 bytes per second: 100 packets of 50
                // bytes over 2 seconds make 7800 bytes with headers, giving 3.
                _kbps_sent = static_cast<int>(total / seconds / 1024);
                RollbackLog("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f    "
                            "UDP Overhead: %.2f %%.\n",
                            static_cast<double>(_kbps_sent), _packets_sent,
                            static_cast<double>(_packets_sent) / seconds, total / 1024.0,
                            100.0 * UDP_HEADER_SIZE * _packets_sent / _bytes_sent);
            }
            _last_network_stats_interval = now;
        }
        if (_last_send_time != 0 && now - _last_send_time > KEEP_ALIVE_INTERVAL) {
            RollbackLog("Sending keep alive packet\n");
            SendMsg(NewMessage(UdpMsg::KeepAlive));
        }
        if (_disconnect_timeout > 0 && _disconnect_notify_start > 0 && !_disconnect_notify_sent &&
            now - _last_recv_time > static_cast<uint32_t>(_disconnect_notify_start)) {
            RollbackLog("Endpoint has stopped receiving packets for %d ms.  Sending notification.\n",
                        _disconnect_notify_start);
            Event event;
            event.type = Event::NetworkInterrupted;
            // Reports the time left before the disconnect: a timeout of 5000 with notice after 750
            // gives 4250.
            event.disconnect_timeout = _disconnect_timeout - _disconnect_notify_start;
            QueueEvent(event);
            _disconnect_notify_sent = true;
        }
        if (_disconnect_timeout > 0 && now - _last_recv_time > static_cast<uint32_t>(_disconnect_timeout) &&
            !_disconnect_event_sent) {
            RollbackLog("Endpoint has stopped receiving packets for %d ms.  Disconnecting.\n", _disconnect_timeout);
            Event event;
            event.type = Event::Disconnected;
            QueueEvent(event);
            // Keeps the timeout from being reported again on later polls, as the state stays
            // Running here.
            _disconnect_event_sent = true;
        }
        break;
    case Disconnected:
        if (static_cast<int32_t>(now - _shutdown_timeout) > 0) {
            RollbackLog("Shutting down udp connection.\n");
            // The waiting time after Shutdown is over; clearing the pointer stops sending and
            // receiving on this link.
            _udp = nullptr;
            _shutdown_timeout = 0;
        }
        break;
    }
    return true;
}

void UdpProtocol::LogMsg(const char* prefix, const UdpMsg& msg) const
{
    RollbackLog("%s %s (seq: %d).\n", prefix, UdpMsg::TypeName(msg.hdr.type), msg.hdr.sequence_number);
}

void UdpProtocol::LogEvent(const char* prefix, const Event& event) const
{
    RollbackLog("%s (event: %s).\n", prefix, EventName(event.type));
}
