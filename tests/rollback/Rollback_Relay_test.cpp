// A relay-mode session against a relay server run by the test (tests/rollback/relay_test_server.py).
#include "Rollback_Fixture.h"
#include "support/Deadline.h"
#include "support/Python_Child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr const char* TOKEN = "123e4567-e89b-12d3-a456-426614174000";

// The server as a child process; its first line is the port it listens on.
class RelayServer : public PythonChild
{
public:
    explicit RelayServer(const char* mode = "accept")
        : PythonChild("rollback/relay_test_server.py", {"77", "5", "6", TOKEN, mode})
    {
        m_port = std::atoi(Line().c_str());
    }
    int Port() const { return m_port; }

private:
    int m_port = 0;
};

// Polls until the event arrives.
bool PollUntil(RollbackSession& session, ToyGame& game, int code)
{
    return WaitUntil([&] { return game.Saw(code); }, [&] { session.Poll(); });
}

// Polls until the event arrives or the seconds pass: for an event that must not come.
bool PollFor(RollbackSession& session, ToyGame& game, int code, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!game.Saw(code) && std::chrono::steady_clock::now() < end) {
        session.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return game.Saw(code);
}

} // namespace

TEST(RollbackRelay, TheJoinRequestIsLaidOutAsSpecifiedAndTheAnswerAssignsThePlayer)
{
    RelayServer server;
    ASSERT_GT(server.Port(), 0);
    ToyGame game;
    RollbackSession session;
    ASSERT_EQ(session.OpenRelayGame(&game, "toy", 1, 77, "127.0.0.1", server.Port(), 5, 6, TOKEN), 0);
    session.Poll();
    EXPECT_EQ(server.Line(), "join 44 same");

    ASSERT_TRUE(PollUntil(session, game, RollbackEvent::RelayPlayerAssigned));
    EXPECT_FALSE(game.Saw(RollbackEvent::RelayConnectionRejected)); // sent from another port
    for (const RollbackEvent& event : game.events) {
        if (event.code == RollbackEvent::RelayPlayerAssigned) {
            EXPECT_EQ(event.u.assigned.localPlayer, 1);
            EXPECT_EQ(event.u.assigned.numPlayers, 2);
        }
    }
    // The other player's endpoint now synchronises through the server; the local one is idle.
    RollbackLinkStats stats;
    EXPECT_EQ(session.QueryLinkStats(0, stats), 0);
    EXPECT_EQ(session.QueryLinkStats(2, stats), 3);
}

TEST(RollbackRelay, ABadUserTokenIsRefusedWithThirteenAndTheSessionStays)
{
    ToyGame game;
    RollbackSession session;
    EXPECT_EQ(session.OpenRelayGame(&game, "toy", 1, 77, "127.0.0.1", 9, 5, 6, "not-a-token"), 13);
    EXPECT_NE(session.GetBackend(), nullptr);
}

TEST(RollbackRelay, ARefusedSessionReportsTheRefusalAndNeverRuns)
{
    RelayServer server("reject");
    ToyGame game;
    RollbackSession session;
    ASSERT_EQ(session.OpenRelayGame(&game, "toy", 1, 77, "127.0.0.1", server.Port(), 5, 6, TOKEN), 0);
    ASSERT_TRUE(PollUntil(session, game, RollbackEvent::RelayConnectionRejected));
    EXPECT_FALSE(PollFor(session, game, RollbackEvent::Running, 1));
}

TEST(RollbackRelay, StartingTheGameLeavesOutThePeersThatNeverConnected)
{
    RelayServer server;
    ToyGame game;
    RollbackSession session;
    ASSERT_EQ(session.OpenRelayGame(&game, "toy", 1, 77, "127.0.0.1", server.Port(), 5, 6, TOKEN), 0);
    ASSERT_TRUE(PollUntil(session, game, RollbackEvent::RelayPlayerAssigned));
    EXPECT_EQ(server.Line(), "join 44 same");
    // Player 0 never answers through the server; the local player (1) is in the game.
    ASSERT_EQ(session.StartGame(), 0);
    EXPECT_EQ(server.Line(), "start 2");
    ASSERT_TRUE(PollUntil(session, game, RollbackEvent::Running));
    EXPECT_EQ(session.StartGame(), 0); // already running
    const uint8_t input = 1;
    EXPECT_EQ(session.PushLocalInput(1, &input, 1), 0);
}
