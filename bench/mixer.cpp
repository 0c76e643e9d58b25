// One mix period of 128 playing sources (44100 Hz 16-bit mono, placed around the listener and
// panned) at 48000 Hz stereo in 1600-frame periods, with the advance after it. A period lasts
// 33.3 ms of real time; the mix should take under a tenth of it.
#include "audio/AL_Api.h"
#include "audio/AL_Device.h"
#include "audio/Mixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace ZqOpenAL;

namespace {

constexpr int kSources = 128;
constexpr int kFrames = 1600;

void BM_MixPeriod(benchmark::State& state)
{
    g_AudioMixerDrivenByHand = true;
    ALCdevice_struct* pDevice = alcOpenDevice(nullptr);
    ALCcontext_struct* pContext = alcCreateContext(pDevice, nullptr);
    alcMakeContextCurrent(pContext);
    std::vector<int16_t> samples(44100 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::sin(static_cast<double>(i) * 0.05) * 12000.0);
    int32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<int32_t>(samples.size() * 2), 44100);
    std::vector<int32_t> sources(kSources);
    alGenSources(kSources, sources.data());
    for (int i = 0; i < kSources; ++i) {
        const double angle = i * 2.0 * M_PI / kSources;
        alSource3f(sources[i], AL_POSITION, static_cast<float>(std::cos(angle) * (2 + i % 7)), 0.0f,
                   static_cast<float>(std::sin(angle) * (2 + i % 7)));
        alSourcei(sources[i], AL_BUFFER, buffer);
        alSourcei(sources[i], AL_LOOPING, 1);
        alSourcef(sources[i], AL_PITCH, 0.9f + 0.002f * i);
        alSourcePlay(sources[i]);
    }
    std::vector<int16_t> out(kFrames * 2);
    int period = 0;
    for (auto _ : state) {
        // Gains move a little every period, so the ramps run as they do in a game.
        alSourcef(sources[period % kSources], AL_GAIN, 0.5f + 0.5f * static_cast<float>(period % 2));
        AudioMixData(pDevice, out.data(), kFrames, 1);
        AudioAdvanceSources(pDevice, kFrames);
        benchmark::DoNotOptimize(out.data());
        ++period;
    }
    state.counters["share_of_period"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames / 48000.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(pContext);
    alcCloseDevice(pDevice);
    g_AudioMixerDrivenByHand = false;
}

} // namespace

BENCHMARK(BM_MixPeriod)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
