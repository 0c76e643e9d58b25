// Framed servers and clients against Python peers, which control how the bytes are split.
#include "Net_Fixture.h"

namespace {

// Checks the greeting, the cutting of a byte stream into packets and the events that follow,
// mostly with a separate peer process at the other end. The game's side moves on as frames run, so
// tests pass Frame to peer.Line and wait with FramesUntil instead of blocking. Events are picked
// by type: 1 is a client accepted by the server, 2 a client gone, 3 data and 4 the outcome of the
// game's own asynchronous connect.
class FramedPeerTest : public NetTest {
protected:
    double Server(int port, int limit, bool raw = false)
    {
        const double server = Call(raw ? "network_create_server_raw" : "network_create_server",
                                   {Num(0), Num(port), Num(limit)});
        // A failed check here does not stop the test; the caller still gets the negative value.
        EXPECT_GE(server, 0);
        return server;
    }
};

} // namespace

TEST_F(FramedPeerTest, StreamBytesAreCutBackIntoThePacketsThatWereSent)
{
    // Turned on before any peer connects, so that Payloads() has the contents from the first
    // packet on.
    KeepPayloads();
    const int port = FreePort();
    const double server = Server(port, 4);
    PeerProcess peer({"framed_client", std::to_string(port), "packets"});
    EXPECT_EQ(peer.Line(Frame), "GREETING TQ:Studio-Connect");
    EXPECT_EQ(peer.Line(Frame), "CONFIRMED 12");
    EXPECT_EQ(peer.Line(Frame), "SENT");
    ASSERT_TRUE(FramesUntil([] { return NetEventsOfType(3).size() >= 3; }));
    // The wait above ends at three packets; running on gives a wrongly cut fourth the chance to
    // show up and fail the comparison.
    FramesFor(100);
    const auto connects = NetEventsOfType(1);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].at("id"), std::to_string(int(server)));
    EXPECT_EQ(connects[0].at("port"), std::to_string(port));
    EXPECT_EQ(Payloads(), (std::vector<std::string>{"abc", "defg", "0123456789"}));
    // Data events carry the accepted client's socket as their id, whereas the connect event
    // carries the server's.
    for (const auto& data : NetEventsOfType(3))
        EXPECT_EQ(data.at("id"), connects[0].at("socket"));
}

TEST_F(FramedPeerTest, AClientBeyondTheLimitIsToldByeAndSeenByNoEvent)
{
    const int port = FreePort();
    Server(port, 1);
    // The game's own client takes the one place (asynchronously: a synchronous connect would
    // wait for a greeting that only the next frames send).
    const double own = Call("network_create_socket", {Num(0)});
    EXPECT_EQ(Call("network_connect_async", {Num(own), Text("127.0.0.1"), Num(port)}), own);
    // Both ends must have reported before the peer starts, or the peer might take the only place
    // itself.
    ASSERT_TRUE(FramesUntil([] { return NetEventsOfType(4).size() == 1 && NetEventsOfType(1).size() == 1; }));
    EXPECT_EQ(NetEventsOfType(4)[0].at("succeeded"), "1");

    RecordingConsole console;
    PeerProcess peer({"framed_client", std::to_string(port), "refused"});
    EXPECT_EQ(peer.Line(Frame), "GOT TQ:BYE");
    EXPECT_EQ(peer.Line(Frame), "EOF");
    FramesFor(100);
    // Still just the two events of the game's own client, one from each end.
    EXPECT_EQ(NetEvents().size(), 2u);
    EXPECT_NE(console.text.find("Client Refused: 127.0.0.1\n"), std::string::npos) << console.text;
}

TEST_F(FramedPeerTest, AWrongReplyToTheGreetingIsDropped)
{
    const int port = FreePort();
    Server(port, 4);
    RecordingConsole console;
    PeerProcess peer({"framed_client", std::to_string(port), "wrong_reply"});
    EXPECT_EQ(peer.Line(Frame), "GREETING TQ:Studio-Connect");
    EXPECT_EQ(peer.Line(Frame), "CLOSED 0");
    // Leaves time for a late event, which would break the check that none came.
    FramesFor(50);
    EXPECT_TRUE(NetEvents().empty());
    EXPECT_NE(console.text.find("ERROR: login failed\n"), std::string::npos) << console.text;
}

TEST_F(FramedPeerTest, AMissingGreetingFailsTheConnectAfterTheTimeOut)
{
    PeerProcess peer({"silent_server"});
    const int port = peer.Number();
    // Shortens the time-out before connecting, since the connect below blocks until it runs out.
    Call("network_set_config", {Num(0), Num(300)});
    RecordingConsole console;
    const double socket = Call("network_create_socket", {Num(0)});
    EXPECT_LT(Call("network_connect", {Num(socket), Text("127.0.0.1"), Num(port)}), 0);
    // Compares the fixed start of the message, as the value after it changes from run to run.
    EXPECT_NE(console.text.find("Handshake step 1 timed out (start="), std::string::npos) << console.text;
}

TEST_F(FramedPeerTest, AnEngineClientAndServerInOneGameExchangePackets)
{
    KeepPayloads();
    const int port = FreePort();
    const double server = Server(port, 4);
    const double client = Call("network_create_socket", {Num(0)});
    Call("network_connect_async", {Num(client), Text("localhost"), Num(port)});
    ASSERT_TRUE(FramesUntil([] { return NetEventsOfType(1).size() == 1 && NetEventsOfType(4).size() == 1; }));
    // The server's socket for this client, a different id from client, which is the game's own end
    // of the same connection.
    const std::string accepted = NetEventsOfType(1)[0].at("socket");
    // A packet costs 12 bytes on top of its payload, so 100 are sent as 112 and the 4 of "back"
    // below as 16.
    EXPECT_EQ(Call("network_send_packet", {Num(client), Num(BufferOf(std::string(100, 'p'))), Num(100)}), 112);
    // A raw send adds nothing, 5 bytes for 5, yet the framed server still reports it as data of
    // its own.
    EXPECT_EQ(Call("network_send_raw", {Num(client), Num(BufferOf("hello")), Num(5)}), 5);
    ASSERT_TRUE(FramesUntil([] { return NetEventsOfType(3).size() == 2; }));
    EXPECT_EQ(NetEventsOfType(3)[0].at("size"), "100");
    EXPECT_EQ(Payloads()[1], "hello");
    // The server answers its client; the client sees the packet on its own slot.
    EXPECT_EQ(Call("network_send_packet", {Num(std::atoi(accepted.c_str())), Num(BufferOf("back")), Num(4)}), 16);
    ASSERT_TRUE(FramesUntil([] { return NetEventsOfType(3).size() == 3; }));
    EXPECT_EQ(NetEventsOfType(3)[2].at("id"), std::to_string(int(client)));
    Call("network_destroy", {Num(client)});
    // Destroying the client's end is what makes the server report it gone, under the socket given
    // at the connect.
    ASSERT_TRUE(FramesUntil([] { return NetEventsOfType(2).size() == 1; }));
    EXPECT_EQ(NetEventsOfType(2)[0].at("socket"), accepted);
    EXPECT_EQ(NetEventsOfType(2)[0].at("id"), std::to_string(int(server)));
}
