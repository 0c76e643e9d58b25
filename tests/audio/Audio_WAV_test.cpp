// WAV files into mixer buffers: the chunk walk, the formats taken and those refused, and the
// start-up of the mixer behind them.
#include "Mixer_Fixture.h"
#include "Wav_Fixture.h"

#include "audio/Audio_WAV.h"
#include "audio/Sound_Hardware.h"

#include <cstring>
#include <string>

namespace {

using namespace wav;

// Builds WAV files in memory, passes them to Audio_LoadWAV and checks whether a mixer buffer comes
// back and what it holds; a last test opens the sound hardware. A loaded buffer belongs to the
// caller, so the tests delete each one they get, and 0 means the file was refused. The hardware
// test swaps the process's current context and has to put the earlier one back.
const Bytes kSamples(64, 0x80);

struct WavCase
{
    const char* name;
    Bytes file;
    bool loads;
};

class WavLoad : public MixerByHand
{
};

TEST_F(WavLoad, AcceptsOnlyWellFormedPcm)
{
    // 16-bit stereo makes frames of 4 bytes, so the 64 bytes of kSamples are 16 whole frames.
    const Bytes fmt16 = Fmt(1, 2, 44100, 16);
    Bytes truncated = Riff({{"fmt ", fmt16}, {"data", kSamples}});
    // With its last byte gone, the data chunk still announces 64 bytes but only 63 are there.
    truncated.resize(truncated.size() - 1);
    Bytes badWave = Riff({{"fmt ", fmt16}, {"data", kSamples}});
    // Byte 8 follows "RIFF" and the 4-byte size, so this turns "WAVE" into "XAVE".
    badWave[8] = 'X';
    // Each refused file should break one rule only. The 24-bit case has 66 bytes, 22 whole frames
    // of 3, so its depth is what fails; the partial frame case has 6 bytes, one and a half frames
    // of 4.
    const WavCase cases[] = {
        {"plain", Riff({{"fmt ", fmt16}, {"data", kSamples}}), true},
        {"LIST between", Riff({{"fmt ", fmt16}, {"LIST", Bytes(10, 1)}, {"data", kSamples}}), true},
        {"odd chunk padded", Riff({{"fmt ", fmt16}, {"junk", Bytes(7, 'd')}, {"data", kSamples}}), true},
        {"long fmt", Riff({{"fmt ", Fmt(1, 1, 8000, 8, 2)}, {"data", kSamples}}), true},
        {"data before fmt", Riff({{"data", kSamples}, {"fmt ", fmt16}}), false},
        {"24-bit", Riff({{"fmt ", Fmt(1, 1, 44100, 24)}, {"data", Bytes(66, 0)}}), false},
        {"4 channels", Riff({{"fmt ", Fmt(1, 4, 44100, 16)}, {"data", kSamples}}), false},
        {"IEEE float", Riff({{"fmt ", Fmt(3, 1, 44100, 32)}, {"data", kSamples}}), false},
        {"short fmt", Riff({{"fmt ", Bytes(14, 1)}, {"data", kSamples}}), false},
        {"partial frame", Riff({{"fmt ", fmt16}, {"data", Bytes(6, 0)}}), false},
        {"truncated data", truncated, false},
        {"no data chunk", Riff({{"fmt ", fmt16}}), false},
        {"not WAVE", badWave, false},
        {"empty", Bytes{}, false},
    };
    for (const WavCase& c : cases) {
        const int32_t buffer = Audio_LoadWAV(c.file.data(), uint32_t(c.file.size()));
        EXPECT_EQ(buffer != 0, c.loads) << c.name;
        // Refused files must leave no mixer error either. Reading the error also clears it, so one
        // case cannot fail the next.
        EXPECT_EQ(ZqOpenAL::alGetError(), ZqOpenAL::AL_NO_ERROR) << c.name;
        if (buffer != 0)
            ZqOpenAL::alDeleteBuffers(1, &buffer);
    }
}

TEST_F(WavLoad, MonoEightBitKeepsRateAndSize)
{
    // Both chunks have odd sizes: the 3-byte LIST needs its pad byte skipped to find the data, and
    // the 101 data bytes must be reported without padding.
    const Bytes file = Riff({{"fmt ", Fmt(1, 1, 22050, 8)}, {"LIST", Bytes(3, 'x')}, {"data", Bytes(101, 0x80)}});
    const int32_t buffer = Audio_LoadWAV(file.data(), uint32_t(file.size()));
    ASSERT_NE(buffer, 0);
    int32_t frequency = 0, bits = 0, channels = 0, size = 0;
    ZqOpenAL::alGetBufferi(buffer, ZqOpenAL::AL_FREQUENCY, &frequency);
    ZqOpenAL::alGetBufferi(buffer, ZqOpenAL::AL_BITS, &bits);
    ZqOpenAL::alGetBufferi(buffer, ZqOpenAL::AL_CHANNELS, &channels);
    ZqOpenAL::alGetBufferi(buffer, ZqOpenAL::AL_SIZE, &size);
    EXPECT_EQ(frequency, 22050);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(size, 101);
    ZqOpenAL::alDeleteBuffers(1, &buffer);
}

TEST(SoundHardwareInit, OpensOnceAndLeavesTheContextCurrent)
{
    // A game's audio of an earlier test opened its context once for the process: it is current
    // again afterwards.
    ZqOpenAL::ALCcontext_struct* pPrevious = ZqOpenAL::alcGetCurrentContext();
    SoundHardware hardware;
    hardware.Init();
    ASSERT_TRUE(hardware.IsOpen());
    ZqOpenAL::ALCcontext_struct* pContext = hardware.Context();
    EXPECT_EQ(ZqOpenAL::alcGetCurrentContext(), pContext);
    // A second Init must keep the context it has, not open another.
    hardware.Init();
    EXPECT_EQ(hardware.Context(), pContext);
    EXPECT_EQ(ZqOpenAL::alcGetCurrentContext(), pContext);
    // The device is looked up while its context still exists. The earlier context is then made
    // current before this one is destroyed, and the device is closed last.
    ZqOpenAL::ALCdevice_struct* pDevice = ZqOpenAL::alcGetContextsDevice(pContext);
    ZqOpenAL::alcMakeContextCurrent(pPrevious);
    ZqOpenAL::alcDestroyContext(pContext);
    ZqOpenAL::alcCloseDevice(pDevice);
}

} // namespace
