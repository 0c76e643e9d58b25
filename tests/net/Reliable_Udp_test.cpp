// Reliable UDP between script sockets and raw loopback sockets, under a test clock: resends,
// duplicates, checksums and acknowledgements.
#include "Net_Fixture.h"

#include "core/Little_Endian.h"
#include "core/Timing.h"
#include "net/Reliable_Udp.h"

#include <zlib.h>

namespace {

// Microseconds. The clock stands still until After moves it, so resend times do not depend on the
// machine's speed.
int64_t s_now = 0;
int64_t TestNow()
{
    return s_now;
}

// A bound loopback datagram socket of the test's own.
struct RawPeer
{
    PlatformSocket socket = PlatformSocket_Open(false);
    int port = FreePort();
    RawPeer()
    {
        PlatformSocket_Bind(socket, port);
        PlatformSocket_SetNonBlocking(socket, true);
    }
    ~RawPeer() { PlatformSocket_Close(socket); }
    // Every datagram waiting now (the sends are on loopback: they are there once sent).
    std::vector<std::vector<uint8_t>> Received()
    {
        std::vector<std::vector<uint8_t>> all;
        uint8_t bytes[65536];
        char address[16];
        int from;
        int n;
        // Reading stops at the first result that is not positive. The socket is non-blocking, so
        // an empty queue ends the loop instead of hanging the test.
        while ((n = PlatformSocket_ReceiveFrom(socket, bytes, sizeof bytes, address, &from)) > 0)
            all.emplace_back(bytes, bytes + n);
        return all;
    }
    // The parameter is the receiver's port and hides the member, which is the port the receiver
    // sees as the sender's.
    void SendTo(int port, const std::vector<uint8_t>& datagram)
    {
        PlatformSocket_SendTo(socket, "127.0.0.1", port, datagram.data(), datagram.size());
    }
};

// The XOR undoes zlib's final inversion: no bytes give 0 from crc32 and 0xFFFFFFFF here.
uint32_t LibraryCrc(const uint8_t* bytes, size_t count)
{
    // What Python's zlib.crc32(b) ^ 0xFFFFFFFF gives.
    return uint32_t(crc32(0, bytes, uInt(count))) ^ 0xFFFFFFFFu;
}

// Bytes 0 to 3 hold the checksum, byte 4 the type, 8 to 11 the sequence, and the body starts at
// 12. The checksum covers everything from byte 4, so it is written last: a body of "abc" makes 15
// bytes, 11 of them summed.
std::vector<uint8_t> RelyPacket(uint8_t type, uint32_t sequence, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> packet(12, 0);
    packet[4] = type;
    WriteU32LE(packet.data() + 8, sequence);
    packet.insert(packet.end(), body.begin(), body.end());
    WriteU32LE(packet.data(), LibraryCrc(packet.data() + 4, packet.size() - 4));
    return packet;
}

class ReliableUdpTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        s_now = 1000000;
        g_pNetworkClock = TestNow;
    }
    void TearDown() override
    {
        // The base class shuts the network down while the test clock is still in place; the real
        // one returns afterwards for later tests.
        NetTest::TearDown();
        g_pNetworkClock = Timing_Time;
    }
    // The clock moves before the single poll, so that poll already sees the new time. After(0)
    // handles waiting datagrams without letting time pass.
    static void After(double seconds)
    {
        s_now += int64_t(seconds * 1000000);
        Network_Poll();
        ProcessAsyncEvents();
    }
    double ReliableSocket(int port = -1)
    {
        const double socket = port < 0 ? Call("network_create_socket", {Num(1)})
                                       : Call("network_create_socket_ext", {Num(1), Num(port)});
        Call("network_set_config", {Num(2), Num(socket)});
        return socket;
    }
    double Send(double socket, int port, const std::string& payload)
    {
        return Call("network_send_udp",
                    {Num(socket), Text("127.0.0.1"), Num(port), Num(BufferOf(payload)), Num(double(payload.size()))});
    }
};

} // namespace

TEST_F(ReliableUdpTest, APacketIsResentEveryThreeSecondsUntilItsPeerAcknowledges)
{
    RawPeer peer, forger;
    const double socket = ReliableSocket();
    EXPECT_EQ(Send(socket, peer.port, "hello"), 5);
    // The empty payload reports -4, yet its datagram goes out and is resent like the other, hence
    // the pairs counted below.
    EXPECT_EQ(Send(socket, peer.port, ""), -4);
    auto first = peer.Received();
    ASSERT_EQ(first.size(), 2u);
    const std::vector<uint8_t>& packet = first[0];
    ASSERT_EQ(packet.size(), 17u);
    EXPECT_EQ(ReadU32LE(packet.data()), LibraryCrc(packet.data() + 4, packet.size() - 4));
    EXPECT_EQ(packet[4], 1);
    EXPECT_EQ(std::string(packet.begin() + 12, packet.end()), "hello");
    const uint32_t sequence = ReadU32LE(packet.data() + 8);

    After(2.9);
    EXPECT_TRUE(peer.Received().empty());
    // Now 3.1 seconds after the first send, just past the interval.
    After(0.2);
    auto again = peer.Received();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], packet);

    // An acknowledgement from another port leaves the entry; the peer's own removes it.
    std::vector<uint8_t> acknowledged(4);
    WriteU32LE(acknowledged.data(), sequence);
    zqSocket* own = Socket_InSlot(int32_t(socket));
    ASSERT_NE(own, nullptr);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    // This socket was created without a port, so the one the system gave it has to be looked up
    // before a peer can answer.
    getsockname(own->m_socket, reinterpret_cast<sockaddr*>(&bound), &size);
    const int ownPort = ntohs(bound.sin_port);
    // Right sequence and valid checksum, but the wrong sender: both packets must still be resent.
    forger.SendTo(ownPort, RelyPacket(2, 900, acknowledged));
    After(3.1);
    auto resent = peer.Received();
    EXPECT_EQ(resent.size(), 2u);
    peer.SendTo(ownPort, RelyPacket(2, 901, acknowledged));
    After(3.1);
    auto left = peer.Received();
    // Only the empty packet is still resent; the acknowledgements of the two acknowledgements
    // come once a second.
    size_t resends = 0;
    // Type 1 marks data and type 2 acknowledgements, so only resends are counted.
    for (const auto& datagram : left)
        resends += datagram[4] == 1;
    EXPECT_EQ(resends, 1u);
}

TEST_F(ReliableUdpTest, ADuplicateIsDeliveredOnceAndAChangedPacketNotAtAll)
{
    const int port = FreePort();
    const double socket = ReliableSocket(port);
    ASSERT_GE(socket, 0);
    RawPeer peer;
    const std::vector<uint8_t> packet = RelyPacket(1, 77, {'a', 'b', 'c'});
    RecordingConsole console;
    peer.SendTo(port, packet);
    peer.SendTo(port, packet);
    std::vector<uint8_t> changed = packet;
    // Byte 13 is the body's second, so 'b' becomes 'c' while the checksum stays that of "abc".
    changed[13] ^= 1;
    peer.SendTo(port, changed);
    After(0);
    ASSERT_EQ(NetEventsOfType(3).size(), 1u);
    EXPECT_EQ(NetEventsOfType(3)[0].at("size"), "3");
    const std::string from = "127.0.0.1:" + std::to_string(peer.port);
    EXPECT_NE(console.text.find("Already received packet 77 from " + from + "\n"), std::string::npos) << console.text;
    EXPECT_NE(console.text.find("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"),
              std::string::npos)
        << console.text;

    // The acknowledgement goes out a second later, naming the packet.
    After(1.1);
    auto acks = peer.Received();
    // Two copies arrived but one acknowledgement leaves: 12 bytes of header and a single 4-byte
    // sequence, 16 in all.
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0][4], 2);
    ASSERT_EQ(acks[0].size(), 16u);
    EXPECT_EQ(ReadU32LE(acks[0].data() + 12), 77u);
}
