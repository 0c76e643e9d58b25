// The output device's thread keeps the driver's queue filled to two of its periods: whatever is
// missing is mixed, the sources advanced, and the samples queued.
#include "audio/AL_Device_Output.h"

#include <cstring>

#include "audio/AL_Context.h"
#include "audio/Mixer.h"
#include "core/Memory_Manager.h"
#include "core/Thread.h"

namespace ZqOpenAL {

namespace {

// Feeds mixed sound to a platform stream. Open must come first: it starts the audio layer, opens
// the stream and records the rate, format and period length from which the thread sizes its block.
// While stream is 0, Start, Stop and StartThread do nothing, so a failed Open leaves a device that
// can still be called and destroyed.
constexpr int32_t kWantedPeriodFrames = 1024;

uint32_t OutputThread(Thread* pThread)
{
    ALCdevice_output* pDevice = static_cast<ALCdevice_output*>(pThread->argument);
    const uint32_t frameBytes = static_cast<uint32_t>(AL_FormatBytes(pDevice->format) * AL_FormatChannels(pDevice->format));
    const uint32_t target = 2u * static_cast<uint32_t>(pDevice->periodFrames);
    void* pBlock = MM_ALLOC(static_cast<size_t>(target) * frameBytes, true);
    while (!pThread->ShouldQuit()) {
        const uint32_t queued = PlatformAudio_QueuedBytes(pDevice->stream) / frameBytes;
        if (queued >= target) {
            Thread::Sleep(1);
            continue;
        }
        // With 1024-frame periods the target is 2048, so 1500 frames still queued mean mixing 548.
        // The count never exceeds the target, which is the block's size.
        const int32_t n = static_cast<int32_t>(target - queued);
        std::memset(pBlock, 0, static_cast<size_t>(n) * frameBytes);
        AudioMixData(pDevice, pBlock, n, 1);
        AudioAdvanceSources(pDevice, n);
        // A refused block ends the thread's loop, and the device mixes nothing more.
        if (!PlatformAudio_Queue(pDevice->stream, pBlock, static_cast<uint32_t>(n) * frameBytes))
            break;
    }
    MM_FREE(pBlock);
    return 0;
}

} // namespace

ALCdevice_output::~ALCdevice_output()
{
    // The thread uses the stream on each pass, so it is stopped before the stream closes.
    pThread->Stop();
    PlatformAudio_Close(stream);
    if (layerStarted)
        PlatformAudio_Quit();
}

void ALCdevice_output::Open(const char*)
{
    layerStarted = PlatformAudio_Init();
    // On the dummy driver layerStarted stays true, so the destructor still shuts the layer down.
    if (!layerStarted || PlatformAudio_DriverName() == "dummy") {
        AL_SetError(nullptr, AL_INVALID_VALUE);
        return;
    }
    const PlatformAudioSpec wanted{48000, 2, 32, true, kWantedPeriodFrames};
    PlatformAudioSpec obtained{};
    stream = PlatformAudio_OpenOutput(wanted, true, &obtained);
    if (stream == 0 || obtained.frequency <= 0 || obtained.periodFrames <= 0) {
        PlatformAudio_Close(stream);
        // Zero is what the other methods test to see that nothing is open.
        stream = 0;
        AL_SetError(nullptr, AL_INVALID_VALUE);
        return;
    }
    frequency = obtained.frequency;
    format = AL_DeviceFormatFor(obtained.isFloat, obtained.bits, obtained.channels);
    periodFrames = obtained.periodFrames;
}

void ALCdevice_output::Stop()
{
    if (stream != 0)
        PlatformAudio_Pause(stream, true);
}

void ALCdevice_output::Start()
{
    if (stream != 0)
        PlatformAudio_Pause(stream, false);
}

void ALCdevice_output::StartThread()
{
    if (stream != 0)
        pThread->Start(OutputThread, this, "ALCdevice_wasapi playback", 2);
}

void ALCdevice_output::StopThread() { pThread->RequestQuit(); }

} // namespace ZqOpenAL
