// Decoding a whole 60-second stereo Ogg Vorbis sound into a mixer buffer, beside the system's
// reference decoder (oggdec) decoding the same file to raw samples in one process run. The
// target: DecompressOgg within 1.5 times the reference decoder's time.
#include "PcmWav.h"
#include "audio/AL_Api.h"
#include "audio/AL_Device.h"
#include "audio/Audio_Sound.h"
#include "audio/Ogg_Audio.h"
#include "core/Console.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

using namespace ZqOpenAL;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;

int Run(const char* const* argv)
{
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The benchmark's own folder, removed with everything in it at exit.
struct Folder
{
    Folder() : path(std::filesystem::temp_directory_path() / ("bench-ogg-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// A minute of music-like stereo (a few moving partials), encoded once by oggenc.
const std::string& MinuteOfMusic()
{
    static Folder folder;
    static std::string path;
    if (!path.empty())
        return path;
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(kRate) * kSeconds * 2);
    for (int f = 0; f < kRate * kSeconds; ++f) {
        const double t = static_cast<double>(f) / kRate;
        for (int c = 0; c < 2; ++c) {
            const double v = 7000 * std::sin(2 * M_PI * (220 + 40 * std::sin(t * 0.7) + c * 3) * t) +
                             4000 * std::sin(2 * M_PI * 660 * t + c) * std::sin(t * 2.3) + 1500 * std::sin(2 * M_PI * 1870 * t);
            samples.push_back(static_cast<int16_t>(v));
        }
    }
    const std::string wavPath = (folder.path / "minute.wav").string();
    std::ofstream(wavPath, std::ios::binary) << tools::PcmWav(2, kRate, samples);
    path = (folder.path / "minute.ogg").string();
    const char* argv[] = {"/usr/bin/oggenc", "-Q", "-o", path.c_str(), wavPath.c_str(), nullptr};
    if (Run(argv) != 0)
        std::fprintf(stderr, "oggenc failed\n");
    std::filesystem::remove(wavPath);
    return path;
}

void BM_DecompressOgg(benchmark::State& state)
{
    DummyConsole quiet;
    tagIConsole* pConsole = g_pDebugConsole;
    g_pDebugConsole = &quiet;
    g_AudioMixerDrivenByHand = true;
    ALCdevice_struct* pDevice = alcOpenDevice(nullptr);
    ALCcontext_struct* pContext = alcCreateContext(pDevice, nullptr);
    alcMakeContextCurrent(pContext);
    std::ifstream in(MinuteOfMusic(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cAudio_Sound sound;
    sound.m_fileName = "minute.ogg";
    sound.m_decompressOnLoad = true;
    sound.m_pOggData = reinterpret_cast<const uint8_t*>(bytes.data());
    sound.m_oggSize = static_cast<int32_t>(bytes.size());
    for (auto _ : state) {
        int32_t buffer = static_cast<int32_t>(DecompressOgg(&sound));
        if (buffer == 0)
            state.SkipWithError("nothing decoded");
        alBufferSetOwned(buffer);
        alDeleteBuffers(1, &buffer);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(pContext);
    alcCloseDevice(pDevice);
    g_AudioMixerDrivenByHand = false;
    g_pDebugConsole = pConsole;
}
BENCHMARK(BM_DecompressOgg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: one run of the system's decoder over the same file, raw samples thrown away.
void BM_ReferenceDecoderProcess(benchmark::State& state)
{
    const std::string& path = MinuteOfMusic();
    const char* argv[] = {"/usr/bin/oggdec", "-Q", "-R", "-b", "16", "-o", "/dev/null", path.c_str(), nullptr};
    for (auto _ : state)
        if (Run(argv) != 0)
            state.SkipWithError("oggdec failed");
}
BENCHMARK(BM_ReferenceDecoderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
