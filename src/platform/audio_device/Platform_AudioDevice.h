#pragma once
// The sound card behind a small seam: output and capture streams that are fed and drained by
// queue (no callback), and the names of the capture devices.
#include <cstdint>
#include <string>
#include <vector>

// What a stream is asked for, and what it got.
struct PlatformAudioSpec
{
    int32_t frequency;
    int32_t channels;
    int32_t bits;                   // bits per sample
    bool isFloat;
    int32_t periodFrames;           // the frames the driver takes or gives at a time
};

// 0 names no stream.
typedef uint32_t PlatformAudioStream;

// Starts the audio layer for one user; each successful call needs its PlatformAudio_Quit.
bool PlatformAudio_Init();
void PlatformAudio_Quit();
// The name of the driver in use ("dummy" when sound goes nowhere), or "" when none is.
std::string PlatformAudio_DriverName();
// The text of the last failure.
std::string PlatformAudio_LastError();

// Opens the default output, or the named capture device. The format of the samples stays as
// asked; the rate, and the channel count when allowed, may change and are told in pObtained.
// Streams start paused. 0 on failure.
PlatformAudioStream PlatformAudio_OpenOutput(const PlatformAudioSpec& wanted, bool allowFrequencyChange,
                                             PlatformAudioSpec* pObtained);
PlatformAudioStream PlatformAudio_OpenCapture(const char* name, const PlatformAudioSpec& wanted,
                                              bool allowFrequencyChange, bool allowChannelsChange,
                                              PlatformAudioSpec* pObtained);
void PlatformAudio_Pause(PlatformAudioStream stream, bool paused);
void PlatformAudio_Close(PlatformAudioStream stream);

// Output: appends samples to the stream's queue; the bytes still queued.
bool PlatformAudio_Queue(PlatformAudioStream stream, const void* pData, uint32_t bytes);
uint32_t PlatformAudio_QueuedBytes(PlatformAudioStream stream);
// Capture: takes up to bytes of recorded samples and answers how many it took.
uint32_t PlatformAudio_Dequeue(PlatformAudioStream stream, void* pData, uint32_t bytes);

// The names of the capture devices (the audio layer must be started).
std::vector<std::string> PlatformAudio_CaptureDeviceNames();
