// Host-name lookups of connects that do not wait: they run off the game's thread, their answer
// (or its absence, or the connect's time-out) reaches the game as the connect's event, and however
// many connects ask, few lookups are in flight.
#include "Held_Lookups.h"
#include "Net_Fixture.h"

#include "net/Host_Lookup.h"

namespace {

struct HeldAnswer
{
    const char* name;
    const char* address; // what the released lookup answers; empty: not found
    bool release;        // else the connect's time-out ends the wait
    const char* succeeded;
};

void PrintTo(const HeldAnswer& c, std::ostream* out)
{
    *out << c.name;
}

class HostLookupTest : public NetTest {
protected:
    // A raw TCP server of the game itself, for connects to reach.
    static int ListeningPort()
    {
        const int port = FreePort();
        EXPECT_GE(Call("network_create_server_raw", {Num(0), Num(port), Num(4)}), 0);
        return port;
    }
};

class HeldConnectTest : public HostLookupTest, public ::testing::WithParamInterface<HeldAnswer> {};

} // namespace

TEST_P(HeldConnectTest, ARawTcpConnectReturnsAtOnceAndItsEventFollowsTheLookup)
{
    const HeldAnswer& c = GetParam();
    const int port = ListeningPort();
    if (!c.release)
        Call("network_set_config", {Num(0), Num(200)});
    HeldLookups lookups(c.address);
    const double socket = Call("network_create_socket", {Num(0)});
    ASSERT_EQ(Call("network_connect_raw_async", {Num(socket), Text("held.invalid"), Num(port)}), socket);
    ASSERT_TRUE(WaitUntil([] { return HeldLookups::Entered() == 1; }));
    if (c.release) {
        // The game's frames go on meanwhile, and no outcome is made up.
        for (int i = 0; i < 20; ++i)
            Frame();
        EXPECT_TRUE(NetEventsOfType(4).empty());
        HeldLookups::Release();
    }
    ASSERT_TRUE(FramesUntil([] { return !NetEventsOfType(4).empty(); }));
    const auto event = NetEventsOfType(4)[0];
    EXPECT_EQ(event.at("socket"), std::to_string(int(socket)));
    EXPECT_EQ(event.at("succeeded"), c.succeeded);
    EXPECT_EQ(HeldLookups::Released(), c.release);
    if (std::string(c.succeeded) == "1") {
        EXPECT_EQ(event.at("ip"), "127.0.0.1");
        EXPECT_EQ(event.at("port"), std::to_string(port));
    }
}

INSTANTIATE_TEST_SUITE_P(FoundNotFoundAndTimedOut, HeldConnectTest,
                         ::testing::Values(HeldAnswer{"Found", "127.0.0.1", true, "1"},
                                           HeldAnswer{"NotFound", "", true, "0"},
                                           HeldAnswer{"TimedOut", "127.0.0.1", false, "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct Rounds
{
    const char* name;
    int32_t type;
    bool distinctNames;
};

void PrintTo(const Rounds& c, std::ostream* out)
{
    *out << c.name;
}

class LookupRoundsTest : public HostLookupTest, public ::testing::WithParamInterface<Rounds> {};

std::string Address(int32_t type, const std::string& host)
{
    return type == eSocketType_tcp ? host : "ws://" + host + ":80/";
}

} // namespace

// A game that retries its connect every frame against a name server that does not answer: one
// lookup per name is in flight, and no more than a few in all; a connect beyond them waits its
// turn and goes on once lookups end.
TEST_P(LookupRoundsTest, ConnectsDestroyedWhileTheirLookupsAreHeldLeaveFewLookupsInFlight)
{
    const Rounds& c = GetParam();
    const int port = ListeningPort();
    HeldLookups lookups("127.0.0.1");
    for (int round = 0; round < 200; ++round) {
        const std::string host = c.distinctNames ? "held" + std::to_string(round) + ".invalid" : "held.invalid";
        const double socket = Call("network_create_socket", {Num(c.type)});
        ASSERT_EQ(Call("network_connect_raw_async", {Num(socket), Text(Address(c.type, host)), Num(0)}), socket);
        Frame();
        Call("network_destroy", {Num(socket)});
    }
    const int most = c.distinctNames ? int(kHostLookupsInFlight) : 1;
    ASSERT_TRUE(WaitUntil([] { return HeldLookups::Entered() >= 1; }));
    EXPECT_LE(HeldLookups::Entered(), most);

    const double late = Call("network_create_socket", {Num(0)});
    const char* lateHost = c.distinctNames ? "late.invalid" : "held.invalid";
    ASSERT_EQ(Call("network_connect_raw_async", {Num(late), Text(lateHost), Num(port)}), late);
    HeldLookups::Release();
    ASSERT_TRUE(FramesUntil([] { return !NetEventsOfType(4).empty(); }));
    EXPECT_EQ(NetEventsOfType(4)[0].at("succeeded"), "1");
    EXPECT_LE(HeldLookups::Entered(), most + (c.distinctNames ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(OneNameAndManyNames, LookupRoundsTest,
                         ::testing::Values(Rounds{"TcpOneName", eSocketType_tcp, false},
                                           Rounds{"TcpManyNames", eSocketType_tcp, true},
                                           Rounds{"WebSocketOneName", eSocketType_ws, false},
                                           Rounds{"WebSocketManyNames", eSocketType_ws, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An address in numbers, or "localhost", asks no name server: it is not held up behind lookups
// that are.
TEST_F(HostLookupTest, NamesThatNeedNoNameServerAreAnsweredAtOnce)
{
    HeldLookups lookups("10.9.9.9");
    std::vector<std::unique_ptr<HostLookup>> held;
    for (size_t i = 0; i < kHostLookupsInFlight; ++i)
        held.push_back(std::make_unique<HostLookup>("held" + std::to_string(i) + ".invalid"));
    ASSERT_TRUE(WaitUntil([] { return HeldLookups::Entered() == int(kHostLookupsInFlight); }));
    const struct
    {
        const char* name;
        const char* address;
    } cases[] = {{"127.0.0.1", "127.0.0.1"}, {"localhost", "127.0.0.1"}, {"10.0.0.7", "10.0.0.7"}};
    for (const auto& c : cases) {
        char address[16] = {};
        EXPECT_EQ(HostLookup(c.name).Poll(address), HostLookup::Answer::Found) << c.name;
        EXPECT_STREQ(address, c.address);
    }
    char address[16];
    EXPECT_EQ(HostLookup("queued.invalid").Poll(address), HostLookup::Answer::Pending);
    EXPECT_EQ(HeldLookups::Entered(), int(kHostLookupsInFlight));
}
