// The device base: the defaults every device starts from and the operations that do nothing
// unless a device gives them a body.
#include "audio/AL_Device.h"

#include "core/Thread.h"

namespace ZqOpenAL {

// Holds what concrete devices share: starting values, empty operations and the choice of a sample
// format. Because an operation without a body does nothing, callers can run the same open, start
// and stop sequence on any device. The speaker count, channel list and panning table stay zero
// until InitSpeakerPanning fills them from the format, so the format has to be settled before that
// call.
bool g_AudioMixerDrivenByHand = false;

ALCdevice_struct::ALCdevice_struct()
    : error(0), format(AL_FORMAT_STEREO16), frequency(48000), updateSize(1600), mask(1), speakerCount(0),
      outputChannels{}, panning{}, pThread(new Thread())
{
}

// The thread's record goes with the device; a thread still running is stopped first.
ALCdevice_struct::~ALCdevice_struct() { delete pThread; }

void ALCdevice_struct::Open(const char*) {}
void ALCdevice_struct::Stop() {}
void ALCdevice_struct::Start() {}
void ALCdevice_struct::StartThread() {}
void ALCdevice_struct::StopThread() {}
void ALCdevice_struct::CaptureOpen(int32_t, int32_t) {}
void ALCdevice_struct::CaptureClose() {}
void ALCdevice_struct::CaptureStart() {}
void ALCdevice_struct::CaptureStop() {}
void ALCdevice_struct::CaptureRead(void*, int32_t) {}
// A device that does not record thus reports no waiting samples.
int32_t ALCdevice_struct::CaptureAvailable() { return 0; }

int32_t AL_DeviceFormatFor(bool isFloat, int32_t bits, int32_t channels)
{
    struct Row
    {
        int32_t mono, stereo, quad, six, seven, eight;
    };
    // The rows are filled by position, so their order must follow the fields of Row.
    static constexpr Row kFloat = {AL_FORMAT_MONO_FLOAT32, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_QUAD32,
                                   AL_FORMAT_51CHN32,      AL_FORMAT_61CHN32,        AL_FORMAT_71CHN32};
    static constexpr Row k16 = {AL_FORMAT_MONO16,  AL_FORMAT_STEREO16, AL_FORMAT_QUAD16,
                                AL_FORMAT_51CHN16, AL_FORMAT_61CHN16,  AL_FORMAT_71CHN16};
    static constexpr Row k8 = {AL_FORMAT_MONO8,  AL_FORMAT_STEREO8, AL_FORMAT_QUAD8,
                               AL_FORMAT_51CHN8, AL_FORMAT_61CHN8,  AL_FORMAT_71CHN8};
    // The width counts only for integer samples: 24-bit integers find no row and end as stereo
    // float.
    const Row* pRow = isFloat ? &kFloat : bits == 16 ? &k16 : bits == 8 ? &k8 : nullptr;
    if (pRow == nullptr)
        return AL_FORMAT_STEREO_FLOAT32;
    switch (channels) {
    case 2: return pRow->stereo;
    case 4: return pRow->quad;
    case 6: return pRow->six;
    case 7: return pRow->seven;
    case 8: return pRow->eight;
    // Takes one channel and also the counts without a column, such as 3 or 5.
    default: return pRow->mono;
    }
}

} // namespace ZqOpenAL
