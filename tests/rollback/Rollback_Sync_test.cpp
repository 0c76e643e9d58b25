// Input queues, the saved-frame ring and rollback, the checksum and the wait advice.
#include "Rollback_Fixture.h"

#include "rollback/Rollback_Advantage.h"
#include "rollback/Rollback_Sync.h"
#include "support/RunProcess.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Checks a rollback core from the bottom up: its checksum, then the delayed input queue, the frame
// loop that predicts and resimulates, and the advice to wait. Byte builds the one-byte inputs that
// go through all but the checksum tests. In the RollbackSyncTest fixture, Local and Remote feed a
// Sync and Frame plays one step against a ToyGame. The game's step callback runs the same Frame,
// so resimulated frames take the path of first-time ones and the game's counters tell them apart.
GameInput Byte(uint8_t value, int generation = 0, int frame = 0)
{
    GameInput input(&value, 1);
    input.generation = generation;
    input.frame = frame;
    return input;
}

} // namespace

TEST(RollbackChecksum, KnownVectors)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        // For "abc" both sums start at 0xFFFF. The word 0x6261 makes them 0x16260 and 0x2625F, and
        // both fold to 0x6261. The odd byte 0x63 then gives 0x62C4 and 0xC525, the low and high
        // halves of the result.
        uint32_t expected;
    } cases[] = {
        {{}, 0xFFFFFFFFu},
        {{'a', 'b', 'c'}, 0xC52562C4u},
        {{0x00, 0x80}, 0x7FFF7FFFu}, // the word -32768, read signed
        {{0x80}, 0x00800080u},        // an odd last byte is added unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fletcher32Checksum(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size() << " bytes";
}

// Long buffers cross the 360-word blocks, with words of both signs: checked against a reference
// written separately in Python.
TEST(RollbackChecksum, MatchesAPythonReferenceOnLongBuffers)
{
    // Python integers have no width, so s32 wraps each sum as a signed 32-bit register would, and
    // >> keeps the sign when a negative sum is folded.
    static const char* const reference = R"(
import sys
data = bytes.fromhex(sys.argv[1])
def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v
a = b = 0xFFFF
words = len(data) // 2
pos = 0
while words:
    block = min(words, 360)
    words -= block
    for _ in range(block):
        w = int.from_bytes(data[pos:pos + 2], 'little', signed=True)
        pos += 2
        a = s32(a + w)
        b = s32(b + a)
    a = s32((a & 0xFFFF) + (a >> 16))
    b = s32((b & 0xFFFF) + (b >> 16))
if len(data) % 2:
    a = s32(a + data[-1])
    b = s32(b + a)
print(((((b << 16) + (b & 0xFFFF0000)) | ((a & 0xFFFF) + (a >> 16))) & 0xFFFFFFFF))
)";
    std::mt19937 random(7);
    // 719 bytes are 359 words and an odd byte, 720 exactly one block, 1441 two blocks and an odd
    // byte, and 5000 six blocks and 340 words.
    for (size_t length : {719u, 720u, 1441u, 5000u}) {
        std::vector<uint8_t> bytes(length);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        std::string hex;
        for (uint8_t byte : bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", byte);
            hex += pair;
        }
        const ProcessResult result = RunProcess("/usr/bin/python3", {"-c", reference, hex});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(std::to_string(Fletcher32Checksum(bytes.data(), bytes.size())) + "\n", result.out) << length;
    }
}

TEST(RollbackInputQueue, DelayPadsTheFirstFramesOfAGenerationAndDropsALateInput)
{
    InputQueue queue;
    queue.Prepare(0, 1);
    queue.SetDelay(2);
    GameInput input = Byte(0x5A, 0, 0);
    queue.PushUserInput(input);
    EXPECT_EQ(input.frame, 2);
    GameInput out;
    // Nothing was pushed for frames 0 and 1, yet reading them succeeds with zeros, because the
    // delay moved the first input to frame 2.
    for (int frame : {0, 1}) {
        ASSERT_TRUE(queue.ReadInput(0, frame, out)) << frame;
        EXPECT_EQ(out.bits[0], 0) << frame;
    }
    ASSERT_TRUE(queue.ReadInput(0, 2, out));
    EXPECT_EQ(out.bits[0], 0x5A);

    // The delay shrinks: frame 1 would be stored at 1, behind the next expected frame 3.
    queue.SetDelay(0);
    GameInput late = Byte(0x11, 0, 1);
    queue.PushUserInput(late);
    // The queue writes the outcome back into the caller's input: the frame it was stored at, or
    // NullFrame when it was dropped.
    EXPECT_EQ(late.frame, GameInput::NullFrame);
}

// Two players on one Sync: player 0 is local, player 1's inputs arrive late.
struct RollbackSyncTest : ::testing::Test
{
    ToyGame game;
    uint32_t status[4] = {CONNECT_STATUS_FRESH, CONNECT_STATUS_FRESH, CONNECT_STATUS_FRESH, CONNECT_STATUS_FRESH};
    // Must stay declared after status, since members are initialised in that order and the
    // constructor takes the array.
    Sync sync{status};

    void SetUp() override
    {
        game.players = 2;
        game.step = [this] {
            Frame();
            return true;
        };
        Sync::Config config;
        config.listener = &game;
        config.num_players = 2;
        config.input_size = 1;
        sync.Configure(config);
    }
    // Reads, simulates and finishes one frame.
    void Frame()
    {
        uint8_t inputs[2];
        sync.ReadAllInputs(inputs, sizeof inputs);
        game.Simulate(inputs);
        sync.NextFrame();
    }
    void Local(uint8_t value)
    {
        GameInput input = Byte(value);
        ASSERT_TRUE(sync.PushLocalInput(0, input));
    }
    void Remote(int frame, uint8_t value)
    {
        GameInput input = Byte(value, sync.Generation(), frame);
        sync.PushRemoteInput(1, input);
    }
};

TEST_F(RollbackSyncTest, AMatchingLateInputEndsPredictionAndADifferentOneResimulatesFromItsFrame)
{
    for (int frame = 0; frame < 3; ++frame) {
        Local(1);
        Frame();
    }
    for (int frame = 0; frame < 3; ++frame)
        Remote(frame, 0); // as predicted: zeros
    sync.CheckSimulation();
    EXPECT_EQ(game.steps, 0);
    EXPECT_EQ(game.loads, 0);

    for (int frame = 3; frame < 5; ++frame) {
        Local(1);
        Frame();
    }
    // Frames 3 and 4 were played with a predicted 0 for player 1, so this 9 contradicts both: one
    // load of frame 3, then two steps.
    Remote(3, 9);
    sync.CheckSimulation();
    EXPECT_EQ(game.steps, 2); // frames 3 and 4 again
    EXPECT_EQ(game.loads, 1);
    EXPECT_EQ(sync.FrameCount(), 5);
    EXPECT_EQ(sync.FramesResimulated(), 2);
    EXPECT_EQ(game.inputs[3], (std::vector<uint8_t>{1, 9}));
    EXPECT_EQ(game.inputs[4], (std::vector<uint8_t>{1, 9})); // predicted from frame 3
}

TEST_F(RollbackSyncTest, AFailedSyncOnFrameReloadsTheFrameAtTheNextCheck)
{
    for (int frame = 0; frame < 3; ++frame) {
        Local(1);
        Frame();
    }
    Local(1);
    Remote(0, 0);
    EXPECT_FALSE(sync.SyncOnFrame({true, true})); // player 1 is behind frame 3
    // The zero received for frame 0 matches the prediction, so the load comes from the failed sync
    // alone. Nothing needs replaying and the count stays at 3.
    sync.CheckSimulation();
    EXPECT_EQ(game.loads, 1);
    EXPECT_EQ(sync.FrameCount(), 3);

    for (int frame = 1; frame <= 3; ++frame)
        Remote(frame, 0);
    EXPECT_TRUE(sync.SyncOnFrame({true, true}));
    EXPECT_EQ(sync.Generation(), 4);
    EXPECT_EQ(sync.ConfirmedFrame(), 3);
}

TEST_F(RollbackSyncTest, ThePredictionBarrierRefusesInputEightFramesPastTheConfirmedOne)
{
    for (int frame = 0; frame < 8; ++frame) {
        Local(1);
        Frame();
    }
    GameInput input = Byte(1);
    EXPECT_FALSE(sync.PushLocalInput(0, input));
    sync.SetConfirmedFrame(0);
    EXPECT_FALSE(sync.PushLocalInput(0, input));
    // The next frame is 8: with frame 0 confirmed the distance is 8 and input is refused, with
    // frame 1 it is 7 and accepted.
    sync.SetConfirmedFrame(1);
    EXPECT_TRUE(sync.PushLocalInput(0, input));
}

TEST(RollbackAdvantage, RecommendsWaitingHalfTheAverageDifferenceFromThreeFramesToNine)
{
    struct Case
    {
        int remoteSum; // over the 40 frames; the local advantage is 0
        // An average of 4.9 halves to 2.45, below the minimum of 3, so no wait. 5 halves to 2.5
        // and gives 3, and 100 halves to 50, capped at 9.
        int expected;
    } cases[] = {{196, 0}, {200, 3}, {40 * 100, 9}, {0, 0}};
    for (const Case& c : cases) {
        AdvantageTracker tracker;
        for (int frame = 0; frame < 40; ++frame) {
            // Spreads the remainder so the sum is exact: 196 becomes 36 frames of 5 and 4 frames
            // of 4.
            const int remote = c.remoteSum / 40 + (frame < c.remoteSum % 40 ? 1 : 0);
            tracker.RecordFrame(Byte(0, 0, frame), 0, remote);
        }
        EXPECT_EQ(tracker.RecommendWait(false), c.expected) << c.remoteSum / 40.0;
    }
}
