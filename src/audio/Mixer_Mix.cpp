// One mix period: the playing sources are resampled, given their gains (ramped from the previous
// period's), summed in floats and converted to the device's sample format.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/AL_Context.h"
#include "audio/AL_Device.h"
#include "audio/Mixer.h"
#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "core/Timing.h"

namespace ZqOpenAL {

std::atomic<int64_t> g_AudioLastMixTime{0};

void AL_StartMixClock(int64_t now)
{
    // The exchange stores now only while the clock still reads 0, so a time already written by the
    // device's thread is kept.
    int64_t unset = 0;
    g_AudioLastMixTime.compare_exchange_strong(unset, now, std::memory_order_relaxed);
}

namespace {

constexpr float kRampThreshold = 1.1920929e-7f;   // 2^-23
// A steady gain at or below this adds nothing, which saves the loop for silent pairs.
constexpr float kSilentGain = 0.001f;

// The mix buffers grow to the largest period seen and are never shrunk, so a steady stream of
// periods allocates nothing. Only the one device thread touches them.
template <typename T>
T* Reserve(T** ppBlock, size_t* pCapacity, size_t count)
{
    // The capacity is counted in bytes, not elements. Growing frees the old block without copying
    // it, so callers must treat the contents as undefined after each call.
    const size_t bytes = count * sizeof(T);
    if (bytes > *pCapacity) {
        MM_FREE(*ppBlock);
        *ppBlock = static_cast<T*>(MM_ALLOC(bytes, false));
        *pCapacity = bytes;
    }
    return *ppBlock;
}

float* s_pAccumulation = nullptr;
size_t s_AccumulationBytes = 0;
float* s_pScratch = nullptr;
size_t s_ScratchBytes = 0;
ALsource** s_ppCollected = nullptr;
size_t s_CollectedBytes = 0;

// Adds frames of one source into the accumulation buffer from a start frame, each (source
// channel, output slot) pair ramping on its own from the previous gain to this period's over
// rampLength frames.
void Accumulate(float* pOut, int32_t deviceChannels, const float* pScratch, int32_t sourceChannels, int32_t frames,
                int32_t rampLength, const float* pPrevious, const float* pCurrent)
{
    for (int32_t c = 0; c < sourceChannels; ++c) {
        for (int32_t j = 0; j < deviceChannels; ++j) {
            const float m = ChannelMixCoefficient(sourceChannels, deviceChannels, c, j);
            const float g0 = m * pPrevious[j];
            const float g1 = m * pCurrent[j];
            // From 0.2 to 0.6 over 4 frames the step is 0.1, and the frames get 0.2, 0.3, 0.4 and
            // 0.5; the next period starts at 0.6, so no gain is applied twice.
            const float step = rampLength >= 1 ? (g1 - g0) / static_cast<float>(rampLength) : 0.0f;
            const float* pIn = pScratch + c;
            float* pTarget = pOut + j;
            // A ramp runs even from a silent start, since the gain rises on the way; only a flat
            // gain is tested for silence.
            if (std::fabs(step) > kRampThreshold) {
                for (int32_t k = 0; k < frames; ++k)
                    pTarget[k * deviceChannels] += (g0 + static_cast<float>(k) * step) * pIn[k * sourceChannels];
            } else if (std::fabs(g0) > kSilentGain) {
                for (int32_t k = 0; k < frames; ++k)
                    pTarget[k * deviceChannels] += g0 * pIn[k * sourceChannels];
            }
        }
    }
}

// Any sample size other than 2 or 4 bytes leaves the output untouched. Floats are copied without
// clamping.
void ConvertToOutput(const float* pIn, void* pOutput, size_t samples, int32_t bytes)
{
    if (bytes == 2) {
        int16_t* pOut = static_cast<int16_t*>(pOutput);
        for (size_t i = 0; i < samples; ++i) {
            // A full-scale 1.0 scales to 32768, one more than int16_t holds, hence the upper bound
            // of 32767. The clamp lets NaN through, and the comparison with itself on the next
            // line turns it into silence.
            const float scaled = std::clamp(pIn[i] * 32768.0f, -32768.0f, 32767.0f);
            pOut[i] = static_cast<int16_t>(scaled == scaled ? scaled : 0.0f);
        }
    } else if (bytes == 4) {
        std::memcpy(pOutput, pIn, samples * sizeof(float));
    }
}

// The frame of the period at which a source starts: a source played since the last mix and not
// yet moved starts where in the period it was played.
int32_t StartDelay(const ALsource* pSource, const ALbuffer* pBuffer, int32_t frames)
{
    const int64_t lastMix = g_AudioLastMixTime.load(std::memory_order_relaxed);
    // A nonzero offset means the source has already moved on, and a clock still at 0 gives nothing
    // to measure from; both start at the first frame.
    if (pSource->offset != 0 || lastMix <= 0)
        return 0;
    // The 128-bit product leaves room for large time differences. A result that is negative or not
    // inside this period counts as no delay.
    const __int128 delay = static_cast<__int128>(pSource->playStamp - lastMix) * pBuffer->frequency / 1000000;
    return delay > 0 && delay < frames ? static_cast<int32_t>(delay) : 0;
}

void MixSource(ALsource* pSource, ALCcontext_struct* pContext, ALCdevice_struct* pDevice, float* pAccumulation,
               float* pScratch, int32_t deviceChannels, int32_t frames, int32_t ramp)
{
    const ALbuffer* pBuffer = pSource->pBuffer;
    const int32_t delay = StartDelay(pSource, pBuffer, frames);
    const int32_t n = frames - delay;
    // AdvanceSource moves by this count when it is above 0 and by the whole period otherwise. With
    // 1024 frames and a delay of 240, it moves the source by 784.
    pSource->framesMixed = delay > 0 ? n : 0;

    // A source in its first period has no earlier gains of its own, so the previous values are
    // seeded here and the flag is cleared.
    const bool fresh = pSource->fresh != 0;
    if (fresh) {
        pSource->mixedGain = pSource->gain;
        SourceGains start;
        CalcSourceGains(pSource, pContext, pDevice, pSource->gain, &start, ramp);
        std::copy(std::begin(start.gains), std::end(start.gains), pSource->previousGains);
        pSource->previousPitchFactor = start.pitchFactor;
        pSource->fresh = 0;
    }
    SourceGains gains;
    CalcSourceGains(pSource, pContext, pDevice, pSource->gain, &gains, ramp);

    const int32_t channels = AL_FormatChannels(pBuffer->format);
    const int32_t bytes = AL_FormatBytes(pBuffer->format);
    const MixingFunction mix = AL_MixingFunctionFor(channels, bytes);
    // The source is left out of the mix but stays in the playing state, so AudioAdvanceSources
    // still moves it on and it can reach its end.
    if (mix == nullptr) {
        g_pDebugConsole->Printf("no mixing function for %d source channels %d source bytes\n", channels, bytes);
        return;
    }
    // Must be set before the mixing call: AL_SourceStep reads it there and again in the advance,
    // so both step through the data at the same rate.
    pSource->pitchFactor = gains.pitchFactor;
    const int32_t rendered = std::min(mix(pScratch, n, pBuffer, pSource, pDevice), n);
    // A fresh source, or a mix without ramps, uses the same gains at both ends and so holds them
    // flat.
    const float* pFrom = fresh || ramp == 0 ? gains.gains : pSource->previousGains;
    // Writing begins after the delay. When the data ends early, fewer than n frames are added, but
    // the ramp keeps its full length n and does not steepen.
    Accumulate(pAccumulation + static_cast<size_t>(delay) * deviceChannels, deviceChannels, pScratch, channels,
               rendered, n, pFrom, gains.gains);
    // Becomes the start of the next period's ramp, which keeps the gain continuous across the
    // border.
    std::copy(std::begin(gains.gains), std::end(gains.gains), pSource->previousGains);
    pSource->previousPitchFactor = gains.pitchFactor;
    pSource->mixedGain = pSource->gain;
}

} // namespace

// Mono goes in full to every slot, as the panning gains already place it. Stereo keeps its sides
// apart: on 8 channels, source channel 1 feeds slots 1, 5 and 7, while slots 2 and 3 take half of
// each side.
float ChannelMixCoefficient(int32_t sourceChannels, int32_t deviceChannels, int32_t c, int32_t j)
{
    if (sourceChannels == 1)
        return 1.0f;
    if (sourceChannels != 2)
        return 0.0f;
    switch (deviceChannels) {
    case 1: return j == 0 ? 0.5f : 0.0f;
    case 2: return c == j ? 1.0f : 0.0f;
    case 4: return j == c || j == c + 2 ? 1.0f : 0.0f;
    case 6:
        if (j == 2 || j == 3)
            return 0.5f;
        return j == c || j == c + 4 ? 1.0f : 0.0f;
    case 8:
        if (j == 2 || j == 3)
            return 0.5f;
        return j == c || j == c + 4 || j == c + 6 ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

void AudioMixData(ALCdevice_struct* pDevice, void* pOutput, int32_t frames, int32_t ramp)
{
    // The lock covers the whole mix, so the collected source pointers and their buffers stay valid
    // until the end.
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    // Returning here leaves both the output and the mix clock as they were.
    if (pContext == nullptr || pDevice == nullptr || pOutput == nullptr || frames <= 0)
        return;
    const int32_t deviceChannels = AL_FormatChannels(pDevice->format);
    const int32_t deviceBytes = AL_FormatBytes(pDevice->format);

    // The first pass counts every source, an upper bound for the list; the second fills it with
    // those that have a buffer, are playing and share a mask bit with the device.
    size_t count = 0;
    int32_t widest = 1;
    for (ALsource* pSource = pContext->pSourceHead; pSource != nullptr; pSource = pSource->pNext)
        ++count;
    ALsource** ppCollected = Reserve(&s_ppCollected, &s_CollectedBytes, count);
    count = 0;
    for (ALsource* pSource = pContext->pSourceHead; pSource != nullptr; pSource = pSource->pNext) {
        if (pSource->state != AL_PLAYING || pSource->pBuffer == nullptr || (pSource->mask & pDevice->mask) == 0)
            continue;
        ppCollected[count++] = pSource;
        widest = std::max(widest, AL_FormatChannels(pSource->pBuffer->format));
    }

    const size_t samples = static_cast<size_t>(frames) * deviceChannels;
    float* pAccumulation = Reserve(&s_pAccumulation, &s_AccumulationBytes, samples);
    float* pScratch = Reserve(&s_pScratch, &s_ScratchBytes, static_cast<size_t>(frames) * widest);
    // Needed each period: Accumulate only adds, and the reused block still holds the last mix.
    std::fill(pAccumulation, pAccumulation + samples, 0.0f);
    for (size_t i = 0; i < count; ++i)
        MixSource(ppCollected[i], pContext, pDevice, pAccumulation, pScratch, deviceChannels, frames, ramp);
    ConvertToOutput(pAccumulation, pOutput, samples, deviceBytes);
    // Stored last, because StartDelay must measure this period's new sources against the end of
    // the previous one.
    g_AudioLastMixTime.store(Timing_Time(), std::memory_order_relaxed);
}

} // namespace ZqOpenAL
