// Voices over a hand-driven mixer: a sound plays to its end and its voice is reused, stealing by
// priority, channel counts, fading stops, gain fades, pitch limits, track positions, pause and
// resume, and a play whose sound has no data.
#include "Ogg_Fixture.h"
#include "Voices_Fixture.h"

#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Channel.h"
#include "support/Recording_Console.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace ZqOpenAL;

namespace {

using AudioVoices = VoicesTest;

TEST_F(AudioVoices, OneSecondSoundPlaysThirtyPeriodsThenItsVoiceIsReused)
{
    const int32_t sound = AddSound(48000);
    // Started in a tick before any period is mixed: the first period plays it from its start.
    Audio_Tick();
    const int32_t handle = Audio_PlaySoundSimple(sound, 1, 0);
    EXPECT_EQ(handle, 400001);
    EXPECT_NE(Period()[0], 0);
    for (int period = 2; period <= 29; ++period)
        Period();
    EXPECT_TRUE(Audio_IsPlaying(handle));
    EXPECT_TRUE(Audio_IsPlaying(sound));
    Period();
    EXPECT_FALSE(Audio_IsPlaying(handle));
    EXPECT_FALSE(Audio_IsPlaying(sound));

    const int32_t next = Audio_PlaySoundSimple(sound, 1, 0);
    EXPECT_EQ(next, 400002);
    EXPECT_EQ(g_AudioVoices.Length(), 1);
    EXPECT_EQ(Voice(next), g_AudioVoices[0]);
    EXPECT_TRUE(Audio_IsPlaying(next));
}

TEST_F(AudioVoices, StealingTakesTheFirstVoiceOfLowerPriorityAndOggVoicesOnlyForOgg)
{
    Audio_SetChannelCount(4);
    const int32_t sound = AddSound(48000);
    int32_t handles[4];
    for (int32_t& handle : handles)
        handle = Audio_PlaySoundSimple(sound, 5, 0);
    EXPECT_EQ(g_AudioVoices.Length(), 4);
    EXPECT_EQ(Audio_PlaySoundSimple(sound, 5, 0), -1);

    const int32_t stolen = Audio_PlaySoundSimple(sound, 6, 0);
    EXPECT_EQ(Voice(stolen), g_AudioVoices[0]);
    EXPECT_FALSE(Audio_IsPlaying(handles[0]));
    EXPECT_TRUE(Audio_IsPlaying(handles[1]));

    // Voice 1 plays through the streamer at the lowest priority: a plain sound passes it by.
    g_AudioVoices[1]->m_oggVoice = true;
    g_AudioVoices[1]->m_priority = 0;
    auto* pOgg = new cAudio_Sound();
    pOgg->m_compressed = true;
    EXPECT_EQ(Audio_AllocVoice(AddRecord(pOgg), 6), g_AudioVoices[1]);
    EXPECT_EQ(Audio_AllocVoice(sound, 6), g_AudioVoices[2]);
}

TEST_F(AudioVoices, ChannelCountsGrowByTheirRemainderAndTheSameCountChangesNothing)
{
    const struct
    {
        int32_t asked, sources;
    } cases[] = {{3, 6}, {1, 4}, {4, 4}, {5, 6}, {7, 10}, {8, 8}};
    for (const auto& c : cases) {
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(Audio_GetChannelCount(), c.sources) << c.asked;
    }
    const int32_t handle = Audio_PlaySoundSimple(AddSound(48000), 1, 0);
    RecordingConsole console;
    Audio_SetChannelCount(8);
    EXPECT_EQ(console.text, "");
    EXPECT_TRUE(Audio_IsPlaying(handle));
    Audio_SetChannelCount(9);
    EXPECT_EQ(console.text, "Audio setting channel count to 10\n");
    EXPECT_EQ(Audio_GetChannelCount(), 10);
    EXPECT_FALSE(Audio_IsPlaying(handle));
    EXPECT_EQ(g_AudioVoices.Length(), 0);
}

TEST_F(AudioVoices, FadingStopSilencesAtOnceAndStopsAtTheSecondTick)
{
    const int32_t sound = AddSound(48000);
    Audio_Tick();
    const int32_t handle = Audio_PlaySoundSimple(sound, 1, 0);
    Period();
    Audio_StopSound(handle);
    EXPECT_FLOAT_EQ(SourceGain(handle), 0.0f);
    EXPECT_FALSE(Audio_IsPlaying(handle));
    EXPECT_FALSE(Audio_IsPlaying(sound));
    Period();
    EXPECT_EQ(Period().back(), 0);

    Audio_Tick();
    EXPECT_EQ(VoiceInt(handle, AL_SOURCE_STATE), AL_PLAYING);
    // A second stop finds no voice to stop: the countdown runs on.
    Audio_StopSound(handle);
    EXPECT_EQ(Voice(handle)->m_stopCountdown, 2);
    Audio_Tick();
    EXPECT_EQ(VoiceInt(handle, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_FALSE(Voice(handle)->m_active);
    EXPECT_EQ(Voice(handle)->m_stopCountdown, 0);
}

TEST_F(AudioVoices, GainFadeFollowsItsLineAtTheTickTimesAndZeroMillisecondsSetsAtOnce)
{
    const int32_t sound = AddSound(48000);
    const int32_t handle = Audio_PlaySoundSimple(sound, 1, 0);
    cAudio_Sound* pSound = Audio_GetSound(sound);
    Audio_SetSoundGain(sound, 0.5, 1000);
    ASSERT_EQ(pSound->m_fadeEndTime - pSound->m_fadeStartTime, 1000000);
    // Moving the fade into the past stands in for waiting: 0, 0.3 and 0.7 seconds in.
    for (const int64_t shift : {0, 300000, 400000}) {
        pSound->m_fadeStartTime -= shift;
        pSound->m_fadeEndTime -= shift;
        Audio_Tick();
        const double fraction = double(Audio_GetTickTime() - pSound->m_fadeStartTime) / 1e6;
        EXPECT_NEAR(pSound->m_gain, 1.0 - 0.5 * fraction, 1e-6);
        EXPECT_FLOAT_EQ(SourceGain(handle), pSound->m_gain);
    }
    pSound->m_fadeEndTime -= 400000;
    Audio_Tick();
    EXPECT_FLOAT_EQ(pSound->m_gain, 0.5f);
    EXPECT_EQ(pSound->m_fadeEndTime, 0);

    Audio_SetSoundGain(sound, 0.75, 1000);
    Audio_SetSoundGain(sound, 0.25, 0);
    EXPECT_FLOAT_EQ(pSound->m_gain, 0.25f);
    EXPECT_EQ(pSound->m_fadeEndTime, 0);
    EXPECT_FLOAT_EQ(SourceGain(handle), 0.25f);
    // A voice's own gain multiplies the sound's.
    Audio_SetSoundGain(handle, 0.5, 0);
    EXPECT_FLOAT_EQ(SourceGain(handle), 0.125f);
    EXPECT_DOUBLE_EQ(Audio_GetSoundGain(handle), 0.5);
}

TEST_F(AudioVoices, PitchIsKeptBetweenItsLimits)
{
    const int32_t sound = AddSound(48000);
    const int32_t handle = Audio_PlaySoundSimple(sound, 1, 0);
    const struct
    {
        double asked;
        float stored;
    } cases[] = {{1000, 256.0f}, {0, 0.0039f}, {-3, 0.0039f}, {1.5, 1.5f}};
    for (const auto& c : cases) {
        Audio_SetSoundPitch(sound, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetSound(sound)->m_pitch, c.stored) << c.asked;
        EXPECT_FLOAT_EQ(VoiceFloat(handle, AL_PITCH), c.stored) << c.asked;
    }
    Audio_SetSoundPitch(handle, 2);
    EXPECT_DOUBLE_EQ(Audio_GetSoundPitch(handle), 2.0);
    EXPECT_FLOAT_EQ(VoiceFloat(handle, AL_PITCH), 2.0f);
    // The next sound on that voice starts at its own pitch, not the last one's.
    Audio_StopAll(true);
    const int32_t next = Audio_PlaySoundSimple(sound, 1, 0);
    EXPECT_EQ(Voice(next), g_AudioVoices[0]);
    EXPECT_DOUBLE_EQ(Audio_GetSoundPitch(next), 1.0);
    EXPECT_FLOAT_EQ(VoiceFloat(next, AL_PITCH), 1.5f);
}

TEST_F(AudioVoices, TrackPositionOfAnAssetIsWhereItsNextVoiceStarts)
{
    const int32_t sound = AddSound(48000);
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(sound), 1.0);
    Audio_SetTrackPosition(sound, 2.0);
    EXPECT_DOUBLE_EQ(Audio_GetTrackPos(sound), 0.0);
    Audio_SetTrackPosition(sound, 0.5);
    EXPECT_DOUBLE_EQ(Audio_GetTrackPos(sound), 0.5);

    Audio_Tick();
    const int32_t handle = Audio_PlaySoundSimple(sound, 1, 0);
    EXPECT_NEAR(Audio_GetTrackPos(handle), 0.5, 1e-4);
    Period();
    EXPECT_NEAR(Audio_GetTrackPos(handle), 0.5 + 1600.0 / 48000, 1e-4);
    Audio_SetTrackPosition(handle, 0.25);
    EXPECT_NEAR(Audio_GetTrackPos(handle), 0.25, 1e-4);
    // The asset keeps its own position.
    EXPECT_DOUBLE_EQ(Audio_GetTrackPos(sound), 0.5);
}

TEST_F(AudioVoices, LoopingOggVoicePastItsLengthReportsThePositionModuloTheLength)
{
    g_OggMainThreadPolling = 1;
    const OggFile& file = MakeOgg("voice_loop", 1, 22050, 20000);
    const int32_t sound = AddRecord(OggSound(file, false).release());
    const int32_t looping = Audio_PlaySoundSimple(sound, 1, 1);
    const int32_t once = Audio_PlaySoundSimple(sound, 1, 0);
    ASSERT_TRUE(Audio_IsPlaying(looping));
    const double length = Audio_GetSoundLength(sound);
    EXPECT_NEAR(length, 20000.0 / 22050, 1e-4);
    // Five blocks of 8192 mono frames have played on each channel, none of them queued now.
    for (const int32_t handle : {looping, once})
        g_OggAudio.FindChannel(Voice(handle)->m_sourceIndex, -1)->blocksPlayed = 5;
    EXPECT_NEAR(Audio_GetTrackPos(looping), std::fmod(5 * 8192.0 / 22050, length), 1e-4);
    EXPECT_NEAR(Audio_GetTrackPos(once), length, 1e-4);
    Audio_FreeSources();
    g_OggMainThreadPolling = 0;
}

// A game seeks a playing voice after the frame's audio tick, which came after the last period:
// the next period goes on from the sought position at its first frame, for a plain sound and for
// an Ogg sound alike.
TEST_F(AudioVoices, SeekOfAPlayingVoiceGoesOnFromTheNextPeriodsFirstFrame)
{
    g_OggMainThreadPolling = 1;
    const int32_t plain = AddSound(48000);
    const OggFile& file = MakeOgg("voice_seek", 1, 48000, 48000);
    const int32_t ogg = AddRecord(OggSound(file, false).release());
    for (const int32_t sound : {plain, ogg}) {
        SCOPED_TRACE(sound == ogg ? "ogg" : "plain");
        const auto pollStreams = [&](int32_t handle) {
            if (sound == ogg)
                OggThread_Poll(&g_OggAudio.m_threads[Voice(handle)->m_sourceIndex % 4]);
        };
        Audio_Tick();
        const int32_t handle = Audio_PlaySoundSimple(sound, 1, 0);
        pollStreams(handle);
        Period();
        // The rest of a game frame, then its audio tick, before the game seeks.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Audio_Tick();
        Audio_SetTrackPosition(handle, 0.31);
        pollStreams(handle);
        // Longer than any pause a loaded machine may put between the last period and the tick,
        // so that a start delay would fall inside it.
        const std::vector<int16_t> next = Period(4096);
        EXPECT_NE(next[0], 0);
        EXPECT_NEAR(Audio_GetTrackPos(handle), 0.31 + 4096.0 / 48000, 1e-4);
        Audio_StopAll(true);
    }
    Audio_FreeSources();
    g_OggMainThreadPolling = 0;
}

TEST_F(AudioVoices, PauseAndResumeBySoundAndByHandle)
{
    const int32_t sound = AddSound(48000);
    const int32_t handle = Audio_PlaySoundSimple(sound, 1, 0);
    Audio_PauseSound(sound);
    EXPECT_TRUE(Audio_IsPaused(handle));
    EXPECT_TRUE(Audio_IsPlaying(handle));
    const std::vector<int16_t> silent = Period();
    EXPECT_EQ(silent.back(), 0);
    Audio_ResumeSound(handle);
    EXPECT_FALSE(Audio_IsPaused(sound));
    EXPECT_EQ(VoiceInt(handle, AL_SOURCE_STATE), AL_PLAYING);
    Audio_PauseAll();
    EXPECT_TRUE(Audio_IsPaused(sound));
    Audio_ResumeAll();
    EXPECT_EQ(VoiceInt(handle, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(AudioVoices, PlayOfASoundWithoutDataStillAnswersItsHandle)
{
    auto* pEmpty = new cAudio_Sound();
    const int32_t sound = AddRecord(pEmpty);
    const int32_t handle = Audio_PlaySoundSimple(sound, 1, 0);
    EXPECT_EQ(handle, 400001);
    EXPECT_FALSE(Audio_IsPlaying(handle));
    EXPECT_FALSE(Audio_Exists(handle));
    EXPECT_TRUE(Audio_Exists(sound));

    RecordingConsole console;
    EXPECT_EQ(Audio_PlaySoundSimple(sound + 1, 1, 0), 0);
    EXPECT_EQ(console.text, "Error: no sound exists for soundid 1\n");
}

} // namespace
