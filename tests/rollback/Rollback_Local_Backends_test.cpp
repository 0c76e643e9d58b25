// The session's forwarding, the single-player backend and the determinism test.
#include "Rollback_Fixture.h"

#include <gtest/gtest.h>


namespace {

// Runs frames the way the engine does: poll, push, then the game's own step.
void RunFrames(RollbackSession& session, ToyGame& game, int frames, const std::vector<uint8_t>& perPlayer)
{
    // A failing ASSERT returns from this helper alone, so the calling test still goes on to its
    // own checks.
    for (int frame = 0; frame < frames; ++frame) {
        ASSERT_EQ(session.Poll(), 0);
        // perPlayer needs at least game.players entries, one input byte per player with the
        // player's handle as index. All players push before the step, because the step runs on the
        // inputs of the whole frame.
        for (int player = 0; player < game.players; ++player)
            ASSERT_EQ(session.PushLocalInput(player, &perPlayer[static_cast<size_t>(player)], 1), 0);
        ASSERT_TRUE(game.SimulateThroughSession());
    }
}

} // namespace

TEST(RollbackSession, WithoutABackendEveryOperationAnswersOneAndTheConfirmedFrameMinusOne)
{
    RollbackSession session;
    RollbackPlayer player;
    int handle = -1;
    uint8_t bytes[4] = {};
    int flags = 0;
    RollbackLinkStats stats;
    // No Open call has been made, so there is no backend to forward to. A braced list is evaluated
    // from left to right, which makes Discard the last of these calls.
    const int answers[] = {
        session.Poll(), session.JoinPlayer(player, handle), session.PushLocalInput(0, bytes, 1),
        session.ReadInputs(bytes, 1, flags), session.FinishFrame(), session.DropPlayer(0),
        session.QueryLinkStats(0, stats), session.SetInputDelay(0, 1), session.SetLinkTimeout(1),
        session.SetLinkWarning(1), session.SetRandomInput(1), session.SyncOnFrame(), session.StartGame(),
        session.Discard(),
    };
    for (int answer : answers)
        EXPECT_EQ(answer, 1);
    EXPECT_EQ(session.ConfirmedFrame(), -1);

    ToyGame game;
    // Opening a game gives the session a backend. The first Discard removes it and answers 0, and
    // the second finds none and answers 1 as before.
    session.OpenGame(&game, "toy", 1, 1, 0, 0, 0);
    EXPECT_EQ(session.Discard(), 0);
    EXPECT_EQ(session.Discard(), 1);
}

TEST(RollbackSession, OperationsABackendDoesNotOverrideAnswerFive)
{
    // The game is declared before the session and so destroyed after it, which keeps the pointer
    // given to OpenGame valid for the session's whole life.
    ToyGame game;
    RollbackSession session;
    ASSERT_EQ(session.OpenGame(&game, "toy", 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(session.SetInputDelay(0, 2), 5);
    EXPECT_EQ(session.SetRandomInput(0), 5);
    EXPECT_EQ(session.StartGame(), 5);
    // SyncOnFrame is the exception: it succeeds here, where the three calls above answer 5.
    EXPECT_EQ(session.SyncOnFrame(), 0);
}

TEST(RollbackSinglePlayer, InputsOfOneFrameCombineAndAreClearedByFinishFrame)
{
    ToyGame game;
    RollbackSession session;
    game.session = &session;
    ASSERT_EQ(session.OpenGame(&game, "toy", 1, 1, 0, 0, 0), 0);
    RollbackPlayer player;
    // Player numbers start at 1 and handles at 0. With one player, number 2 is out of range and
    // number 1 becomes handle 0.
    player.playerNumber = 2;
    int handle = -1;
    EXPECT_EQ(session.JoinPlayer(player, handle), 3);
    player.playerNumber = 1;
    ASSERT_EQ(session.JoinPlayer(player, handle), 0);
    EXPECT_EQ(handle, 0);

    const uint8_t one = 0x01, two = 0x02;
    EXPECT_EQ(session.PushLocalInput(0, &one, 1), 6); // not running before the first poll
    ASSERT_EQ(session.Poll(), 0);
    EXPECT_TRUE(game.Saw(RollbackEvent::Running));
    EXPECT_EQ(session.PushLocalInput(0, &one, 1), 0);
    // Pushes within one frame are combined bit by bit: 0x01 | 0x02 = 0x03.
    EXPECT_EQ(session.PushLocalInput(0, &two, 1), 0);
    // Handle 1 does not exist in a one-player game (3), and two bytes do not match the input size
    // of one given to OpenGame (4).
    EXPECT_EQ(session.PushLocalInput(1, &one, 1), 3);
    EXPECT_EQ(session.PushLocalInput(0, &one, 2), 4);
    uint8_t out = 0;
    // Starting from -1 shows that ReadInputs itself writes the 0 checked below.
    int flags = -1;
    ASSERT_EQ(session.ReadInputs(&out, 1, flags), 0);
    EXPECT_EQ(out, 0x03);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(session.ConfirmedFrame(), -1);
    ASSERT_EQ(session.FinishFrame(), 0);
    EXPECT_EQ(session.ConfirmedFrame(), 0);
    // out still holds 0x03 from the first read, so a 0 here was written by this read and no input
    // carried over into frame 1.
    ASSERT_EQ(session.ReadInputs(&out, 1, flags), 0);
    EXPECT_EQ(out, 0x00);
}

TEST(RollbackSyncTestBackend, ADeterministicGameRunsThreeHundredFramesSilently)
{
    ToyGame game;
    game.players = 2;
    RollbackSession session;
    game.session = &session;
    ASSERT_EQ(session.OpenSyncTest(&game, "toy", 2, 1), 0);
    // Descriptor 2 is standard error. The capture has to start before the frames run to catch a
    // mismatch report.
    CapturedStream errors(2);
    RunFrames(session, game, 300, {0x01, 0x00});
    EXPECT_EQ(errors.Stop(), "");
    // This backend answers 300 after 300 frames, while the single-player backend above answers 0
    // after its first.
    EXPECT_EQ(session.ConfirmedFrame(), 300);
    // steps counts re-simulated frames, not the game's ordinary ones. The bound is below 300
    // because some frames may go unchecked, as after a sync point.
    EXPECT_GE(game.steps, 290); // each frame is simulated once more by the check
    EXPECT_TRUE(game.logs.empty());
    EXPECT_EQ(game.compares, 0);
}

TEST(RollbackSyncTestBackend, AChangingValueInTheStateIsReportedWithBothLogsAndTheComparison)
{
    ToyGame game;
    game.noisy = true;
    RollbackSession session;
    game.session = &session;
    ASSERT_EQ(session.OpenSyncTest(&game, "toy", 1, 1), 0);
    CapturedStream errors(2);
    RunFrames(session, game, 3, {0x01});
    const std::string text = errors.Stop();
    // The search text stops at the parenthesis, since the checksums behind it depend on the
    // changing value.
    EXPECT_NE(text.find("Checksum for frame 2 does not match saved ("), std::string::npos) << text;
    // Two checks fail within the three frames. Each writes the original log before the rollback
    // log and asks for one comparison, which makes four names and two compares.
    EXPECT_EQ(game.logs, (std::vector<std::string>{"state-original.log", "state-rollback.log", "state-original.log",
                                                   "state-rollback.log"}));
    EXPECT_EQ(game.compares, 2);
}

TEST(RollbackSyncTestBackend, RandomInputReplacesOnlyTheOtherPlayersAndCanBeTurnedOff)
{
    ToyGame game;
    game.players = 3;
    RollbackSession session;
    game.session = &session;
    ASSERT_EQ(session.OpenSyncTest(&game, "toy", 3, 1), 0);
    RunFrames(session, game, 20, {0x07, 0x00, 0x00});
    bool otherChanged = false;
    for (const auto& [frame, inputs] : game.inputs) {
        EXPECT_EQ(inputs[0], 0x07);
        // A random byte may happen to be 0, so one change anywhere in the 20 frames is enough.
        otherChanged |= inputs[1] != 0 || inputs[2] != 0;
    }
    EXPECT_TRUE(otherChanged);

    ASSERT_EQ(session.SetRandomInput(0), 0);
    // The frames recorded with random input would fail the exact comparison below.
    game.inputs.clear();
    RunFrames(session, game, 5, {0x07, 0x00, 0x00});
    for (const auto& [frame, inputs] : game.inputs)
        EXPECT_EQ(inputs, (std::vector<uint8_t>{0x07, 0x00, 0x00})) << frame;
}

TEST(RollbackSyncTestBackend, TheTwoFramesAfterASyncPointAreNotChecked)
{
    ToyGame game;
    RollbackSession session;
    game.session = &session;
    ASSERT_EQ(session.OpenSyncTest(&game, "toy", 1, 1), 0);
    RunFrames(session, game, 4, {0x01});
    // The first four frames may already have been re-simulated, so the checks below count from
    // here.
    const int before = game.steps;
    ASSERT_EQ(session.SyncOnFrame(), 0);
    RunFrames(session, game, 2, {0x01});
    EXPECT_EQ(game.steps - before, 0); // no re-simulation
    // The third frame after the sync point is checked again, which costs one re-simulated step.
    RunFrames(session, game, 1, {0x01});
    EXPECT_EQ(game.steps - before, 1);
}
