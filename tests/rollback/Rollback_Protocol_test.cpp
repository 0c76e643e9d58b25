// One peer endpoint against a hand-driven peer on the loopback interface: what it takes from the
// wire, what it drops, and how the transport routes relay datagrams.
#include "platform/udp/Platform_Udp.h"
#include "rollback/Rollback_Relay_Msg.h"
#include "rollback/Rollback_Sync.h"
#include "rollback/Rollback_Udp_Protocol.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A socket on the loopback interface that the test speaks through by hand.
struct RawPeer
{
    // The socket is opened here, before the constructor body binds it to port 0, which lets the
    // system pick a free port that is then read back. The destructor closes the socket, so a
    // RawPeer must not be copied.
    int socket = PlatformUdp_Open();
    uint16_t port = 0;

    RawPeer()
    {
        PlatformUdp_Bind(socket, 0);
        PlatformUdp_BoundPort(socket, &port);
    }
    ~RawPeer() { PlatformUdp_Close(socket); }
    void Send(const void* bytes, int length, uint16_t toPort) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = inet_addr("127.0.0.1");
        to.sin_port = htons(toPort);
        PlatformUdp_SendTo(socket, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    std::vector<UdpMsg> Receive() const
    {
        std::vector<UdpMsg> got;
        UdpMsg msg{};
        sockaddr_in from{};
        // Takes whatever is waiting and stops at the first call that returns no data. The message
        // is cleared each round, so a short datagram does not show bytes of the one before.
        while (PlatformUdp_RecvFrom(socket, &msg, sizeof msg, &from) > 0) {
            got.push_back(msg);
            msg = UdpMsg{};
        }
        return got;
    }
};

// One change of an input frame: the bit's new value and its index.
struct Change
{
    bool on;
    int index;
};

// Puts a real endpoint opposite the hand-driven peer. A datagram goes from peer.Send through udp,
// which hands it to OnDatagram while the poll list is pumped; the endpoint turns it into events,
// and Service collects them for the checks. The endpoint is given pointers to udp, poll and
// status, so these are declared before it and outlive it.
struct EndpointTest : ::testing::Test, Udp::Callbacks
{
    static constexpr uint16_t PEER_MAGIC = 0x1234;
    PollList poll;
    Udp udp;
    UdpProtocol endpoint;
    uint32_t status[4] = {CONNECT_STATUS_FRESH, CONNECT_STATUS_FRESH, CONNECT_STATUS_FRESH, CONNECT_STATUS_FRESH};
    RawPeer peer;
    // Counts messages built, not messages accepted. Dropped ones leave gaps, which the endpoint
    // must tolerate.
    uint16_t sequence = 0;
    int relayDatagrams = 0;
    std::vector<UdpProtocol::Event> events;

    void OnDatagram(const sockaddr_in& from, const UdpMsg& msg, int length) override
    {
        if (endpoint.Owns(from, msg))
            endpoint.HandleMessage(msg, length);
    }
    void OnRelayDatagram(const sockaddr_in&, const UdpRelayMsg&, int) override { ++relayDatagrams; }

    void SetUp() override
    {
        udp.Attach(0, &poll, this);
        endpoint.Attach(&udp, &poll, 1, inet_addr("127.0.0.1"), htons(peer.port), status, 0, 1);
        endpoint.StartSync();
        // The peer answers every sync request until the endpoint runs.
        for (int round = 0; round < 200 && !endpoint.IsRunning(); ++round) {
            for (const UdpMsg& request : peer.Receive()) {
                if (request.hdr.type != UdpMsg::SyncRequest)
                    continue;
                UdpMsg reply = Message(UdpMsg::SyncReply);
                // The reply must return the request's random number, which ties it to that
                // request.
                reply.u.sync_reply.random_reply = request.u.sync_request.random_request;
                Send(reply);
            }
            Service();
        }
        ASSERT_TRUE(endpoint.IsRunning());
        // Events of the handshake are removed, so a test sees only what its own messages cause.
        events.clear();
    }
    UdpMsg Message(uint8_t type)
    {
        UdpMsg msg{};
        msg.hdr.magic = PEER_MAGIC;
        msg.hdr.sequence_number = sequence++;
        msg.hdr.type = type;
        msg.hdr.one = 1;
        return msg;
    }
    void Send(const UdpMsg& msg) { peer.Send(&msg, msg.TotalSize(), udp.Port()); }
    void Service()
    {
        // Gives the datagram time to cross the loopback interface before the poll list looks for
        // it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        poll.Pump();
        UdpProtocol::Event event;
        while (endpoint.NextLinkEvent(event))
            events.push_back(event);
    }
    // An input message: frames from startFrame, each with its changes.
    UdpMsg Inputs(int startFrame, const std::vector<std::vector<Change>>& frames, int inputSize = 1,
                  int lastFrameOfPlayer0 = -1, int ackFrame = -1)
    {
        UdpMsg msg = Message(UdpMsg::Input);
        auto& input = msg.u.input;
        for (uint32_t& word : input.peer_connect_status)
            word = CONNECT_STATUS_FRESH;
        // Tells the endpoint the last frame the peer claims to have from player 0. The other
        // players stay at the fresh status.
        input.peer_connect_status[0] = ConnectStatus_Make(false, lastFrameOfPlayer0);
        input.start_generation = 0;
        input.start_frame = startFrame;
        input.ack_generation = 0;
        input.disconnect_and_ack = ConnectStatus_Make(false, ackFrame);
        input.input_size = static_cast<uint8_t>(inputSize);
        int offset = 0;
        // Appends one bit, lowest bit of each byte first.
        auto put = [&](bool on) {
            if (on)
                input.bits[offset / 8] = static_cast<uint8_t>(input.bits[offset / 8] | (1 << (offset % 8)));
            ++offset;
        };
        // A change is a 1, the new value and eight index bits, lowest first; a 0 ends the frame.
        // Setting bit 0 gives 1, 1, eight zeros and 0: 11 bits, with 0x03 in the first byte. A
        // frame without changes is a single 0 and repeats the frame before it.
        for (const std::vector<Change>& changes : frames) {
            for (const Change& change : changes) {
                put(true);
                put(change.on);
                for (int i = 0; i < 8; ++i)
                    put((change.index >> i) & 1);
            }
            put(false);
        }
        input.num_bits = static_cast<uint16_t>(offset);
        return msg;
    }
    std::vector<int> InputFrames() const
    {
        std::vector<int> frames;
        for (const UdpProtocol::Event& event : events)
            if (event.type == UdpProtocol::Event::Input)
                frames.push_back(event.input.frame);
        return frames;
    }
};

} // namespace

TEST_F(EndpointTest, ForgedInputMessagesAreDroppedAndTheLinkGoesOn)
{
    // Sets the state the forgeries are measured against: last received frame 0, input 0x01, and
    // player 0 reported up to frame 5.
    Send(Inputs(0, {{{true, 0}}}, 1, 5));
    Service();
    ASSERT_EQ(InputFrames(), std::vector<int>{0});
    EXPECT_EQ(events.back().input.bits[0], 0x01);

    // Each message is wrong in one respect. A one-byte input has bits 0 to 7, so index 8 is too
    // high; status 3 is behind the 5 already reported; and after frame 0 a message may start at
    // frame 1 at the latest, not 3.
    struct Forged
    {
        const char* what;
        UdpMsg msg;
    } forged[] = {
        {"an input size other than the session's", Inputs(1, {{{true, 1}}}, 2, 5)},
        {"a change index past the input", Inputs(1, {{{true, 8}}}, 1, 5)},
        {"a connect status going back", Inputs(1, {{{true, 1}}}, 1, 3)},
        {"a start frame beyond the last received frame + 1", Inputs(3, {{{true, 1}}}, 1, 5)},
    };
    for (const Forged& f : forged) {
        Send(f.msg);
        Service();
        EXPECT_EQ(InputFrames(), std::vector<int>{0}) << f.what;
    }
    const uint8_t runt[5] = {};
    peer.Send(runt, sizeof runt, udp.Port());
    Service();

    // The same frame 1 in proper form is still accepted. Its change applies to the last good
    // input, 0x01 | 0x02 = 0x03, so the dropped messages left no trace in the decoded state.
    Send(Inputs(1, {{{true, 1}}}, 1, 5));
    Service();
    ASSERT_EQ(InputFrames(), (std::vector<int>{0, 1}));
    EXPECT_EQ(events.back().input.bits[0], 0x03);
}

TEST_F(EndpointTest, ARepeatOfFramesAlreadyReceivedAppliesNothingButItsAcknowledgement)
{
    Send(Inputs(0, {{{true, 0}}, {}}));
    Service();
    ASSERT_EQ(InputFrames(), (std::vector<int>{0, 1}));
    // Three inputs are queued for sending. They stay queued until the peer acknowledges them.
    for (int frame = 0; frame < 3; ++frame) {
        GameInput input(nullptr, 1);
        input.generation = 0;
        input.frame = frame;
        endpoint.SendFrameInput(input);
    }
    RollbackLinkStats stats;
    endpoint.QueryLinkStats(stats);
    EXPECT_EQ(stats.sendQueueLength, 3);

    // Frames 0 and 1 are old and raise no new events, but the acknowledgement in the same message
    // counts. Acknowledging frame 2 releases the frames before it and keeps frame 2 itself.
    Send(Inputs(0, {{{true, 0}}, {}}, 1, -1, 2));
    Service();
    EXPECT_EQ(InputFrames(), (std::vector<int>{0, 1}));
    endpoint.QueryLinkStats(stats);
    EXPECT_EQ(stats.sendQueueLength, 1); // frames 0 and 1 acknowledged
}

TEST_F(EndpointTest, SequenceNumbersWrapAndAnotherMagicIsRejected)
{
    // The forward jumps are about 30000 at most, less than half of the 16-bit range, so each is
    // ahead of the last even across the wrap. The final step shows that rejected messages do not
    // use up a number: 6 is refused with the other magic and then taken with the right one.
    struct Step
    {
        uint16_t sequence;
        uint16_t magic;
        bool taken;
    } steps[] = {
        {30000, PEER_MAGIC, true},
        {60000, PEER_MAGIC, true},
        {65530, PEER_MAGIC, true},
        {5, PEER_MAGIC, true},       // (5 - 65530) mod 65536 = 11 ahead
        {65531, PEER_MAGIC, false},  // behind 5
        {6, 0x4321, false},          // a peer that restarted with a new magic
        {6, PEER_MAGIC, true},
    };
    int frame = 0;
    for (const Step& step : steps) {
        // Even frames set bit 0 and odd frames clear it, so each accepted message carries a real
        // change.
        UdpMsg msg = Inputs(frame, {{{frame % 2 == 0, 0}}});
        msg.hdr.sequence_number = step.sequence;
        msg.hdr.magic = step.magic;
        Send(msg);
        Service();
        // frame equals the number of messages taken so far, so the count reaches frame + 1 only if
        // this one was taken. After a rejection the next step offers the same frame again.
        const bool taken = InputFrames().size() == static_cast<size_t>(frame + 1);
        EXPECT_EQ(taken, step.taken) << step.sequence << " " << step.magic;
        frame += taken ? 1 : 0;
    }
}

TEST_F(EndpointTest, AQualityReportIsAnsweredAndItsAdvantageReadSigned)
{
    UdpMsg report = Message(UdpMsg::QualityReport);
    // 0xFD is 253 unsigned and 253 - 256 = -3 as a signed byte: the peer reports that it is
    // behind.
    report.u.quality_report.frame_advantage = static_cast<int8_t>(0xFD);
    report.u.quality_report.ping = 123456;
    Send(report);
    Service();
    EXPECT_EQ(endpoint.RemoteAdvantage(), -3);
    bool answered = false;
    // Other messages may be waiting too, so all are searched for the reply that returns the ping
    // value unchanged.
    for (const UdpMsg& msg : peer.Receive())
        answered |= msg.hdr.type == UdpMsg::QualityReply && msg.u.quality_reply.pong == 123456u;
    EXPECT_TRUE(answered);
}

TEST_F(EndpointTest, RelayDatagramsAreTakenOnlyFromTheRelayServer)
{
    const char magic[] = "wqzrelay";
    // Sends the eight letters without the terminating zero of the array.
    peer.Send(magic, 8, udp.Port());
    Service();
    EXPECT_EQ(relayDatagrams, 0); // no relay server

    // From here on the peer's own address and port count as the relay server.
    udp.SetRelayServer(inet_addr("127.0.0.1"), htons(peer.port));
    peer.Send(magic, 8, udp.Port());
    Service();
    EXPECT_EQ(relayDatagrams, 1); // exactly the magic: a relay message with no further fields
    peer.Send(magic, 7, udp.Port());
    Service();
    EXPECT_EQ(relayDatagrams, 1); // seven bytes go to the peer protocol

    // The same address with another port, so the port has to match as well.
    RawPeer other;
    other.Send(magic, 8, udp.Port());
    Service();
    EXPECT_EQ(relayDatagrams, 1);
}
