// The audio seam over SDL's audio devices, used in queue mode: the mixer's own threads push and
// pull samples, so no SDL callback runs engine code.
#include "platform/audio_device/Platform_AudioDevice.h"

#include <SDL.h>

namespace {

SDL_AudioFormat SdlFormat(const PlatformAudioSpec& spec)
{
    // isFloat outranks bits: a float spec opens as 32-bit samples whatever bits says, and an
    // integer depth other than 8 opens as signed 16-bit, so 24 asked for gives 16.
    if (spec.isFloat)
        return AUDIO_F32SYS;
    return spec.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
}

PlatformAudioStream Open(const char* name, bool capture, const PlatformAudioSpec& wanted, int allowed,
                         PlatformAudioSpec* pObtained)
{
    SDL_AudioSpec desired{};
    desired.freq = wanted.frequency;
    desired.format = SdlFormat(wanted);
    desired.channels = static_cast<Uint8>(wanted.channels);
    desired.samples = static_cast<Uint16>(wanted.periodFrames);
    // With no callback SDL keeps its own queue for the device; SDL_QueueAudio and SDL_DequeueAudio
    // refuse a device that was opened with one.
    desired.callback = nullptr;
    SDL_AudioSpec obtained{};
    // Whatever allowed does not name, SDL converts behind the device. Neither caller allows a
    // format change, so the samples keep the format asked for.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, capture ? 1 : 0, &desired, &obtained, allowed);
    if (id == 0)
        return 0;
    pObtained->frequency = obtained.freq;
    pObtained->channels = obtained.channels;
    // SDL packs the sample size and a float bit into the format number: AUDIO_F32SYS unpacks to 32
    // and true, AUDIO_S16SYS to 16 and false.
    pObtained->bits = SDL_AUDIO_BITSIZE(obtained.format);
    pObtained->isFloat = SDL_AUDIO_ISFLOAT(obtained.format);
    pObtained->periodFrames = obtained.samples;
    return id;
}

} // namespace

bool PlatformAudio_Init() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

void PlatformAudio_Quit() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

std::string PlatformAudio_DriverName()
{
    const char* pName = SDL_GetCurrentAudioDriver();
    // SDL answers null while no driver is initialised, and a std::string must not be built from
    // null.
    return pName != nullptr ? pName : "";
}

std::string PlatformAudio_LastError() { return SDL_GetError(); }

PlatformAudioStream PlatformAudio_OpenOutput(const PlatformAudioSpec& wanted, bool allowFrequencyChange,
                                             PlatformAudioSpec* pObtained)
{
    // A null name asks SDL for the default device.
    return Open(nullptr, false, wanted, allowFrequencyChange ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0, pObtained);
}

PlatformAudioStream PlatformAudio_OpenCapture(const char* name, const PlatformAudioSpec& wanted,
                                              bool allowFrequencyChange, bool allowChannelsChange,
                                              PlatformAudioSpec* pObtained)
{
    const int allowed = (allowFrequencyChange ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0) |
                        (allowChannelsChange ? SDL_AUDIO_ALLOW_CHANNELS_CHANGE : 0);
    return Open(name, true, wanted, allowed, pObtained);
}

void PlatformAudio_Pause(PlatformAudioStream stream, bool paused) { SDL_PauseAudioDevice(stream, paused ? 1 : 0); }

void PlatformAudio_Close(PlatformAudioStream stream)
{
    if (stream != 0)
        SDL_CloseAudioDevice(stream);
}

bool PlatformAudio_Queue(PlatformAudioStream stream, const void* pData, uint32_t bytes)
{
    // SDL copies the bytes into its queue, so the caller may reuse pData as soon as this returns.
    return SDL_QueueAudio(stream, pData, bytes) == 0;
}

uint32_t PlatformAudio_QueuedBytes(PlatformAudioStream stream) { return SDL_GetQueuedAudioSize(stream); }

uint32_t PlatformAudio_Dequeue(PlatformAudioStream stream, void* pData, uint32_t bytes)
{
    // Does not wait for more sound: an empty queue gives 0.
    return SDL_DequeueAudio(stream, pData, bytes);
}

std::vector<std::string> PlatformAudio_CaptureDeviceNames()
{
    std::vector<std::string> names;
    // SDL may answer -1 when it cannot list the devices; the loop then never runs and the list is
    // empty.
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* pName = SDL_GetAudioDeviceName(i, 1);
        if (pName != nullptr)
            names.emplace_back(pName);
    }
    return names;
}
