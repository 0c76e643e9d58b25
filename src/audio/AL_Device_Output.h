#pragma once
// The sound card as the mixer's output: a queue-fed stream that the device's thread keeps two
// driver periods ahead.
#include "audio/AL_Device.h"
#include "platform/audio_device/Platform_AudioDevice.h"

namespace ZqOpenAL {

struct ALCdevice_output : ALCdevice_struct
{
    ~ALCdevice_output() override;
    // Opens the default output at 48000 Hz stereo float (only the rate may change); on any failure,
    // or when the driver is the one that plays nowhere, latches AL_INVALID_VALUE.
    void Open(const char* name) override;
    void Stop() override;
    void Start() override;
    void StartThread() override;
    void StopThread() override;

    PlatformAudioStream stream = 0;
    int32_t periodFrames = 0;
    bool layerStarted = false;
};

} // namespace ZqOpenAL
