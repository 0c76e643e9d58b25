// Mixing by hand on the null device: gains, start delays, channel mapping, interpolation,
// conversion, queues running out and formats without a mixing function.
#include <cmath>
#include <cstring>

#include "Mixer_Fixture.h"
#include "support/Recording_Console.h"

using namespace ZqOpenAL;

// Runs the mixer one period at a time and checks the samples that come out and where each source
// stands afterwards. Mix16 produces a period and AudioAdvanceSources then moves the sources on, so
// a test that follows playback over several periods calls them in that order with the same frame
// count. PlayDirect starts most of the sounds. Stereo output is interleaved, so frame k is read at
// 2 * k for the left channel and 2 * k + 1 for the right.
class MixerMix : public MixerByHand
{
public:
    // Plays a buffer on a new direct source at the given gain.
    int32_t PlayDirect(int32_t buffer, float gain)
    {
        const int32_t id = NewSource();
        // A direct source skips panning, so a mono sound reaches both channels at its plain gain
        // instead of the 0.7071 each that a source at the listener gets.
        alSourcei(id, AL_SOURCE_DIRECT, 1);
        alSourcef(id, AL_GAIN, gain);
        // The buffer has to be set before the play call, because AL_BUFFER is refused on a playing
        // source.
        alSourcei(id, AL_BUFFER, buffer);
        alSourcePlay(id);
        return id;
    }
};

TEST_F(MixerMix, DirectSourceGivesItsGainOnBothChannelsFromTheFirstPeriod)
{
    std::vector<int16_t> input(1600);
    // Neighbouring samples differ by 37, so output shifted by a single frame would be off by 18.5
    // at half gain, well beyond the tolerance of 1. The largest product is 1599 * 37 = 59163, so
    // the pattern never wraps.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<int16_t>(static_cast<int>(i) * 37 % 60000 - 30000);
    PlayDirect(NewBuffer(AL_FORMAT_MONO16, input.data(), 3200, 48000), 0.5f);
    const std::vector<int16_t> out = Mix16(1600);
    for (size_t k = 0; k < input.size(); ++k) {
        ASSERT_NEAR(out[2 * k], input[k] * 0.5, 1.0) << "frame " << k;
        ASSERT_NEAR(out[2 * k + 1], input[k] * 0.5, 1.0) << "frame " << k;
    }
}

TEST_F(MixerMix, SourcePlayedInsideAPeriodStartsWhereItWasPlayed)
{
    // Every sample is the same, so interpolating between them cannot change the value and only the
    // start position shows.
    const std::vector<int16_t> input(44100, 16384);
    const int32_t id = PlayDirect(NewBuffer(AL_FORMAT_MONO16, input.data(), 88200, 44100), 1.0f);
    g_AudioLastMixTime = 1000000;
    // The source starts 5000 microseconds into the period. At the buffer's 44100 Hz that is 220.5,
    // cut to 220 silent frames, which leaves 1600 - 220 = 1380 to mix.
    Source(id)->playStamp = 1005000;
    const std::vector<int16_t> out = Mix16(1600);
    EXPECT_EQ(out[2 * 219], 0);
    EXPECT_EQ(out[2 * 220], 16384);
    EXPECT_EQ(out[2 * 1599 + 1], 16384);
    EXPECT_EQ(Source(id)->framesMixed, 1380);
    AudioAdvanceSources(device, 1600);
    // 1380 device frames at a step of 44100 / 48000.
    const uint64_t moved = 1380ull * 15052;
    // The step is 44100 / 48000 in 14 fractional bits, 15052.8 cut to 15052. Over 1380 frames that
    // makes 20771760, which is offset 1267 with a fraction of 13232.
    EXPECT_EQ(Source(id)->offset, moved >> 14);
    EXPECT_EQ(Source(id)->offsetFraction, moved & 0x3FFF);
    // From then on it plays whole periods.
    Mix16(1600);
    // Zero here stands for a whole period, not for one in which nothing was mixed.
    EXPECT_EQ(Source(id)->framesMixed, 0);
}

TEST_F(MixerMix, StereoSourceOnAMonoDeviceIsTheMeanOfItsChannels)
{
    // This must come before Mix16, which sizes its output by the device's format.
    SetDeviceFormat(AL_FORMAT_MONO16);
    std::vector<int16_t> input;
    for (int i = 0; i < 64; ++i) {
        input.push_back(8000);
        input.push_back(-16000);
    }
    PlayDirect(NewBuffer(AL_FORMAT_STEREO16, input.data(), 256, 48000), 1.0f);
    const std::vector<int16_t> out = Mix16(64);
    for (int16_t sample : out)
        ASSERT_NEAR(sample, -4000, 1);
}

TEST_F(MixerMix, EveryMonoSampleTypeInterpolatesAlike)
{
    // 0, 0.5, 0, -0.5 at half the device rate: every other output frame lies between two samples.
    const uint8_t bytes8[] = {128, 192, 128, 64};
    const int16_t words16[] = {0, 16384, 0, -16384};
    const float floats[] = {0.0f, 0.5f, 0.0f, -0.5f};
    struct Case
    {
        int32_t format;
        const void* pData;
        int32_t size;
    };
    const Case cases[] = {{AL_FORMAT_MONO8, bytes8, 4}, {AL_FORMAT_MONO16, words16, 8}, {AL_FORMAT_MONO_FLOAT32, floats, 16}};
    // Frame 1 lies halfway between 0 and 16384, hence 8192. Frame 7 lies past the last sample,
    // which is held instead of fading towards 0.
    const int16_t expected[] = {0, 8192, 16384, 8192, 0, -8192, -16384, -16384};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const int32_t id = PlayDirect(NewBuffer(c.format, c.pData, c.size, 24000), 1.0f);
        g_AudioLastMixTime = 0;   // no start delay: each case starts with its period
        const std::vector<int16_t> out = Mix16(8);
        for (size_t k = 0; k < 8; ++k)
            EXPECT_NEAR(out[2 * k], expected[k], 1) << "frame " << k;
        // A source left playing would be added into the output of the next case.
        alSourceStop(id);
    }
}

TEST_F(MixerMix, SixteenBitOutputClampsTheSum)
{
    // Float samples may go beyond 1, so a single source is enough to leave the 16-bit range. The
    // last one stays inside: 0.25 * 32768 = 8192.
    const float input[] = {1.5f, -2.0f, 0.25f};
    PlayDirect(NewBuffer(AL_FORMAT_MONO_FLOAT32, input, sizeof input, 48000), 1.0f);
    const std::vector<int16_t> out = Mix16(3);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], -32768);
    EXPECT_EQ(out[4], 8192);
}

TEST_F(MixerMix, QueueRunningOutStopsItsSourceInThatAdvance)
{
    const std::vector<int16_t> input(1000, 4096);
    const int32_t buffers[2] = {NewBuffer(AL_FORMAT_MONO16, input.data(), 2000, 48000),
                                NewBuffer(AL_FORMAT_MONO16, input.data(), 2000, 48000)};
    const int32_t id = NewSource();
    alSourcei(id, AL_SOURCE_DIRECT, 1);
    alSourceQueueBuffers(id, 2, buffers);
    alSourcePlay(id);
    std::vector<int16_t> out = Mix16(1600);
    // The first buffer ends at frame 1000, so this frame already comes from the second: one period
    // reads across the join.
    EXPECT_EQ(out[2 * 1599], 4096);
    AudioAdvanceSources(device, 1600);
    EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(id, AL_BUFFERS_PROCESSED), 1);
    // The offset counts from the start of the current buffer: 1600 - 1000 = 600.
    EXPECT_EQ(Source(id)->offset, 600u);

    out = Mix16(1600);
    EXPECT_EQ(out[2 * 399], 4096);
    // Only 400 frames of the second buffer were left, and the rest of the period is silence.
    EXPECT_EQ(out[2 * 400], 0);
    EXPECT_EQ(out[2 * 1599], 0);
    AudioAdvanceSources(device, 1600);
    EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(Source(id)->offset, 0u);
    EXPECT_EQ(SourceInt(id, AL_BUFFER), 0);
    EXPECT_EQ(SourceInt(id, AL_BUFFERS_PROCESSED), 2);
}

TEST_F(MixerMix, LoopingSourceWrapsToItsLoopStart)
{
    const int16_t input[] = {1000, 2000, 3000};
    const int32_t id = PlayDirect(NewBuffer(AL_FORMAT_MONO16, input, sizeof input, 48000), 1.0f);
    alSourceStop(id);
    alSourcei(id, AL_LOOPING, 1);
    alSourcePlay(id);
    const std::vector<int16_t> out = Mix16(7);
    const int16_t expected[] = {1000, 2000, 3000, 1000, 2000, 3000, 1000};
    for (size_t k = 0; k < 7; ++k)
        EXPECT_EQ(out[2 * k], expected[k]) << "frame " << k;
    AudioAdvanceSources(device, 7);
    // Seven frames over a buffer of three wrap twice and leave the source at frame 1.
    EXPECT_EQ(Source(id)->offset, 1u);
    EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(MixerMix, FormatWithoutMixingFunctionIsReportedEveryPeriodAndStaysSilent)
{
    RecordingConsole console;
    // The buffer call accepts the double format, and only the mixer lacks a function for it.
    // Nothing is advanced between the two periods, so the source is still playing in the second
    // and the message comes again.
    const double input[] = {0.5, 0.5, 0.5, 0.5};
    PlayDirect(NewBuffer(AL_FORMAT_MONO_DOUBLE_EXT, input, sizeof input, 48000), 1.0f);
    for (int period = 0; period < 2; ++period)
        for (int16_t sample : Mix16(4))
            EXPECT_EQ(sample, 0);
    EXPECT_EQ(console.text, "no mixing function for 1 source channels 8 source bytes\n"
                            "no mixing function for 1 source channels 8 source bytes\n");
}

TEST_F(MixerMix, GainChangesRampOverThePeriod)
{
    const std::vector<int16_t> input(64, 16384);
    const int32_t id = PlayDirect(NewBuffer(AL_FORMAT_MONO16, input.data(), 128, 48000), 1.0f);
    alSourcei(id, AL_LOOPING, 1);
    // This period leaves a previous gain of 1 for the ramp to start from.
    Mix16(16);
    AudioAdvanceSources(device, 16);
    alSourcef(id, AL_GAIN, 0.0f);
    const std::vector<int16_t> out = Mix16(16);
    // From the previous period's 1 down towards 0 in 16 steps.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(out[2 * k], 16384 * (1.0 - k / 16.0), 1) << "frame " << k;
    // Without a ramp the new gain holds at once.
    alSourcef(id, AL_GAIN, 1.0f);
    EXPECT_EQ(Mix16(16, 0)[0], 16384);
}
