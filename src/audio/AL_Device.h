#pragma once
// The devices the mixer renders to and records from. Each output device owns a thread that asks
// the mixer for one period after another; a capture device fills a ring of 16-bit mono samples.
#include <cstdint>

#include "audio/AL_Constants.h"

struct Thread;

namespace ZqOpenAL {

constexpr int32_t AL_PANNING_ROWS = 512;
constexpr int32_t AL_LOGICAL_CHANNELS = 9;
constexpr int32_t AL_LOW_FREQUENCY_CHANNEL = 3;

struct ALCdevice_struct
{
    ALCdevice_struct();
    // The owner calls StopThread first; the destructor waits for the thread to end.
    virtual ~ALCdevice_struct();
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    // Every operation does nothing unless a device gives it a body.
    virtual void Open(const char* name);
    virtual void Stop();
    virtual void Start();
    virtual void StartThread();
    virtual void StopThread();
    virtual void CaptureOpen(int32_t frequency, int32_t samples);
    virtual void CaptureClose();
    virtual void CaptureStart();
    virtual void CaptureStop();
    virtual void CaptureRead(void* pBuffer, int32_t samples);
    virtual int32_t CaptureAvailable();

    int32_t error;                  // nothing sets it; alcGetError reads it
    int32_t format;
    int32_t frequency;
    int32_t updateSize;             // frames: the null device's period
    uint32_t mask;
    int32_t speakerCount;
    int32_t outputChannels[AL_LOGICAL_CHANNELS];                // slot i carries logical channel [i]
    float panning[AL_PANNING_ROWS][AL_LOGICAL_CHANNELS];        // one gain per logical channel
    Thread* pThread;
};

// Fills the speaker count, the output channel list and the panning table for the device's
// format; the angles of the built-in layout may be replaced from the "layout" setting.
void InitSpeakerPanning(ALCdevice_struct* pDevice);

// The device format for an output stream's sample type and channel count: float, 16-bit or 8-bit
// by channels; an integer type of any other width gives stereo float.
int32_t AL_DeviceFormatFor(bool isFloat, int32_t bits, int32_t channels);

// Test switch: alcOpenDevice opens the null device without its thread, so that the caller mixes
// and advances the periods itself.
extern bool g_AudioMixerDrivenByHand;

} // namespace ZqOpenAL
