// Two peer-to-peer sessions and spectators on the loopback interface.
#include "Rollback_Fixture.h"
#include "support/Deadline.h"

#include "rollback/Rollback_Backend_P2P.h"
#include "rollback/Rollback_Backend_Spectator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Gives each player a predictable byte per frame, so a test can work out what every side should
// have received. Handle 1 at frame 1 gives 13 + 1 + 1 = 15. The cast wraps modulo 256: handle 0 at
// frame 40 gives 281 - 256 = 25. The factors 7, 13 and 19 are odd, so a player's values repeat
// only after 256 frames.
uint8_t InputOf(int handle, int frame)
{
    return static_cast<uint8_t>(frame * (7 + 6 * handle) + handle + 1);
}

// One player's machine: a toy game and the session that drives it. The game holds a pointer to the
// session beside it, so a Peer must stay where it was built, and Mesh keeps its peers behind
// unique_ptr for that reason. The game is declared first and therefore outlives the session.
struct Peer
{
    ToyGame game;
    RollbackSession session;
    int handle = -1;
    uint16_t port = 0;

    Peer()
    {
        game.session = &session;
        game.players = 2;
    }
    // One frame of the game when the session takes its input.
    void Frame(int lastFrame)
    {
        // Polling comes before the limit check, so a peer that has played its last frame still
        // takes in remote input and answers the others. Without that, the slower side could not
        // confirm its last frames.
        session.Poll();
        const int frame = game.state.frame;
        if (frame >= lastFrame)
            return;
        const uint8_t value = InputOf(handle, frame);
        // A refused push leaves the game on the same frame. The next call computes the same value
        // again, so waiting does not change which input belongs to which frame.
        if (session.PushLocalInput(handle, &value, 1) == 0)
            game.SimulateThroughSession();
    }
    size_t Count(int code, int player) const
    {
        size_t count = 0;
        // The code is compared first, so the union's player field is read only from events of the
        // wanted code.
        for (const RollbackEvent& event : game.events)
            count += event.code == code && event.u.connected.player == player ? 1 : 0;
        return count;
    }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const RollbackEvent& event : game.events)
            codes.push_back(event.code);
        return codes;
    }
};

// The number is the one-based player number, and the tests pass 0 for spectators. The port matters
// for remote players and spectators; a local player can be given 0.
RollbackPlayer PlayerAt(int kind, int number, uint16_t port)
{
    RollbackPlayer player;
    player.kind = kind;
    player.playerNumber = number;
    player.address = inet_addr("127.0.0.1");
    player.port = port;
    return player;
}

// n sessions on the loopback interface, session i supplying player i + 1's input, each with every
// other player as a remote peer. Polled until all of them run.
std::vector<std::unique_ptr<Peer>> Mesh(int n)
{
    std::vector<std::unique_ptr<Peer>> peers;
    // All sessions are opened before any player joins, because a remote player can only be
    // described once the port of its session is known.
    for (int i = 0; i < n; ++i) {
        peers.push_back(std::make_unique<Peer>());
        Peer& peer = *peers.back();
        peer.game.players = n;
        EXPECT_EQ(peer.session.OpenGame(&peer.game, "toy", n, 1, 0, 0, 0), 0);
        peer.port = static_cast<Peer2PeerBackend*>(peer.session.GetBackend())->LocalPort();
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int kind = i == j ? RollbackPlayer::Local : RollbackPlayer::Remote;
            RollbackPlayer player = PlayerAt(kind, j + 1, peers[j]->port);
            int handle = -1;
            EXPECT_EQ(peers[i]->session.JoinPlayer(player, handle), 0);
            // Only the handle of the peer's own player is kept, since that is the one Frame pushes
            // input for.
            if (i == j)
                peers[i]->handle = handle;
        }
    }
    // The sessions have not been polled yet, so callers must wait for event 1003 on each peer
    // before they run frames.
    return peers;
}

// Polls until done holds, within the deadline every wait of the tests has (a loaded machine makes
// the peers slower, never failing).
template <typename Done>
bool PollUntil(Done done, const std::function<void()>& each)
{
    const auto end = std::chrono::steady_clock::now() + DeadlineOfWaits();
    // The condition is tested before the clock, so a result that arrives during the last round
    // still counts. If it holds from the start, nothing is polled.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        each();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

} // namespace

TEST(RollbackPeerToPeer, TwoSessionsAgreeOnTwoHundredFramesAndFeedASpectatorJoinedBeforeTheStart)
{
    Peer a, b;
    ASSERT_EQ(a.session.OpenGame(&a.game, "toy", 2, 1, 0, 0, 0), 0);
    ASSERT_EQ(b.session.OpenGame(&b.game, "toy", 2, 1, 0, 0, 0), 0);
    a.port = static_cast<Peer2PeerBackend*>(a.session.GetBackend())->LocalPort();
    b.port = static_cast<Peer2PeerBackend*>(b.session.GetBackend())->LocalPort();
    ASSERT_NE(a.port, 0);
    ASSERT_NE(b.port, 0);

    ToyGame watcher;
    RollbackSession spectator;
    watcher.session = &spectator;
    watcher.players = 2;
    // The spectator and its host need each other's port. Both are therefore opened first, and the
    // host adds the spectator as a player afterwards.
    ASSERT_EQ(spectator.OpenSpectator(&watcher, "", 2, 1, 0, "127.0.0.1", a.port), 0);
    const uint16_t spectatorPort = static_cast<SpectatorBackend*>(spectator.GetBackend())->LocalPort();

    int handle = -1;
    RollbackPlayer local = PlayerAt(RollbackPlayer::Local, 1, 0);
    ASSERT_EQ(a.session.JoinPlayer(local, a.handle), 0);
    RollbackPlayer remote = PlayerAt(RollbackPlayer::Remote, 2, b.port);
    ASSERT_EQ(a.session.JoinPlayer(remote, handle), 0);
    EXPECT_EQ(handle, 1);
    RollbackPlayer watching = PlayerAt(RollbackPlayer::Spectator, 0, spectatorPort);
    ASSERT_EQ(a.session.JoinPlayer(watching, handle), 0);
    // b describes the same two players with the roles swapped. The numbers must match on both
    // sides, because they decide the handles: number 2 is handle 1 on a and on b.
    remote = PlayerAt(RollbackPlayer::Remote, 1, a.port);
    ASSERT_EQ(b.session.JoinPlayer(remote, handle), 0);
    local = PlayerAt(RollbackPlayer::Local, 2, 0);
    ASSERT_EQ(b.session.JoinPlayer(local, b.handle), 0);
    EXPECT_EQ(b.handle, 1);

    const uint8_t early = 1;
    // Input is refused with 6 until the session has synchronised with its peers.
    EXPECT_EQ(a.session.PushLocalInput(a.handle, &early, 1), 6);
    auto pollAll = [&] {
        a.session.Poll();
        b.session.Poll();
        spectator.Poll();
    };
    // Event 1003 marks a session as running. All three must raise it before frames are exchanged.
    ASSERT_TRUE(PollUntil([&] { return a.game.Saw(1003) && b.game.Saw(1003) && watcher.Saw(1003); }, pollAll));
    std::string seen;
    for (const RollbackEvent& event : a.game.events)
        seen += std::to_string(event.code) + ":" + std::to_string(event.u.connected.player) + " ";
    // The remote player connects, counts its round trips and synchronises before the session runs.
    std::vector<int> player;
    // Events about the spectator can fall anywhere between those of the remote player, depending
    // on timing, so they are left out of the order check. The full list in seen is printed on
    // failure.
    for (const RollbackEvent& event : a.game.events)
        if (event.code == 1003 || event.u.connected.player == 1)
            player.push_back(event.code);
    EXPECT_EQ(player, (std::vector<int>{1000, 1001, 1001, 1001, 1001, 1002, 1003})) << seen;
    EXPECT_EQ(a.session.JoinPlayer(watching, handle), 11); // too late: the session runs

    std::map<int, std::vector<uint8_t>> watched;
    auto frameAll = [&] {
        a.Frame(200);
        b.Frame(200);
        spectator.Poll();
        uint8_t out[2];
        int flags = 0;
        // Several frames may arrive between two polls, so the loop reads until the next one is
        // missing. FinishFrame moves the spectator on to the next frame.
        while (spectator.ReadInputs(out, 2, flags) == 0) {
            // The map's size is taken before the new entry is added, so the first frame read gets
            // key 0, the next key 1, and so on.
            watched[static_cast<int>(watched.size())] = {out[0], out[1]};
            spectator.FinishFrame();
        }
    };
    ASSERT_TRUE(PollUntil(
        [&] {
            // Reaching frame 200 is not enough, since the last frames may have run on predicted
            // input. Once frame 199 is confirmed on both sides, the recorded inputs are final and
            // can be compared.
            return a.game.state.frame == 200 && b.game.state.frame == 200 && a.session.ConfirmedFrame() >= 199 &&
                   b.session.ConfirmedFrame() >= 199 && watched.size() >= 200;
        }, frameAll))
        << a.game.state.frame << " " << b.game.state.frame << " " << watched.size();
    for (int frame = 0; frame < 200; ++frame) {
        const std::vector<uint8_t> expected{InputOf(0, frame), InputOf(1, frame)};
        ASSERT_EQ(a.game.inputs[frame], expected) << frame;
        ASSERT_EQ(b.game.inputs[frame], expected) << frame;
        ASSERT_EQ(watched[frame], expected) << frame;
    }
    // Equal inputs must also lead to equal states, including on a side that had to roll back and
    // replay.
    EXPECT_EQ(a.game.state.hash, b.game.state.hash);
    // The statistics are sampled at most every half second.
    ASSERT_TRUE(PollUntil([&] { return a.session.NetStats().peerCount > 0 && b.session.NetStats().peerCount > 0; }, pollAll));
    EXPECT_EQ(a.session.NetStats().peerCount, 2); // the other player and the spectator
    EXPECT_EQ(b.session.NetStats().peerCount, 1);
    EXPECT_GT(a.session.NetStats().packetsSentPerSecond, 0);
}

TEST(RollbackPeerToPeer, ASpectatorWaitsForFramesAndLosesThoseItFallsSixtyFourBehind)
{
    std::vector<std::unique_ptr<Peer>> peers = Mesh(2);
    ToyGame watcher;
    RollbackSession spectator;
    watcher.players = 2;
    ASSERT_EQ(spectator.OpenSpectator(&watcher, "", 2, 1, 0, "127.0.0.1", peers[0]->port), 0);
    RollbackPlayer watching =
        PlayerAt(RollbackPlayer::Spectator, 0, static_cast<SpectatorBackend*>(spectator.GetBackend())->LocalPort());
    int handle = -1;
    ASSERT_EQ(peers[0]->session.JoinPlayer(watching, handle), 0);
    uint8_t out[2];
    int flags = 0;
    EXPECT_EQ(spectator.ReadInputs(out, 2, flags), 6); // not synchronised yet
    ASSERT_TRUE(PollUntil([&] { return watcher.Saw(1003) && peers[0]->game.Saw(1003) && peers[1]->game.Saw(1003); }, [&] {
                              peers[0]->session.Poll();
                              peers[1]->session.Poll();
                              spectator.Poll();
                          }));
    EXPECT_EQ(spectator.ReadInputs(out, 2, flags), 4); // frame 0 has not arrived

    // The spectator only listens while the players run on: frame 64 takes frame 0's place.
    ASSERT_TRUE(PollUntil([&] { return peers[0]->session.ConfirmedFrame() >= 99; }, [&] {
        peers[0]->Frame(100);
        peers[1]->Frame(100);
        spectator.Poll();
    }));
    // A confirmed frame on the host does not mean the spectator has it. These rounds take at least
    // 200 ms and let the remaining frames cross; polling the host is enough, as it is the one that
    // feeds the spectator.
    for (int i = 0; i < 100; ++i) {
        peers[0]->session.Poll();
        spectator.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The spectator still wants frame 0, which has been overwritten. The answer is -1 rather than
    // 4, because waiting longer cannot bring the frame back.
    EXPECT_EQ(spectator.ReadInputs(out, 2, flags), -1);
}

TEST(RollbackPeerToPeer, ASessionTakesThirtyTwoSpectatorsBeforeItRunsAndRefusesTheThirtyThird)
{
    Peer host;
    ASSERT_EQ(host.session.OpenGame(&host.game, "toy", 2, 1, 0, 0, 0), 0);
    int handle = -1;
    for (int i = 0; i < 32; ++i) {
        // Each spectator gets its own port, 40000 to 40031. The extra one below uses 40100, so it
        // is refused for the count and not as a duplicate.
        RollbackPlayer watching = PlayerAt(RollbackPlayer::Spectator, 0, static_cast<uint16_t>(40000 + i));
        ASSERT_EQ(host.session.JoinPlayer(watching, handle), 0) << i;
    }
    RollbackPlayer extra = PlayerAt(RollbackPlayer::Spectator, 0, 40100);
    EXPECT_EQ(host.session.JoinPlayer(extra, handle), 10);
    for (int i = 0; i < 20; ++i)
        host.session.Poll();
    EXPECT_FALSE(host.game.Saw(1003)); // the spectators never answer
}

TEST(RollbackPeerToPeer, ThreeSessionsAgreeOnTheirInputs)
{
    std::vector<std::unique_ptr<Peer>> peers = Mesh(3);
    // Stops at the first peer that fails the test. When the test does work, as in the waits below,
    // a false result skips the remaining peers for that round; the frame step returns true so that
    // each peer gets its turn.
    auto all = [&](const std::function<bool(Peer&)>& test) {
        for (auto& peer : peers)
            if (!test(*peer))
                return false;
        return true;
    };
    ASSERT_TRUE(PollUntil([&] { return all([](Peer& p) { return p.game.Saw(1003); }); }, [&] { all([](Peer& p) { return p.session.Poll() == 0; }); }));
    ASSERT_TRUE(PollUntil(
        [&] { return all([](Peer& p) { return p.game.state.frame == 100 && p.session.ConfirmedFrame() >= 99; }); }, [&] { all([](Peer& p) { p.Frame(100); return true; }); }));
    for (int frame = 0; frame < 100; ++frame) {
        const std::vector<uint8_t> expected{InputOf(0, frame), InputOf(1, frame), InputOf(2, frame)};
        for (size_t i = 0; i < peers.size(); ++i)
            ASSERT_EQ(peers[i]->game.inputs[frame], expected) << "peer " << i << " frame " << frame;
    }
}

TEST(RollbackPeerToPeer, ASilentPeerIsReportedInterruptedThenDisconnectedAndItsLaterFramesReplayedWithZeros)
{
    std::vector<std::unique_ptr<Peer>> peers = Mesh(2);
    Peer& a = *peers[0];
    // The warning limit lies well below the timeout, so the interruption is reported before the
    // disconnect. Only a gets these limits, as it is the side that stays.
    ASSERT_EQ(a.session.SetLinkWarning(100), 0);
    ASSERT_EQ(a.session.SetLinkTimeout(300), 0);
    ASSERT_TRUE(PollUntil([&] { return a.game.Saw(1003) && peers[1]->game.Saw(1003); }, [&] {
        a.session.Poll();
        peers[1]->session.Poll();
    }));
    // Both sides play frames 0 to 29 first, so there is real input from the peer before it goes
    // silent.
    ASSERT_TRUE(PollUntil([&] { return a.game.state.frame >= 30 && peers[1]->game.state.frame >= 30; }, [&] {
        a.Frame(30);
        peers[1]->Frame(30);
    }));
    peers[1]->session.Close(); // the other machine goes away

    // While a waits for the silent peer its pushes may be refused. Frame keeps trying, and a
    // reaches frame 60 once the peer has been given up.
    ASSERT_TRUE(PollUntil([&] { return a.game.state.frame == 60 && a.game.Saw(1004); }, [&] { a.Frame(60); }));
    EXPECT_EQ(a.Count(1006, 1), 1u);
    EXPECT_EQ(a.Count(1004, 1), 1u);
    // The player is already disconnected, so dropping it again answers 9.
    EXPECT_EQ(a.session.DropPlayer(1), 9);

    int lastFromPeer = -1;
    // Finds the last frame that ran on the peer's real input. The limit is tested first, so the
    // search does not look past frame 59.
    while (lastFromPeer + 1 < 60 && a.game.inputs[lastFromPeer + 1][1] == InputOf(1, lastFromPeer + 1))
        ++lastFromPeer;
    EXPECT_GE(lastFromPeer, 29);
    for (int frame = 0; frame < 60; ++frame) {
        EXPECT_EQ(a.game.inputs[frame][0], InputOf(0, frame)) << frame;
        // Zero cannot be mistaken for real input here: InputOf(1, frame) first gives 0 at frame
        // 118, where 13 * 118 + 2 = 1536 = 6 * 256. Frames that first ran on a prediction must
        // show 0 as well, which takes a replay after the disconnect.
        if (frame > lastFromPeer) {
            EXPECT_EQ(a.game.inputs[frame][1], 0) << frame;
        }
    }
}

TEST(RollbackPeerToPeer, ThePeerThatRunsAheadIsAdvisedToWait)
{
    std::vector<std::unique_ptr<Peer>> peers = Mesh(2);
    Peer& fast = *peers[0];
    Peer& slow = *peers[1];
    ASSERT_TRUE(PollUntil([&] { return fast.game.Saw(1003) && slow.game.Saw(1003); }, [&] {
        fast.session.Poll();
        slow.session.Poll();
    }));
    // The quality reports that carry the other side's advantage go once a second.
    int turn = 0;
    ASSERT_TRUE(PollUntil([&] { return fast.game.Saw(RollbackEvent::TimeSync); }, [&] {
        fast.Frame(100000);
        // The slow side plays one frame in three rounds and only polls in the other two. The link
        // stays alive while the fast side pulls ahead.
        if (++turn % 3 == 0)
            slow.Frame(100000);
        else
            slow.session.Poll();
    }));
    for (const RollbackEvent& event : fast.game.events) {
        if (event.code == RollbackEvent::TimeSync) {
            // The advice stays between 3 and 9 frames, however far ahead the session is.
            EXPECT_GE(event.u.timesync.framesAhead, 3);
            EXPECT_LE(event.u.timesync.framesAhead, 9);
        }
    }
    EXPECT_FALSE(slow.game.Saw(RollbackEvent::TimeSync));
}
