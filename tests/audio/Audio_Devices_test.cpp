// The output and capture devices: the fallback to the null device, playback through the
// driver's disk writer, recording from its disk reader, and the capture converter.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AL_Api.h"
#include "audio/AL_Capture_Convert.h"
#include "audio/AL_Device.h"
#include "Capture_Fixture.h"
#include "support/Recording_Console.h"
#include "support/RunProcess.h"
#include "support/Scoped_Environment.h"
#include "support/TempDir.h"

using namespace ZqOpenAL;
using Clock = std::chrono::steady_clock;

namespace {

// The output device, a context on it and one direct source playing a buffer at a gain.
struct Playback
{
    ALCdevice_struct* pDevice = nullptr;
    ALCcontext_struct* pContext = nullptr;
    ALCcontext_struct* pPrevious = nullptr; // a game's, opened once for the process
    int32_t source = 0;
    std::vector<int16_t> samples;      // the buffer's bytes, which the mixer reads in place

    void Start(const std::vector<int16_t>& played, float gain)
    {
        // The copy is made before the buffer is given its pointer, and must not be resized while
        // the source plays, because the mixer goes on reading from it.
        samples = played;
        pDevice = alcOpenDevice(nullptr);
        pContext = alcCreateContext(pDevice, nullptr);
        // Saved before the new context becomes current, so that the destructor can put it back.
        pPrevious = alcGetCurrentContext();
        alcMakeContextCurrent(pContext);
        int32_t buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<int32_t>(samples.size() * 2), 48000);
        alGenSources(1, &source);
        alSourcei(source, AL_SOURCE_DIRECT, 1);
        alSourcef(source, AL_GAIN, gain);
        alSourcei(source, AL_BUFFER, buffer);
        alSourcePlay(source);
    }

    // Seconds until the source stops, or -1 when it has not stopped by the limit.
    double WaitForStop(double limit)
    {
        // Polls every 2 ms, so the result can be slightly late but not early. The state is tested
        // before the limit, so a source that stopped during the last sleep still counts as
        // stopped.
        const Clock::time_point start = Clock::now();
        for (;;) {
            int32_t state = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (state == AL_STOPPED)
                return elapsed;
            if (elapsed > limit)
                return -1.0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    ~Playback()
    {
        // The device's thread is stopped before the context it mixes goes away.
        alcCloseDevice(pDevice);
        // The earlier context is made current before this one is destroyed, so the current context
        // is not left pointing at a destroyed one.
        alcMakeContextCurrent(pPrevious);
        alcDestroyContext(pContext);
    }
};

std::vector<float> ReadFloats(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which the caller's size check then
    // catches.
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Integer division drops an incomplete last value: 10 bytes give 2 floats, and the copy below
    // takes 8 bytes.
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

} // namespace

TEST(AudioDevices, DummyDriverFallsBackToTheNullDeviceThatPlaysInRealTime)
{
    // Declared before the playback and so destroyed after it: the driver setting stays in place
    // until the device is closed.
    ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "dummy");
    RecordingConsole errors(g_pErrorConsole);
    Playback playback;
    // 48000 samples at 48000 a second last 1 second. The bounds of 0.9 and 2.0 leave room for
    // block-wise mixing and a busy machine, yet still catch a device that swallows the sound at
    // once.
    playback.Start(std::vector<int16_t>(48000, 1000), 1.0f);
    EXPECT_EQ(errors.text, "Could not initialize audio output device.  Falling back to use dummy output.\n");
    EXPECT_EQ(playback.pDevice->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(playback.pDevice->frequency, 48000);
    EXPECT_STREQ(alcGetString(playback.pDevice, ALC_DEVICE_SPECIFIER), "ZqOpenAL Device");
    const double seconds = playback.WaitForStop(5.0);
    EXPECT_GT(seconds, 0.9);
    EXPECT_LT(seconds, 2.0);
}

TEST(AudioDevices, DiskDriverReceivesTheMixAsStereoFloat)
{
    TempDir dir;
    const std::string path = (dir / "out.raw").string();
    ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "disk");
    environment.Set("SDL_DISKAUDIOFILE", path);
    std::vector<int16_t> input(4800);
    // Values run from 1000 up to at most 20999, so they fit 16 bits and are not 0; sample 541
    // gives 1000 + 20017 % 20000 = 1017. A zero at the start would be mistaken below for the
    // silence before the sound.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<int16_t>(1000 + static_cast<int>(i) * 37 % 20000);
    {
        RecordingConsole errors(g_pErrorConsole);
        Playback playback;
        playback.Start(input, 0.5f);
        EXPECT_EQ(errors.text, "");
        EXPECT_EQ(playback.pDevice->format, AL_FORMAT_STEREO_FLOAT32);
        EXPECT_EQ(playback.pDevice->frequency, 48000);
        ASSERT_GT(playback.WaitForStop(5.0), 0.0);
        // The source stops once the mixer has consumed its samples; the pause gives the driver
        // time to write the last mixed blocks.
        Sleep(300);
    }
    // The block above has ended, so the device is closed and no longer adds to the file.
    const std::vector<float> out = ReadFloats(path);
    size_t first = 0;
    while (first < out.size() && out[first] == 0.0f)
        ++first;
    // The floats alternate left and right, so an odd index would mean that the left channel lacks
    // the first sample.
    ASSERT_EQ(first % 2, 0u);
    ASSERT_GE(out.size(), first + input.size() * 2);
    for (size_t k = 0; k < input.size(); ++k) {
        // Both factors are powers of two, so the floats are exact and can be compared for
        // equality: 1000 becomes 1000 / 65536 = 0.0152587890625 in both channels.
        const float expected = input[k] / 32768.0f * 0.5f;
        ASSERT_EQ(out[first + 2 * k], expected) << "frame " << k;
        ASSERT_EQ(out[first + 2 * k + 1], expected) << "frame " << k;
    }
}

TEST(AudioDevices, DiskDriverRecordingGivesSilenceUntilStartedThenTheFile)
{
    DiskDriverRecording disk;
    const std::vector<int16_t>& expected = disk.expected;
    const char* pList = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(pList, nullptr);
    ASSERT_NE(pList[0], '\0');
    // The list can serve as a name because its first entry ends in a null character. The 44100 and
    // the 1000 samples asked for bind neither rate nor amount: the checks below expect about 16000
    // a second and more than 2000 samples waiting.
    ALCdevice_struct* pDevice = alcCaptureOpenDevice(pList, 44100, AL_FORMAT_MONO16, 1000);
    ASSERT_NE(pDevice, nullptr);
    // The device records before it is started. At 16000 a second these 300 ms give about 4800
    // silent samples, well above the 2000 demanded below.
    Sleep(300);
    alcCaptureStart(pDevice);
    Sleep(500);
    alcCaptureStop(pDevice);
    Sleep(100);
    int32_t available = 0;
    alcGetIntegerv(pDevice, ALC_CAPTURE_SAMPLES, 1, &available);
    // Sized from the count just read, so the read asks for no more than was waiting and fits the
    // vector.
    std::vector<int16_t> captured(static_cast<size_t>(available));
    alcCaptureSamples(pDevice, captured.data(), available);

    EXPECT_GT(ExpectSilenceThenStretch(captured, expected, 4000), 2000u) << "no leading silence";

    // Stopped, the device goes on recording silence at 16000 samples a second.
    int32_t before = 0;
    int32_t after = 0;
    // The rate comes from the growth between two readings, so samples already waiting do not
    // matter. Dividing by the measured time, not by 0.5, allows for a sleep that runs over.
    alcGetIntegerv(pDevice, ALC_CAPTURE_SAMPLES, 1, &before);
    const Clock::time_point start = Clock::now();
    Sleep(500);
    alcGetIntegerv(pDevice, ALC_CAPTURE_SAMPLES, 1, &after);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_NEAR((after - before) / seconds, 16000.0, 5000.0);
    EXPECT_TRUE(alcCaptureCloseDevice(pDevice));
}

TEST(AudioDevices, UnknownCaptureDeviceIsReported)
{
    RecordingConsole console;
    alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    EXPECT_EQ(alcCaptureOpenDevice("no such device", 16000, AL_FORMAT_MONO16, 1000), nullptr);
    EXPECT_EQ(console.text, "could not find device no such device\n");
}

TEST(AudioDevices, CapturePacketsConvertWithinTheirBlocks)
{
    std::vector<float> packet;
    // 480 stereo frames at 48000 are 10 ms, which is 160 samples at 16000.
    for (int i = 0; i < 480; ++i) {
        packet.push_back(0.5f);
        packet.push_back(0.25f);
    }
    std::vector<int16_t> out(AL_CAPTURE_BLOCK_SAMPLES);
    const CaptureFormat stereo48{48000, 2, 32, true};
    EXPECT_EQ(AL_ConvertCapturePacket(reinterpret_cast<const uint8_t*>(packet.data()), 480, stereo48, out.data(),
                                      AL_CAPTURE_BLOCK_SAMPLES),
              160);
    // The channels are averaged to (0.5 + 0.25) / 2 = 0.375, and 0.375 * 32767 = 12287.6 is cut to
    // 12287.
    EXPECT_EQ(out[0], 12287);
    EXPECT_EQ(out[159], 12287);

    // The largest packet of each format fills the scratch block or the sample block exactly.
    struct Case
    {
        CaptureFormat format;
        int32_t frames;
        int32_t samples;
    };
    // The first two formats and the four-channel one are held by the scratch block: 1024 * 8, 2048
    // * 4 and 512 * 16 are each 8192 bytes. At 8000 every frame becomes two samples, so 1024
    // frames already give 2048. At 48000, 1024 / 3 rounds up to 342.
    const Case cases[] = {
        {{48000, 2, 32, true}, 1024, 342},
        {{16000, 1, 32, true}, 2048, 2048},
        {{8000, 1, 32, true}, 1024, 2048},
        {{16000, 1, 16, false}, 2048, 2048},
        {{44100, 4, 32, true}, 512, 512},
    };
    // Silent input is enough here, as just the counts are checked.
    std::vector<uint8_t> bytes(AL_CAPTURE_SCRATCH_BYTES, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.rate);
        const int32_t frames = AL_CapturePacketFrameLimit(c.format);
        EXPECT_EQ(frames, c.frames);
        // A frame limit that is too high would let a packet overrun the scratch block.
        EXPECT_LE(frames * c.format.channels * c.format.bits / 8, AL_CAPTURE_SCRATCH_BYTES);
        EXPECT_EQ(AL_ConvertCapturePacket(bytes.data(), frames, c.format, out.data(), AL_CAPTURE_BLOCK_SAMPLES), c.samples);
    }
}

TEST(AudioDevices, OutputFormatFollowsTheStreamsSampleTypeAndChannels)
{
    EXPECT_EQ(AL_DeviceFormatFor(false, 16, 2), AL_FORMAT_STEREO16);
    // 24-bit integer samples have no mixer format of their own here and are carried as float.
    EXPECT_EQ(AL_DeviceFormatFor(false, 24, 2), AL_FORMAT_STEREO_FLOAT32);
    EXPECT_EQ(AL_DeviceFormatFor(true, 32, 2), AL_FORMAT_STEREO_FLOAT32);
    EXPECT_EQ(AL_DeviceFormatFor(true, 32, 6), AL_FORMAT_51CHN32);
    // A channel count without a matching layout, here 3, falls back to mono, while the sample size
    // is kept.
    EXPECT_EQ(AL_DeviceFormatFor(false, 8, 3), AL_FORMAT_MONO8);
    EXPECT_EQ(AL_DeviceFormatFor(false, 16, 8), AL_FORMAT_71CHN16);
}
