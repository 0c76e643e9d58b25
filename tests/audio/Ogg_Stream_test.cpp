// Streaming voices in main-thread polling mode, with the mixer's periods driven by hand: the
// blocks queued on a voice's source follow the reference decoder, loop, survive a dry source and
// end; failures reach the console at the next tick and leave the channel idle.
#include "Mixer_Fixture.h"
#include "support/Deadline.h"
#include "Ogg_Fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/Audio_Voices.h"
#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Channel.h"
#include "game/Option_Main.h"
#include "support/Recording_Console.h"

namespace {

constexpr int32_t kSources = 8;
constexpr int32_t kVoiceSource = 6;

class OggStream : public MixerByHand
{
protected:
    void SetUp() override
    {
        MixerByHand::SetUp();
        // The audio tick does nothing with audio switched off.
        m_wasOn = g_GameOptions.audioOn;
        g_GameOptions.audioOn = true;
        g_OggMainThreadPolling = 1;
        ZqOpenAL::alGenSources(kSources, sourceIds);
        g_OggAudio.Init(4, kSources, sourceIds);
        voices.SetLength(kSources);
        voice.m_sourceIndex = kVoiceSource;
        voice.m_active = true;
        voice.m_oggVoice = true;
        voices[kVoiceSource] = &voice;
    }

    void TearDown() override
    {
        g_OggAudio.Shutdown();
        g_OggMainThreadPolling = 0;
        voices.SetLength(0);
        g_GameOptions.audioOn = m_wasOn;
        MixerByHand::TearDown();
    }

    SOggThread& Thread() { return g_OggAudio.m_threads[kVoiceSource % 4]; }
    SOggChannel* Channel() { return g_OggAudio.FindChannel(kVoiceSource, -1); }
    int32_t Source() { return sourceIds[kVoiceSource]; }

    // Polls, then keeps every block newly queued on the voice's source, in order.
    void Poll()
    {
        OggThread_Poll(&Thread());
        ZqOpenAL::ALsource* pSource = Source(Source());
        size_t index = static_cast<size_t>(Channel()->blocksPlayed);
        for (const ZqOpenAL::ALbuffer* p = pSource->pQueueHead; p != nullptr; p = p->pQueueNext, ++index)
            if (index >= blocks.size()) {
                const int16_t* pSamples = reinterpret_cast<const int16_t*>(p->pData);
                blocks.emplace_back(pSamples, pSamples + p->size / 2);
            }
    }

    void MixPeriod(int32_t frames = 1024)
    {
        Mix16(frames);
        ZqOpenAL::AudioAdvanceSources(device, frames);
    }

    std::vector<int16_t> Played() const
    {
        std::vector<int16_t> all;
        for (const auto& block : blocks)
            all.insert(all.end(), block.begin(), block.end());
        return all;
    }

    using MixerByHand::Source;

    bool m_wasOn = false;
    int32_t sourceIds[kSources] = {};
    cArray<CNoise*> voices;
    CNoise voice;
    std::vector<std::vector<int16_t>> blocks;
};

TEST_F(OggStream, SourceSixIsServedByThreadTwoChannelOne)
{
    const OggFile& file = MakeOgg("stream", 2, 44100, 30000);
    auto sound = OggSound(file, false);
    EXPECT_EQ(g_OggAudio.PlaySound(sound.get(), &voice, -1), 1);
    EXPECT_EQ(Channel(), &g_OggAudio.m_threads[2].pChannels[1]);
    EXPECT_EQ(Channel()->sourceId, Source());
    for (int32_t t = 0; t < 4; ++t)
        EXPECT_EQ(g_OggAudio.m_threads[t].created, t == 2 ? 1 : 0);
    EXPECT_EQ(g_OggAudio.FindChannel(5, -1), nullptr); // thread 1 was never needed
}

TEST_F(OggStream, OwnThreadPlaysTheVoiceUntilShutdown)
{
    g_OggMainThreadPolling = 0;
    const OggFile& file = MakeOgg("stream", 2, 44100, 30000);
    auto sound = OggSound(file, true);
    g_OggAudio.PlaySound(sound.get(), &voice, -1);
    EXPECT_TRUE(WaitUntil([&] { return SourceInt(Source(), ZqOpenAL::AL_SOURCE_STATE) == ZqOpenAL::AL_PLAYING; }));
    EXPECT_FALSE(OggThread_IsPolledByMain(&Thread()));
    g_OggAudio.Shutdown();
    EXPECT_EQ(SourceInt(Source(), ZqOpenAL::AL_SOURCE_STATE), ZqOpenAL::AL_STOPPED);
    EXPECT_EQ(SourceInt(Source(), ZqOpenAL::AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(g_OggAudio.m_threads[2].created, 0);
}

TEST_F(OggStream, BlocksFollowTheReferenceDecoderToTheEnd)
{
    const OggFile& file = MakeOgg("stream", 2, 44100, 30000);
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed);
        blocks.clear();
        voice.m_active = true;
        auto sound = OggSound(file, streamed);
        g_OggAudio.PlaySound(sound.get(), &voice, -1);
        Poll();
        EXPECT_EQ(Channel()->state, kOggPlaying);
        EXPECT_EQ(SourceInt(Source(), ZqOpenAL::AL_SOURCE_STATE), ZqOpenAL::AL_PLAYING);
        for (int period = 0; period < 200 && Channel()->state != kOggIdle; ++period) {
            MixPeriod();
            Poll();
        }
        EXPECT_EQ(Channel()->state, kOggIdle);
        EXPECT_EQ(Channel()->active, 0);
        EXPECT_FALSE(voice.m_active);
        const std::vector<int16_t> played = Played();
        ASSERT_EQ(played.size(), file.pcm.size());
        EXPECT_EQ(FirstMismatch(played.data(), file.pcm.data(), played.size(), 2), -1);
    }
}

TEST_F(OggStream, LoopingWrapsWithoutEverEnding)
{
    const OggFile& file = MakeOgg("short", 2, 44100, 9000);
    auto sound = OggSound(file, false);
    voice.m_loop = true;
    g_OggAudio.PlaySound(sound.get(), &voice, -1);
    Poll();
    while (Played().size() < file.pcm.size() * 3) {
        MixPeriod();
        Poll();
        ASSERT_EQ(Channel()->state, kOggLooping);
    }
    const std::vector<int16_t> played = Played();
    for (size_t lap = 0; lap < 3; ++lap) {
        SCOPED_TRACE(lap);
        EXPECT_EQ(FirstMismatch(played.data() + lap * file.pcm.size(), file.pcm.data(), file.pcm.size(), 2), -1);
    }
}

TEST_F(OggStream, LoopingStreamWithoutSamplesEndsInsteadOfSpinning)
{
    const OggFile& file = MakeOgg("empty", 2, 44100, 0);
    auto sound = OggSound(file, false);
    voice.m_loop = true;
    g_OggAudio.PlaySound(sound.get(), &voice, -1);
    Poll();
    EXPECT_EQ(Channel()->state, kOggIdle);
    EXPECT_EQ(Channel()->active, 0);
}

TEST_F(OggStream, DrainedSourceRestartsWhereTheDataWas)
{
    const OggFile& file = MakeOgg("stream", 2, 44100, 30000);
    auto sound = OggSound(file, false);
    g_OggAudio.PlaySound(sound.get(), &voice, -1);
    Poll();
    for (int period = 0; period < 12; ++period)
        MixPeriod(); // the poll is late: both blocks play out
    ASSERT_EQ(SourceInt(Source(), ZqOpenAL::AL_SOURCE_STATE), ZqOpenAL::AL_STOPPED);
    Poll();
    EXPECT_EQ(SourceInt(Source(), ZqOpenAL::AL_SOURCE_STATE), ZqOpenAL::AL_PLAYING);
    EXPECT_EQ(Channel()->state, kOggPlaying);
    EXPECT_TRUE(voice.m_active);
    ASSERT_EQ(blocks.size(), 4u);
    const std::vector<int16_t> played = Played();
    EXPECT_EQ(FirstMismatch(played.data(), file.pcm.data(), played.size(), 2), -1);
}

TEST_F(OggStream, PauseSeekAndStopRequests)
{
    const OggFile& file = MakeOgg("stream", 2, 44100, 30000);
    auto sound = OggSound(file, false);
    g_OggAudio.PlaySound(sound.get(), &voice, -1);
    g_OggAudio.Pause(kVoiceSource); // before the poll: held from the first block
    Poll();
    EXPECT_EQ(SourceInt(Source(), ZqOpenAL::AL_SOURCE_STATE), ZqOpenAL::AL_PAUSED);

    g_OggAudio.Seek(kVoiceSource, 0.25f);
    blocks.clear();
    Poll();
    EXPECT_EQ(SourceInt(Source(), ZqOpenAL::AL_SOURCE_STATE), ZqOpenAL::AL_PAUSED); // a paused voice stays paused
    ASSERT_FALSE(blocks.empty());
    const size_t from = static_cast<size_t>(44100 / 4) * 2;
    EXPECT_EQ(FirstMismatch(blocks[0].data(), file.pcm.data() + from, blocks[0].size(), 2), -1);

    g_OggAudio.Resume(kVoiceSource, &voice);
    EXPECT_EQ(SourceInt(Source(), ZqOpenAL::AL_SOURCE_STATE), ZqOpenAL::AL_PLAYING);
    g_OggAudio.Stop(kVoiceSource);
    Poll();
    EXPECT_EQ(Channel()->state, kOggIdle);
    EXPECT_EQ(Channel()->active, 0);
    EXPECT_EQ(SourceInt(Source(), ZqOpenAL::AL_BUFFERS_QUEUED), 0);
}

// A voice that has played into its block and is then sought mixes from the sought frame at the
// next period, whether it was playing, paused, or stopped after running dry before a poll; the
// mixer refuses nothing on the way.
TEST_F(OggStream, ASeekInsideABlockMixesFromTheSoughtFrame)
{
    using namespace ZqOpenAL;
    // At the device's rate on a direct source: a mixed frame is a frame of the stream.
    const OggFile& file = MakeOgg("device_rate", 2, 48000, 48000);
    ASSERT_EQ(device->frequency, file.rate);
    alSourcei(Source(), AL_SOURCE_DIRECT, 1);
    for (const int32_t was : {AL_PLAYING, AL_PAUSED, AL_STOPPED}) {
        SCOPED_TRACE(was);
        auto sound = OggSound(file, true);
        voice.m_active = true;
        g_OggAudio.PlaySound(sound.get(), &voice, -1);
        Poll();
        MixPeriod();
        MixPeriod();
        ASSERT_EQ(SourceInt(Source(), AL_SAMPLE_OFFSET), 2048); // half of the first block played
        if (was == AL_PAUSED)
            g_OggAudio.Pause(kVoiceSource);
        if (was == AL_STOPPED)
            for (int period = 0; period < 6; ++period)
                MixPeriod(); // the poll is late: both blocks play out
        ASSERT_EQ(SourceInt(Source(), AL_SOURCE_STATE), was);
        g_OggAudio.Seek(kVoiceSource, 0.5f);
        Poll();
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_EQ(SourceInt(Source(), AL_SOURCE_STATE), was == AL_PAUSED ? AL_PAUSED : AL_PLAYING);
        if (was == AL_PAUSED)
            g_OggAudio.Resume(kVoiceSource, &voice);
        const std::vector<int16_t> out = Mix16(1024);
        EXPECT_EQ(FirstMismatch(out.data(), file.pcm.data() + 24000 * 2, out.size(), 2), -1);
    }
}

// Frames a playing source has queued after its offset.
int64_t FramesLeft(const ZqOpenAL::ALsource* pSource)
{
    if (pSource->pBuffer == nullptr)
        return 0;
    int64_t left = pSource->pBuffer->frameCount - int64_t(pSource->offset);
    for (const ZqOpenAL::ALbuffer* p = pSource->pBuffer->pQueueNext; p != nullptr; p = p->pQueueNext)
        left += p->frameCount;
    return left;
}

// The longest run of frames whose every sample is 0.
size_t LongestSilence(const std::vector<int16_t>& samples, size_t channels)
{
    size_t longest = 0, run = 0;
    for (size_t frame = 0; frame + channels <= samples.size(); frame += channels) {
        bool silent = true;
        for (size_t c = 0; c < channels; ++c)
            silent = silent && samples[frame + c] == 0;
        run = silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A seek of a playing voice is seamless, whenever the output thread's next period comes. During
// the poll that serves the seek, the mixer must never meet the source stopped; after it, with the
// frame's audio tick between the last period and the seek, the voice must go on at once and not
// be held back as a sound just started. The mixer here mixes as the output thread does, except
// that it waits rather than let the source run dry, which would be a matter of pacing and not of
// the seek.
TEST_F(OggStream, SeeksOfAPlayingVoiceLeaveNoSilence)
{
    using namespace ZqOpenAL;
    const OggFile& file = MakeOgg("device_rate", 2, 48000, 48000);
    alSourcei(Source(), AL_SOURCE_DIRECT, 1);
    auto sound = OggSound(file, false);
    g_OggAudio.PlaySound(sound.get(), &voice, -1);
    Poll();
    constexpr int32_t kPeriod = 64;
    std::vector<int16_t> out;
    const auto mix = [&](int32_t frames) {
        const std::vector<int16_t> period = Mix16(frames);
        AudioAdvanceSources(device, frames);
        out.insert(out.end(), period.begin(), period.end());
    };
    // Mixes up to the given frames but never the source's last one: nothing refills the blocks
    // here, and a source run dry would be played afresh by the next seek.
    const auto mixWithin = [&](int32_t frames) {
        int64_t left = 0;
        {
            ContextLock held;
            left = FramesLeft(Source(Source()));
        }
        mix(int32_t(std::clamp<int64_t>(left - 1, 0, frames)));
    };
    for (const bool mixDuringPoll : {true, false}) {
        for (const float target : {0.5f, 0.1f, 0.75f, 0.3f, 0.9f, 0.2f, 0.6f, 0.05f, 0.4f, 0.8f, 0.15f, 0.7f}) {
            SCOPED_TRACE(testing::Message() << (mixDuringPoll ? "mixed during the poll, " : "mixed after the poll, ")
                                            << target);
            out.clear();
            mixWithin(kPeriod);
            // The rest of a game frame, then its audio tick, before the game seeks.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Audio_Tick();
            g_OggAudio.Seek(kVoiceSource, target);
            if (mixDuringPoll) {
                std::atomic<bool> started{false}, served{false};
                std::thread mixer([&] {
                    while (!served.load()) {
                        bool mixed = false;
                        {
                            ContextLock held;
                            const ALsource* pSource = Source(Source());
                            if (pSource->state != AL_PLAYING || FramesLeft(pSource) > kPeriod) {
                                mix(kPeriod);
                                mixed = true;
                            }
                        }
                        started = true;
                        if (!mixed)
                            std::this_thread::yield();
                    }
                });
                while (!started.load())
                    std::this_thread::yield();
                OggThread_Poll(&Thread());
                served = true;
                mixer.join();
            } else {
                OggThread_Poll(&Thread());
            }
            // Longer than any pause a loaded machine may put between the last period and the
            // tick, so that a start delay would fall inside it.
            mixWithin(4096);
            EXPECT_EQ(SourceInt(Source(), AL_SOURCE_STATE), AL_PLAYING);
            EXPECT_LT(LongestSilence(out, 2), 2u) << out.size() / 2 << " frames mixed";
        }
    }
}

TEST_F(OggStream, MissingFileIsReportedAtTheNextTickAndTheVoiceFinishes)
{
    cAudio_Sound sound;
    sound.m_fileName = "gone.ogg";
    sound.m_streamed = sound.m_compressed = true;
    RecordingConsole console;
    EXPECT_EQ(g_OggAudio.PlaySound(&sound, &voice, -1), -1);
    EXPECT_EQ(console.text, "COggAudio::PlaySound- could not find audio file for sound gone.ogg\n");

    console.text.clear();
    sound.m_resolvedPath = "/nonexistent/gone.ogg";
    ASSERT_EQ(g_OggAudio.PlaySound(&sound, &voice, -1), 1);
    OggThread_Poll(&Thread());
    EXPECT_EQ(console.text, "");
    EXPECT_EQ(Channel()->state, kOggIdle);
    EXPECT_EQ(Channel()->active, 0);
    g_OggAudio.Tick(voices);
    EXPECT_EQ(console.text, "ThreadIndex:(2): Could not open Ogg file /nonexistent/gone.ogg\n");
    EXPECT_FALSE(voice.m_active);
}

} // namespace
