// WebSocket client sockets against a Python WebSocket server, plain and over TLS with a test
// certificate authority (tests/fixtures/net: ca.pem signed server.pem for localhost and
// 127.0.0.1), and against a server in the test's process that renegotiates; their host lookups;
// the parsing of their addresses.
#include "Held_Lookups.h"
#include "Net_Fixture.h"
#include "Renegotiating_Tls_Server.h"
#include "support/Scoped_Environment.h"
#include "support/Test_Paths.h"

#include "core/CommandLine_Switches.h"
#include "net/Outgoing_Queue.h"
#include "net/WebSocket_Client.h"
#include "net/WebSocket_Url.h"

#include <cstdlib>
#include <stdexcept>

namespace {

class WebSocketClientTest : public NetTest, public ::testing::WithParamInterface<bool> {};

std::string Fixture(const char* name)
{
    return TestsSourceDir().string() + "/fixtures/net/" + name;
}

// The arguments of a WebSocket server of the peer script, over TLS when secure (with the test
// authority trusted for it).
std::vector<std::string> ServerArgs(const char* mode, bool secure)
{
    std::vector<std::string> args{mode};
    if (secure) {
        args.push_back(Fixture("server.pem"));
        args.push_back(Fixture("server.key"));
        setenv("SSL_CERT_FILE", Fixture("ca.pem").c_str(), 1);
    }
    return args;
}

std::string ServerUrl(bool secure, int port)
{
    return (secure ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(port) + "/game";
}

} // namespace

TEST_P(WebSocketClientTest, MessagesArriveWholeAndInOrderUntilTheServerCloses)
{
    const bool secure = GetParam();
    KeepPayloads();
    PeerProcess server(ServerArgs("ws_server", secure));
    const int port = server.Number();
    ASSERT_GT(port, 0);
    const double socket = Call("network_create_socket", {Num(secure ? 7 : 6)});
    EXPECT_EQ(Call("network_connect_raw", {Num(socket), Text(ServerUrl(secure, port)), Num(0)}), 0);
    ASSERT_TRUE(FramesUntil([] { return NetEventsOfType(3).size() >= 4; }));
    const auto data = NetEventsOfType(3);
    EXPECT_EQ(Payloads(), (std::vector<std::string>{"one", "two", "three", std::string(10000, 'z')}));
    EXPECT_EQ(data[0].at("message_type"), "2");
    EXPECT_EQ(data[2].at("message_type"), "2");
    EXPECT_EQ(data[3].at("message_type"), "1");
    EXPECT_EQ(data[3].at("size"), "10000");

    EXPECT_EQ(Call("network_send_raw", {Num(socket), Num(BufferOf("bye")), Num(3), Num(2)}), 3);
    EXPECT_EQ(server.Line(Frame), "HEARD bye");
    zqSocket* own = Socket_InSlot(int32_t(socket));
    ASSERT_TRUE(FramesUntil([&] { return own->m_pWsClient->IsClosed(); }));
    RecordingConsole console;
    EXPECT_EQ(Call("network_send_raw", {Num(socket), Num(BufferOf("late")), Num(4)}), -1);
    EXPECT_NE(console.text.find("Attempted to send packet on closed WebSocket\n"), std::string::npos) << console.text;
    unsetenv("SSL_CERT_FILE");
}

// A server that stops reading holds up neither the game's sends nor the socket's destroy.
TEST_P(WebSocketClientTest, AServerThatNeverReadsGetsNoMoreThanTheBoundAndHoldsUpNoDestroy)
{
    const bool secure = GetParam();
    PeerProcess server(ServerArgs("ws_silent_server", secure));
    const int port = server.Number();
    ASSERT_GT(port, 0);
    const double socket = Call("network_create_socket", {Num(secure ? 7 : 6)});
    ASSERT_EQ(Call("network_connect_raw", {Num(socket), Text(ServerUrl(secure, port)), Num(0)}), 0);
    EXPECT_EQ(server.Line(Frame), "UPGRADED");
    WebSocketClient* client = Socket_InSlot(int32_t(socket))->m_pWsClient;
    const auto send = [socket](int32_t size) {
        const int32_t buffer = Buffer_Create(size, 0, 1);
        const double result = Call("network_send_raw", {Num(socket), Num(buffer), Num(size), Num(1)});
        Buffer_Delete(buffer);
        return result;
    };
    EXPECT_EQ(send(int32_t(OutgoingQueue::kLimit) + 1), -1);
    EXPECT_EQ(client->Unsent(), 0u);
    constexpr int32_t kSize = 8 << 20;
    size_t accepted = 0;
    double result = 0;
    while (accepted < 20 && (result = send(kSize)) == kSize) {
        ++accepted;
        EXPECT_LE(client->Unsent(), OutgoingQueue::kLimit);
    }
    EXPECT_EQ(result, -1);
    // 64 MiB held back, and what the sockets at both ends buffer.
    EXPECT_GE(accepted, 8u);
    EXPECT_LE(client->Unsent(), OutgoingQueue::kLimit);

    g_NetworkDebug = true;
    RecordingConsole console;
    const auto start = std::chrono::steady_clock::now();
    Call("network_destroy", {Num(socket)});
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    g_NetworkDebug = false;
    RecordProperty("destroy_ms", std::to_string(took));
    // Far below the 10 s a blocked write could wait, so that a busy machine does not fail it.
    EXPECT_LT(took, 5000.0);
    EXPECT_NE(console.text.find(" bytes unsent; they are dropped.\n"), std::string::npos) << console.text;
    unsetenv("SSL_CERT_FILE");
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, WebSocketClientTest, ::testing::Bool());

TEST_F(NetTest, AServerCertificateOutsideTheTrustStoreFailsTheConnect)
{
    unsetenv("SSL_CERT_FILE");
    PeerProcess server({"ws_server", Fixture("server.pem"), Fixture("server.key")});
    const int port = server.Number();
    const double socket = Call("network_create_socket", {Num(7)});
    RecordingConsole console;
    EXPECT_EQ(Call("network_connect_raw", {Num(socket), Text("localhost:" + std::to_string(port)), Num(0)}), -1);
    EXPECT_NE(console.text.find("certificate: "), std::string::npos) << console.text;
    EXPECT_NE(console.text.find("Socket(0): WebSocket connection failed\n"), std::string::npos) << console.text;
}

namespace {

class ServerProtocolErrorTest : public NetTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

// An unknown opcode, and a masked frame (only clients mask): what came before is still delivered.
TEST_P(ServerProtocolErrorTest, AFrameNoServerMaySendClosesTheConnectionWithStatus1002)
{
    KeepPayloads();
    PeerProcess server({"bad_ws_server", GetParam()});
    const int port = server.Number();
    const double socket = Call("network_create_socket", {Num(6)});
    EXPECT_EQ(Call("network_connect_raw", {Num(socket), Text("ws://127.0.0.1:" + std::to_string(port)), Num(0)}), 0);
    EXPECT_EQ(server.Line(Frame), "CLOSE 8 1002");
    zqSocket* own = Socket_InSlot(int32_t(socket));
    ASSERT_TRUE(FramesUntil([&] { return own->m_pWsClient->IsClosed(); }));
    EXPECT_EQ(Payloads(), std::vector<std::string>{"before"});
}

INSTANTIATE_TEST_SUITE_P(OpcodeAndMask, ServerProtocolErrorTest, ::testing::Values("opcode", "masked"));

TEST_F(NetTest, AMessageTheGameSendsGoesOutWithoutWaitingOnTheServer)
{
    PeerProcess server({"ws_round_trips", "5"});
    const int port = server.Number();
    const double socket = Call("network_create_socket", {Num(6)});
    EXPECT_EQ(Call("network_connect_raw", {Num(socket), Text("ws://127.0.0.1:" + std::to_string(port)), Num(0)}), 0);
    // Each message is answered from its data event, as a game's event would.
    OnEvent() = [socket] {
        const SeenAsync& seen = Seen().back();
        if (seen.subtype == 68 && seen.values.at("type") == "3")
            Call("network_send_raw", {Num(socket), Num(std::atof(seen.values.at("buffer").c_str())),
                                      Num(std::atof(seen.values.at("size").c_str())), Num(1)});
    };
    const std::string median = server.Line(Frame);
    ASSERT_EQ(median.rfind("MEDIAN ", 0), 0u) << median;
    // Well above the test's own frames of about 2 ms, well below the 50 ms the client's thread
    // waits for the server between writes.
    EXPECT_LT(std::atoi(median.c_str() + 7), 25) << median;
}

// Destroying a connection gives up on its host's lookup: a name server that stays silent holds up
// neither the game nor its end.
TEST_F(NetTest, DestroyingAWebSocketWhoseHostLookupHangsDoesNotWaitForIt)
{
    HeldLookups lookups;
    const double socket = Call("network_create_socket", {Num(6)});
    ASSERT_EQ(Call("network_connect_raw_async", {Num(socket), Text("ws://silent.example:80/"), Num(0)}), 0);
    ASSERT_TRUE(WaitUntil([] { return HeldLookups::Entered() == 1; }));

    // Should the destroy wait for the lookup, the lookup is let go after the deadline, so that the
    // case fails instead of hanging.
    std::atomic<bool> destroyed{false};
    std::thread watchdog([&destroyed] {
        WaitUntil([&destroyed] { return destroyed.load(); });
        HeldLookups::Release();
    });
    Call("network_destroy", {Num(socket)});
    const bool stillHeld = !HeldLookups::Released();
    destroyed = true;
    watchdog.join();
    EXPECT_TRUE(stillHeld);
}

// A server that asks for a renegotiation and then does not go on with it: the client's message
// cannot go out before the server's next bytes, and its thread waits for them instead of spinning
// on a socket that has room.
TEST_F(NetTest, AWriteThatMustReadFirstWaitsForTheServerInsteadOfSpinning)
{
    ScopedEnvironment environment;
    environment.Set("SSL_CERT_FILE", Fixture("ca.pem"));
    RenegotiatingTlsServer server(Fixture("server.pem"), Fixture("server.key"));
    const double socket = Call("network_create_socket", {Num(7)});
    ASSERT_EQ(Call("network_connect_raw", {Num(socket), Text("wss://localhost:" + std::to_string(server.Port())), Num(0)}), 0)
        << server.Outcome();
    ASSERT_TRUE(WaitUntil([&server] { return server.HelloWaiting(); })) << server.Outcome();
    WebSocketClient* client = Socket_InSlot(int32_t(socket))->m_pWsClient;
    ASSERT_EQ(Call("network_send_raw", {Num(socket), Num(BufferOf("hello")), Num(5), Num(1)}), 5);
    const uint64_t before = client->SocketWaits();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t waits = client->SocketWaits() - before;
    // A wait with nothing to come lasts the thread's slice of 50 ms: about ten of them, where a
    // thread that spins counts hundreds of thousands.
    EXPECT_LT(waits, 100u);
    RecordProperty("waits", std::to_string(waits));

    server.GoOn();
    ASSERT_TRUE(WaitUntil([&server] { return !server.Outcome().empty(); }));
    EXPECT_EQ(server.Outcome(), "hello");
}

TEST(WebSocketUrl, AddressesParseIntoSchemeHostPortAndPath)
{
    const struct
    {
        const char* address;
        bool defaultSecure;
        int secure;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"ws://example.com", false, 0, "example.com", 80, "/"},
        {"wss://example.com:8443/game?x=1", false, 1, "example.com", 8443, "/game?x=1"},
        {"example.com:9000", true, 1, "example.com", 9000, "/"},
        {"example.com", true, 1, "example.com", 443, "/"},
        {"ws:///x.org/p", true, 0, "x.org", 80, "/p"},
    };
    for (const auto& c : cases) {
        const WebSocketUrl url = WebSocketUrl::Parse(c.address, c.defaultSecure);
        EXPECT_EQ(url.secure, c.secure) << c.address;
        EXPECT_EQ(url.host, c.host) << c.address;
        EXPECT_EQ(url.port, c.port) << c.address;
        EXPECT_EQ(url.path, c.path) << c.address;
    }
    for (const char* bad : {"http://example.com", "ws://", "ws://:80/", "ws://host:/x", "ws://host:65536", "wss://h:12a"}) {
        try {
            WebSocketUrl::Parse(bad, false);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid WebSocket URL '") + bad + "'");
        }
    }
}
