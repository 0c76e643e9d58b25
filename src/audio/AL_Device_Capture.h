#pragma once
// A recording device: its thread drains the recorded stream packet by packet, converts each to
// 16-bit mono at 16000 Hz and writes it to a ring that the main thread reads.
#include <atomic>

#include "audio/AL_Capture_Convert.h"
#include "audio/AL_Device.h"
#include "platform/audio_device/Platform_AudioDevice.h"

class RingBuffer;

namespace ZqOpenAL {

struct ALCdevice_capture : ALCdevice_struct
{
    explicit ALCdevice_capture(const char* deviceName);
    ~ALCdevice_capture() override;
    // Opens the stream as mono float at the rate (rate and channels may change), makes a ring of
    // 2 x samples bytes and starts the recording thread.
    void CaptureOpen(int32_t frequency, int32_t samples) override;
    void CaptureClose() override;
    void CaptureStart() override;
    void CaptureStop() override;
    void CaptureRead(void* pBuffer, int32_t samples) override;
    int32_t CaptureAvailable() override;

    char name[1024];
    RingBuffer* pRing = nullptr;
    PlatformAudioStream stream = 0;
    CaptureFormat captureFormat{AL_CAPTURE_RATE, 1, 32, true};
    std::atomic<int32_t> capturing{0};   // off: packets become silence
    bool layerStarted = false;
    uint8_t scratch[AL_CAPTURE_SCRATCH_BYTES];
    int16_t block[AL_CAPTURE_BLOCK_SAMPLES];
};

// Rebuilds and answers the list of capture device names: each ended by a zero byte, the list
// ended by an empty name, at most 1024 bytes.
const char* EnumerateCaptureDevices();
// Opens the named device from the list at 16000 Hz with a 32000-sample ring; null when the name
// is not listed or the device cannot be opened.
ALCdevice_struct* OpenCaptureDevice(const char* name);

} // namespace ZqOpenAL
