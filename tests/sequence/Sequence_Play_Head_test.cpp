// Play heads: loop modes at the sequence's ends, the keyframe covering a position, and the frame a
// sprite-frames track shows.
#include "Sequence_Fixture.h"

#include "sequence/Sequence_Play_Head.h"

#include <cmath>

namespace {

using PlayHeadTest = SequenceTest;

TEST_F(PlayHeadTest, LoopModesHoldTheHeadInsideTheSequence)
{
    struct Case
    {
        int32_t loopMode;
        float head, direction;
        float wantHead, wantDirection;
        bool finished, wrapped;
    };
    const Case cases[] = {
        {0, 10.3f, 1, 10.0f, 1, true, true},    // play once stops at the end
        {0, -0.2f, -1, 0.0f, -1, true, true},   // and at 0 going back
        {0, -0.2f, 1, 0.0f, 1, false, false},   // held at 0 but not ended going forward
        {0, 5.0f, 1, 5.0f, 1, false, false},
        {1, 10.3f, 1, 0.3f, 1, false, true},    // loop wraps
        {1, -0.5f, -1, 9.5f, -1, false, true},
        {2, 10.3f, 1, 9.7f, -1, false, true},   // ping-pong reflects
        {2, -0.3f, -1, 0.3f, 1, false, true},
        {2, 10.0f, 1, 10.0f, -1, false, true},
        {2, 21.0f, 1, 1.0f, 1, false, true},    // an even number of lengths on
        {7, 12.0f, 1, 12.0f, 1, false, false},  // unknown mode leaves it
    };
    CSequence* sequence = g_SequenceManager.NewSequence();
    sequence->m_length = 10.0f;
    for (const Case& c : cases) {
        sequence->m_loopMode = c.loopMode;
        float head = c.head, direction = c.direction;
        bool finished = true, wrapped = false;
        Sequence_WrapHead(sequence, &head, &direction, &finished, &wrapped);
        SCOPED_TRACE(testing::Message() << "mode " << c.loopMode << " head " << c.head);
        EXPECT_NEAR(head, c.wantHead, 1e-5f);
        EXPECT_EQ(direction, c.wantDirection);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(wrapped, c.wrapped);
    }
    // A length of 0 has no loops to count: the head stays finite and keeps its direction.
    sequence->m_length = 0.0f;
    sequence->m_loopMode = 2;
    float head = 3.0f, direction = -1.0f;
    bool finished = false, wrapped = false;
    Sequence_WrapHead(sequence, &head, &direction, &finished, &wrapped);
    EXPECT_EQ(direction, 1.0f);
    EXPECT_TRUE(wrapped);
}

TEST_F(PlayHeadTest, CoveringKeysAndSpriteFrames)
{
    auto* track = new CSequenceSpriteFramesTrack();
    auto* store = GiveStore(track);
    AddKey(store, 0, 5, false);
    AddKey(store, 10, 5, false);
    EXPECT_EQ(Store_FindCoveringKey(store, 7, 20), -1);
    EXPECT_EQ(Store_FindCoveringKey(store, 3, 20), 0);
    EXPECT_EQ(Store_FindCoveringKey(store, 15, 20), -1);
    EXPECT_EQ(Store_FindCoveringKey(store, 15, 15), 1) << "a key ending at the sequence's end covers the end";
    EXPECT_EQ(Store_FindCoveringKey(store, 12, 15), 1);

    auto* stretching = GiveStore(new CSequenceSpriteFramesTrack());
    for (float frame : {0.0f, 10.0f, 20.0f})
        AddKey(stretching, frame, 1, true);
    EXPECT_EQ(Store_FindCoveringKey(stretching, 25, 30), 2);
    EXPECT_EQ(Store_FindCoveringKey(stretching, 19.5f, 30), 1);
    EXPECT_EQ(Keyframe_GetEffectiveLength(stretching, 1, 30), 9.0f);
    EXPECT_EQ(Keyframe_GetEffectiveLength(stretching, 2, 30), 9.0f);
    EXPECT_EQ(Keyframe_GetEffectiveLength(store, 0, 30), 5.0f);
    EXPECT_EQ(Keyframe_GetEffectiveLength(store, 2, 30), 0.0f);
    EXPECT_EQ(Store_FindCoveringKey(nullptr, 0, 10), -1);

    // Between two keys the image index runs from one frame to the next.
    auto* frames = new CSequenceSpriteFramesTrack();
    auto* frameStore = GiveStore(frames);
    AddKey(frameStore, 0, 1, true)->m_imageIndex = 0;
    AddKey(frameStore, 10, 1, true)->m_imageIndex = 5;
    EXPECT_FLOAT_EQ(SpriteFramesTrack_Evaluate(frames, 4), 2.0f);
    EXPECT_FLOAT_EQ(SpriteFramesTrack_Evaluate(frames, -1), -1.0f);
    // A single key of length 0 counts one frame per frame.
    auto* single = new CSequenceSpriteFramesTrack();
    AddKey(GiveStore(single), 0, 0, true)->m_imageIndex = 3;
    EXPECT_FLOAT_EQ(SpriteFramesTrack_Evaluate(single, 0.5f), 3.5f);
    EXPECT_FLOAT_EQ(SpriteFramesTrack_Evaluate(new CSequenceSpriteFramesTrack(), 0.5f), -1.0f);
}

} // namespace
