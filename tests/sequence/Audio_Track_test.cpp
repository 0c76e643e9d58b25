// Audio tracks over the voices of a mixer on the null device: the key at the head plays its sound
// on its emitter, keeps it while the head moves on, restarts it from the key's end when the head
// turns, and stops it when the track is hidden.
#include "audio/Voices_Fixture.h"

#include "core/Matrix.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Table.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Eval_Node.h"
#include "sequence/Track_Path.h"

namespace {

class AudioTrackTest : public VoicesTest
{
protected:
    void SetUp() override
    {
        VoicesTest::SetUp();
        m_gcWas = g_GCEnabled;
        g_GCEnabled = false;
    }
    void TearDown() override
    {
        Sequence_FreeAll();
        g_GCEnabled = m_gcWas;
        VoicesTest::TearDown();
    }

    void Evaluate(CSequence* sequence, CSequenceInstance* instance, float head, float previous)
    {
        Matrix world;
        MatrixIdentity(world);
        instance->m_headPosition = head;
        instance->m_lastHeadPosition = previous;
        instance->m_headDirection = head < previous ? -1.0f : 1.0f;
        SequenceEvalStack_Push(sequence);
        g_SequenceManager.EvaluateTracks(nullptr, sequence, instance, &instance->m_pActiveNodes, instance, world,
                                         nullptr, sequence->m_pFirstTrack, head, previous,
                                         instance->m_headDirection, false);
        SequenceEvalStack_Pop();
    }
    int32_t Voice(CSequenceInstance* instance) { return instance->m_pActiveNodes->m_typeWords[NODE_WORD_VOICE]; }

    bool m_gcWas = true;
};

TEST_F(AudioTrackTest, KeysStartKeepRestartAndStopTheirVoices)
{
    const int32_t sound = AddSound(48000 * 4);
    CSequence* sequence = g_SequenceManager.NewSequence();
    sequence->m_length = 60;
    sequence->m_playbackSpeed = 30;
    auto* track = new CSequenceAudioTrack();
    auto* store = new CKeyFrameStore<CAudioTrackKey*>();
    track->m_pStore = store;
    auto* key = new CAudioTrackKey();
    key->m_channel = 0;
    key->m_soundIndex = sound;
    key->m_playbackMode = 0;
    auto* channels = new KeyChannelMap(1);
    channels->Insert(0, key);
    ASSERT_TRUE(store->AddKeyframe(10, 30, false, channels));
    sequence->AppendTrack(track);
    CSequenceInstance* instance = g_SequenceManager.NewInstance();
    instance->m_sequenceIndex = sequence->m_index;
    SequenceEvalStack_Push(sequence);
    SequenceInstance_CreateEmitters(instance, sequence->m_pFirstTrack);
    SequenceEvalStack_Pop();

    Evaluate(sequence, instance, 5, 4);
    EXPECT_EQ(Voice(instance), -1) << "nothing plays before the key";
    Evaluate(sequence, instance, 10, 9);
    const int32_t first = Voice(instance);
    ASSERT_NE(first, -1);
    EXPECT_TRUE(Audio_IsPlaying(first));
    Evaluate(sequence, instance, 15, 10);
    Evaluate(sequence, instance, 20, 15);
    EXPECT_EQ(Voice(instance), first) << "moving on keeps the voice";

    // Turning back starts again, counted from the key's end: (10 + 30 - 1 - 18) frames at 30 a second.
    Evaluate(sequence, instance, 18, 20);
    const int32_t second = Voice(instance);
    ASSERT_NE(second, -1);
    EXPECT_NE(second, first);
    EXPECT_FALSE(Audio_IsPlaying(first));
    EXPECT_NEAR(Audio_GetTrackPos(second), 21.0 / 30.0, 0.01);

    // A hidden track stops its voices at its next evaluation.
    track->SetTag(new TagInvisible());
    Evaluate(sequence, instance, 17, 18);
    EXPECT_EQ(Voice(instance), -1);
    EXPECT_FALSE(Audio_IsPlaying(second));
}

} // namespace
