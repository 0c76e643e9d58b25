#pragma once
// The mix: renders the playing sources into one device period, then moves them on by what they
// played. The device's thread calls AudioMixData and then AudioAdvanceSources with the same count.
#include <atomic>
#include <cstdint>

namespace ZqOpenAL {

struct ALCcontext_struct;
struct ALCdevice_struct;
struct ALbuffer;
struct ALsource;

// One source's gains for output slots 0 to 8 and its doppler pitch factor.
struct SourceGains
{
    float gains[9];
    float pitchFactor;
};

// Mixes one period of frames into output (interleaved, in the device's format). ramp is 1 from
// every device; 0 gives neither panning nor gain ramps.
void AudioMixData(ALCdevice_struct* pDevice, void* pOutput, int32_t frames, int32_t ramp);
// Moves every playing source forward by what it played in the period.
void AudioAdvanceSources(ALCdevice_struct* pDevice, int32_t frames);

// Gains from the listener, distance model, cone, gain limits, doppler and panning.
void CalcSourceGains(const ALsource* pSource, const ALCcontext_struct* pContext, const ALCdevice_struct* pDevice,
                     float gain, SourceGains* pOut, int32_t pan);
// The distance gain of a model at distance d with reference distance r, maximum distance maxDistance
// and rolloff factor f.
float DistanceGain(int32_t model, float d, float r, float maxDistance, float f);
// How much of source channel c goes to output slot j.
float ChannelMixCoefficient(int32_t sourceChannels, int32_t deviceChannels, int32_t c, int32_t j);

// Writes up to frames resampled frames of the source into scratch as floats (1 or 2 per frame)
// and answers how many it wrote: fewer when the source's data ends. The source is not moved.
typedef int32_t (*MixingFunction)(float* pScratch, int32_t frames, const ALbuffer* pBuffer, const ALsource* pSource,
                                  const ALCdevice_struct* pDevice);
// The mixing function for a source format, or null when there is none.
MixingFunction AL_MixingFunctionFor(int32_t channels, int32_t bytes);
// The 14-bit fixed-point frame step of a source on a device.
int64_t AL_SourceStep(const ALsource* pSource, const ALbuffer* pBuffer, const ALCdevice_struct* pDevice);

// Timing_Time at the end of the last period; 0 until one has been mixed, so the first applies no
// start delays. The device's thread writes it after each period while the frame's tick reads it.
extern std::atomic<int64_t> g_AudioLastMixTime;
// Starts the mix clock at now unless a period has set it already, so the first mix does not see
// every source as played long ago.
void AL_StartMixClock(int64_t now);

} // namespace ZqOpenAL
