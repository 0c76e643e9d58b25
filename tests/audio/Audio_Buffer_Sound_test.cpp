// Buffer sounds over a script buffer's bytes: their lengths and rates, the buffer's count of the
// sounds over it, the refusals of bad arguments, and what the mixer plays of the bytes.
#include "Runtime_Sounds_Fixture.h"
#include "support/Recording_Console.h"

#include "audio/AL_Context.h"
#include "audio/Audio_Buffer_Sound.h"
#include "audio/Audio_Sound.h"
#include "vm/RuntimeError.h"

#include <climits>

using namespace ZqOpenAL;

namespace {

// Adds a look into the mixer to the runtime sounds fixture; the tests below compare what a sound
// reports with what the mixer's buffer holds.
class BufferSounds : public RuntimeSounds
{
protected:
    // The rate is read back from the mixer's buffer, not from the sound, so it is the one playback
    // uses. The id must name a live sound, since the lookup is dereferenced unchecked.
    int32_t Frequency(int32_t id)
    {
        int32_t frequency = 0;
        alGetBufferi(Audio_GetSound(id)->m_mixerBuffer, AL_FREQUENCY, &frequency);
        return frequency;
    }
};

TEST_F(BufferSounds, LengthCountsTheWholeBufferAndHalvesOnlySixteenBitMono)
{
    // At 44100 a second, 88200 bytes count as 2 seconds, and the 16-bit mono and 3D cases expect
    // half of that, 1 second. The last case would last about 0.01 seconds if its length of 1000
    // bytes counted.
    const int32_t buffer = NewScriptBuffer(std::vector<uint8_t>(88200, 0x80));
    struct Case
    {
        int32_t format, channelMode, offset, length;
        float seconds;
    } const cases[] = {
        {kBufferSoundS16, kBufferSoundMono, 0, 0, 1.0f},
        {kBufferSoundS16, kBufferSoundStereo, 0, 0, 2.0f},
        {kBufferSoundS16, kBufferSound3D, 0, 0, 1.0f},
        {kBufferSoundU8, kBufferSoundMono, 0, 0, 2.0f},
        // Neither the offset nor the length shortens it.
        {kBufferSoundS16, kBufferSoundMono, 200, 1000, 1.0f},
    };
    for (const Case& c : cases) {
        const int32_t id = Audio_CreateBufferSound(buffer, c.format, 44100, c.offset, c.length, c.channelMode);
        // A refused sound would give -1, and the lookups after this would then dereference
        // nothing, so the test must stop here.
        ASSERT_GE(id, kSoundIdBufferSounds);
        EXPECT_FLOAT_EQ(Audio_GetSound(id)->m_length, c.seconds) << c.format << " " << c.channelMode;
        EXPECT_EQ(Audio_GetSound(id)->m_channels, c.channelMode == kBufferSoundStereo ? 2 : 1);
        EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    }
}

TEST_F(BufferSounds, RatesAreBroughtIntoRange)
{
    const int32_t buffer = NewScriptBuffer(Ramp16(100));
    // Each pair is the rate asked for and the rate kept. 500 rises to 1000 and 96000 drops to
    // 48000, while the two bounds themselves pass unchanged.
    const std::pair<int32_t, int32_t> cases[] = {{500, 1000}, {1000, 1000}, {22050, 22050}, {48000, 48000}, {96000, 48000}};
    for (const auto& [rate, kept] : cases) {
        const int32_t id = Audio_CreateBufferSound(buffer, kBufferSoundS16, rate, 0, 0, kBufferSoundMono);
        EXPECT_EQ(Frequency(id), kept) << rate;
        Audio_FreeBufferSound(id);
    }
}

TEST_F(BufferSounds, TheBufferCountsItsSoundsAndASecondFreeFindsNothing)
{
    const int32_t buffer = NewScriptBuffer(Ramp16(100));
    const int32_t first = Audio_CreateBufferSound(buffer, kBufferSoundS16, 44100, 0, 0, kBufferSoundMono);
    const int32_t second = Audio_CreateBufferSound(buffer, kBufferSoundU8, 44100, 0, 0, kBufferSoundMono);
    // An id is the base plus the slot, so the first two sounds get slots 0 and 1.
    EXPECT_EQ(first, kSoundIdBufferSounds);
    EXPECT_EQ(second, kSoundIdBufferSounds + 1);
    EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 2);
    EXPECT_EQ(Audio_FreeBufferSound(first), 1);
    EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 1);
    // A repeated free must leave the count alone: a second decrement would bring it to 0 while the
    // other sound still reads the buffer.
    EXPECT_EQ(Audio_FreeBufferSound(first), 0);
    EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 1);
    EXPECT_EQ(Audio_GetSound(first), nullptr);
    // These are a negative id, one far outside, a slot never filled, and the first id of the
    // queues' range.
    for (const int32_t id : {-1, 99999, kSoundIdBufferSounds + 2, kSoundIdQueues})
        EXPECT_EQ(Audio_FreeBufferSound(id), 0) << id;
    // The freed slot is the first empty one again.
    EXPECT_EQ(Audio_CreateBufferSound(buffer, kBufferSoundS16, 44100, 0, 0, kBufferSoundMono), first);

    // A count already at 0 is reported when it would go below.
    RecordingConsole console;
    // One sound is still over the buffer besides the new one, so this forced 0 makes the next free
    // the one that would go below. The free still succeeds and only adds the message.
    Buffer_Get(buffer)->m_RefCount = 0;
    EXPECT_EQ(Audio_FreeBufferSound(second), 1);
    EXPECT_EQ(console.text, "Decrementing buffer ref count to less than zero\n");
}

TEST_F(BufferSounds, ResettingTheSoundTablesReleasesEveryBufferASoundHeld)
{
    // A new load of the game data resets the tables while the script's buffers live on; a count
    // left behind would refuse the buffer's deletion for ever.
    const int32_t first = NewScriptBuffer(Ramp16(100)), second = NewScriptBuffer(Ramp16(50));
    // The first buffer is held twice and the second once, giving counts of 2 and 1 in slots 0 to
    // 2.
    for (const int32_t buffer : {first, first, second})
        ASSERT_GE(Audio_CreateBufferSound(buffer, kBufferSoundS16, 44100, 0, 0, kBufferSoundMono), 0);
    // Freeing slot 1 leaves a hole between two live sounds, so the reset has to step over an empty
    // slot and still reach the last one.
    Audio_FreeBufferSound(kSoundIdBufferSounds + 1);
    Audio_ResetTables();
    EXPECT_EQ(Buffer_Get(first)->m_RefCount, 0);
    EXPECT_EQ(Buffer_Get(second)->m_RefCount, 0);
    EXPECT_EQ(g_AudioBufferSounds.Length(), 0);
}

TEST_F(BufferSounds, BadBuffersAndRangesGiveMinusOneWithTheirMessage)
{
    const int32_t fixed = NewScriptBuffer(std::vector<uint8_t>(1000, 0x80));
    const int32_t grow = NewScriptBuffer(std::vector<uint8_t>(1000, 0x80), eBuffer_Grow);
    const int32_t empty = Buffer_Create(64, eBuffer_Fixed, 1);
    m_buffers.push_back(empty);
    // The buffer keeps its allocation but has no used bytes, which shows that emptiness is judged
    // by the used size.
    Buffer_Get(empty)->m_UsedSize = 0;
    // The buffers hold 1000 bytes, so 900 + 101 = 1001 is one too many. In 32 bits, 2147483637 +
    // 20 would become -2147483639 and 2^30 + 2^30 would become -2147483648, and both would pass a
    // test against 1000. Offset 1 passes the range test but leaves 999 bytes, so that refusal
    // comes from the mixer.
    struct Case
    {
        int32_t buffer, offset, length;
        std::string message;
    } const cases[] = {
        {12345, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 12345\n"},
        {grow, 0, 0, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {empty, 0, 0, "audio_create_buffer_sound: not queueing data, buffer " + std::to_string(empty) + " is empty\n"},
        {fixed, 900, 101, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 900 length 101"},
        // Summed in 32 bits these would wrap below the used size.
        {fixed, INT_MAX - 10, 20,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 2147483637 length 20"},
        {fixed, 1 << 30, 1 << 30,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 1073741824 length 1073741824"},
        // An odd byte count cannot hold 16-bit samples.
        {fixed, 1, 0, "OpenAL error: 40963 (Audio_CreateBufferSound(2))\naudio_create_buffer_sound: can't create buffer "
                      "from this data - please check the parameters"},
    };
    for (const Case& c : cases) {
        // A new console for each case keeps the messages of earlier cases out of the exact
        // comparison.
        RecordingConsole console;
        EXPECT_EQ(Audio_CreateBufferSound(c.buffer, kBufferSoundS16, 44100, c.offset, c.length, kBufferSoundMono), -1);
        EXPECT_EQ(console.text, c.message);
    }
    // None of the refusals may keep a reference, not even the one that got as far as the mixer.
    EXPECT_EQ(Buffer_Get(fixed)->m_RefCount, 0);
    // The failed mixer step left no sound behind.
    for (int32_t slot = 0; slot < g_AudioBufferSounds.Length(); ++slot)
        EXPECT_EQ(g_AudioBufferSounds[slot], nullptr);
    // A negative offset starts at the first byte.
    const int32_t id = Audio_CreateBufferSound(fixed, kBufferSoundU8, 44100, -50, 0, kBufferSoundMono);
    const ALbuffer* pMixer = AL_FindBuffer(context, Audio_GetSound(id)->m_mixerBuffer);
    // Equal pointers prove that the mixer reads the script buffer in place. The bytes must
    // therefore stay where they are for as long as the sound lives.
    EXPECT_EQ(pMixer->pData, Buffer_Get(fixed)->m_pData);
    // A length of 0 stands for everything from the offset on, here the full 1000 bytes.
    EXPECT_EQ(pMixer->size, 1000);
}

TEST_F(BufferSounds, FormatAndChannelModeOutsideTheirSetsRaiseErrors)
{
    const int32_t buffer = NewScriptBuffer(Ramp16(100));
    // Each case spoils one argument and keeps the other valid, so the error can come from that
    // argument alone.
    struct Case
    {
        int32_t format, channelMode;
        const char* error;
    } const cases[] = {
        {2, kBufferSoundMono, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
        {kBufferSoundS16, 3, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
    };
    for (const Case& c : cases) {
        try {
            Audio_CreateBufferSound(buffer, c.format, 44100, 0, 0, c.channelMode);
            // Reached when the call returns normally, which would otherwise let the case pass
            // without a check.
            ADD_FAILURE() << "no error for " << c.format << " " << c.channelMode;
        } catch (const ZqTQLException& e) {
            // The message is searched for, not compared whole, because the exception's text may
            // carry more around it.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    // The errors leave by exception, so the count must not have been raised, or must have been put
    // back, by then.
    EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 0);
}

TEST_F(BufferSounds, PlayingFromAnOffsetMixesTheBytesFromThereToTheEnd)
{
    // 500 samples at the device's rate; the sound starts at byte 100, the 50th sample.
    SetDeviceFormat(AL_FORMAT_MONO16);
    const std::vector<uint8_t> bytes = Ramp16(500);
    const int32_t buffer = NewScriptBuffer(bytes);
    const int32_t id = Audio_CreateBufferSound(buffer, kBufferSoundS16, 48000, 100, 0, kBufferSoundMono);
    // A handle of 400001 or more means the play was accepted; a refusal would make the samples
    // below meaningless.
    ASSERT_GE(Audio_PlaySoundSimple(id, 1.0, 0), 400001);
    // The buffer holds 1000 bytes and the sound skips 100, which leaves 900 bytes or 450 samples.
    // Asking for 600 leaves 150 samples to show the silence after the end.
    const std::vector<int16_t> out = Period(600);
    for (size_t k = 0; k < 450; ++k) {
        // The low byte comes first: sample 0 is built from bytes 100 and 101, sample 1 from 102
        // and 103. With equal rates no resampling blurs the match, and the margin of 1 allows for
        // rounding in the mix.
        const int16_t expected = int16_t(bytes[100 + 2 * k] | bytes[101 + 2 * k] << 8);
        ASSERT_NEAR(out[k], expected, 1) << "sample " << k;
    }
    for (size_t k = 450; k < out.size(); ++k)
        ASSERT_EQ(out[k], 0) << "sample " << k;
}

} // namespace
