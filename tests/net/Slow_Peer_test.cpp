// Sends to peers that read late: every packet, frame or raw send goes out whole and in order (or
// is refused whole), for servers of every kind and a client connected asynchronously, and each
// connection holds back no more than its bound.
#include "Net_Fixture.h"

#include "core/CommandLine_Switches.h"
#include "support/TempDir.h"

#include <memory>

namespace {

struct SlowPeerCase
{
    const char* name;
    const char* kind;   // what the peer speaks: framed, raw or ws
    bool gameServes;    // the game is the server; else it connects to the peer asynchronously
    int serverType;
    const char* create; // the server built-in
    const char* send;
    int header;         // what a send's result counts beyond the payload
};

void PrintTo(const SlowPeerCase& c, std::ostream* out)
{
    *out << c.name;
}

class SlowPeerTest : public NetTest {
protected:
    // A buffer of the size whose bytes are all the packet's index modulo 256.
    static int32_t Packet(size_t index, int32_t size)
    {
        const int32_t handle = Buffer_Create(size, 0, 1);
        std::memset(Buffer_Get(handle)->m_pData, int(index % 256), size_t(size));
        return handle;
    }

    static double Send(const char* builtin, double socket, size_t index, int32_t size)
    {
        const int32_t buffer = Packet(index, size);
        const double result = Call(builtin, {Num(socket), Num(buffer), Num(size)});
        Buffer_Delete(buffer);
        return result;
    }

    static void SendEnd(const char* builtin, double socket)
    {
        const int32_t buffer = BufferOf("END");
        Call(builtin, {Num(socket), Num(buffer), Num(3)});
        Buffer_Delete(buffer);
    }

    // The game's end of a connection with a peer that reads only once Go() is called.
    double Connect(const SlowPeerCase& c, std::unique_ptr<PeerProcess>* peer)
    {
        const std::string go = (m_folder / "go").string();
        if (c.gameServes) {
            const int port = FreePort();
            EXPECT_GE(Call(c.create, {Num(c.serverType), Num(port), Num(4)}), 0);
            *peer = std::make_unique<PeerProcess>(
                std::vector<std::string>{"late_client", std::to_string(port), c.kind, go});
            EXPECT_TRUE(FramesUntil([] { return NetEventsOfType(1).size() == 1; }));
            EXPECT_EQ((*peer)->Line(Frame), "READY");
            return NetEventsOfType(1).empty() ? -1 : std::atof(NetEventsOfType(1)[0].at("socket").c_str());
        }
        *peer = std::make_unique<PeerProcess>(std::vector<std::string>{"late_server", c.kind, go});
        const int port = (*peer)->Number();
        const double socket = Call("network_create_socket", {Num(0)});
        EXPECT_EQ(Call("network_connect_async", {Num(socket), Text("127.0.0.1"), Num(port)}), socket);
        EXPECT_TRUE(FramesUntil([] { return NetEventsOfType(4).size() == 1; }));
        EXPECT_EQ(NetEventsOfType(4).at(0).at("succeeded"), "1");
        EXPECT_EQ((*peer)->Line(Frame), "READY");
        return socket;
    }

    void Go() { m_folder.WriteFile("go", ""); }

private:
    TempDir m_folder;
};

class SlowPeerCases : public SlowPeerTest, public ::testing::WithParamInterface<SlowPeerCase> {};

constexpr SlowPeerCase kFramedServer{"FramedServer", "framed", true, 0, "network_create_server",
                                     "network_send_packet", 12};

} // namespace

TEST_P(SlowPeerCases, ManySendsInOneEventArriveWholeAndInOrder)
{
    const SlowPeerCase& c = GetParam();
    std::unique_ptr<PeerProcess> peer;
    const double socket = Connect(c, &peer);
    ASSERT_GE(socket, 0);
    std::vector<int32_t> sizes(100, 64 << 10);
    sizes.insert(sizes.end(), {1 << 20, 4 << 20, 8 << 20});
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(Send(c.send, socket, i, sizes[i]), sizes[i] + c.header) << i;
    SendEnd(c.send, socket);
    Go();
    EXPECT_EQ(peer->Line(Frame), "SIZES 65536x100,1048576,4194304,8388608");
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, SlowPeerCases,
    ::testing::Values(kFramedServer,
                      SlowPeerCase{"RawServer", "raw", true, 0, "network_create_server_raw", "network_send_raw", 0},
                      SlowPeerCase{"WebSocketServer", "ws", true, 6, "network_create_server_raw",
                                   "network_send_packet", 0},
                      SlowPeerCase{"AsyncClient", "framed", false, 0, nullptr, "network_send_packet", 12}),
    [](const ::testing::TestParamInfo<SlowPeerCase>& info) { return std::string(info.param.name); });

TEST_F(SlowPeerTest, ASendPastTheQueueBoundIsRefusedWholeAndLaterSendsGoOn)
{
    std::unique_ptr<PeerProcess> peer;
    const double socket = Connect(kFramedServer, &peer);
    ASSERT_GE(socket, 0);
    constexpr int32_t kSize = 8 << 20;
    size_t accepted = 0;
    double result = 0;
    while (accepted < 20 && (result = Send("network_send_packet", socket, accepted, kSize)) > 0)
        ++accepted;
    EXPECT_EQ(result, -1);
    // 64 MiB held back, and what the sockets on both ends buffer.
    EXPECT_GE(accepted, 8u);
    Go();
    zqSocket* own = Socket_InSlot(int32_t(socket));
    ASSERT_TRUE(FramesUntil([&] { return own->m_outgoing.Empty(); }));
    EXPECT_EQ(Send("network_send_packet", socket, accepted, kSize), kSize + 12);
    SendEnd("network_send_packet", socket);
    EXPECT_EQ(peer->Line(Frame), "SIZES 8388608x" + std::to_string(accepted + 1));
}

TEST_F(SlowPeerTest, AConnectionClosedWithBytesQueuedDropsThemAndSaysSo)
{
    const int port = FreePort();
    ASSERT_GE(Call("network_create_server_raw", {Num(0), Num(port), Num(4)}), 0);
    PeerProcess peer({"silent_client", std::to_string(port)});
    ASSERT_TRUE(FramesUntil([] { return NetEventsOfType(1).size() == 1; }));
    const double socket = std::atof(NetEventsOfType(1)[0].at("socket").c_str());
    g_NetworkDebug = true;
    RecordingConsole console;
    // More than the sockets at both ends can buffer.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(Send("network_send_raw", socket, i, 8 << 20), 8 << 20);
    EXPECT_FALSE(Socket_InSlot(int32_t(socket))->m_outgoing.Empty());
    Call("network_destroy", {Num(socket)});
    g_NetworkDebug = false;
    EXPECT_NE(console.text.find("bytes unsent; they are dropped.\n"), std::string::npos) << console.text;
}
