// Drives the mixer from the main thread while the null device's thread mixes in real time and a
// capture thread records, so that ThreadSanitizer sees every lock the threads share.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/AL_Api.h"
#include "audio/AL_Device.h"
#include "audio/Mixer.h"
#include "core/Thread.h"
#include "core/Timing.h"

using namespace ZqOpenAL;

// Overlaps the calls a game makes on the mixer with the threads that mix and record, using no
// locking of its own. Source 0 loops buffer 0 for the whole run, so there is sound to mix even
// while the others are stopped. Each round then takes one of sources 1 to 3 through stop, unqueue,
// requeue, change and play. If a capture device opened, the same round also drains what it
// recorded. No result is checked beyond this: the run is there to be watched by ThreadSanitizer.
int main()
{
    // The last argument 0 keeps a driver already set in the environment. It has to be set before
    // the device is opened.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Timing_Init();
    ALCdevice_struct* pDevice = alcOpenDevice(nullptr);
    ALCcontext_struct* pContext = alcCreateContext(pDevice, nullptr);
    alcMakeContextCurrent(pContext);

    // Buffers only point at these samples, so the vector must outlive every source that plays
    // them.
    std::vector<int16_t> samples(4800, 1000);
    int32_t buffers[8];
    alGenBuffers(8, buffers);
    for (int32_t buffer : buffers)
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<int32_t>(samples.size() * 2), 44100);
    int32_t sources[4];
    alGenSources(4, sources);
    alSourcei(sources[0], AL_BUFFER, buffers[0]);
    alSourcei(sources[0], AL_LOOPING, 1);
    alSourcePlay(sources[0]);

    const char* pList = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The first name in the list is opened; an empty list leaves pCapture null and the run goes on
    // without recording.
    ALCdevice_struct* pCapture = pList != nullptr && pList[0] != '\0' ? alcCaptureOpenDevice(pList, 16000, AL_FORMAT_MONO16, 0) : nullptr;
    if (pCapture != nullptr)
        alcCaptureStart(pCapture);

    std::vector<int16_t> recorded(32000);
    const int64_t end = Timing_Time() + 1500000;
    for (int round = 0; Timing_Time() < end; ++round) {
        AL_StartMixClock(Timing_Time());   // as the frame's tick does
        const int32_t source = sources[1 + round % 3];
        alSourceStop(source);
        int32_t processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        std::vector<int32_t> done(static_cast<size_t>(processed));
        alSourceUnqueueBuffers(source, processed, done.data());
        // Buffer 0 is left to the looping source. As 3 and 7 share no factor, 21 rounds pair each
        // of the three sources with each of buffers 1 to 7.
        alSourceQueueBuffers(source, 1, &buffers[1 + round % 7]);
        alSource3f(source, AL_POSITION, static_cast<float>(round % 11), 0.0f, -2.0f);
        alSourcef(source, AL_GAIN, (round % 4) * 0.25f);
        alcSetPlayMask(1u + static_cast<uint32_t>(round % 2));
        alSourcePlay(source);
        alGetError();
        if (pCapture != nullptr) {
            int32_t available = 0;
            alcGetIntegerv(pCapture, ALC_CAPTURE_SAMPLES, 1, &available);
            // The count is capped at 32000 because that is all the room recorded has.
            alcCaptureSamples(pCapture, recorded.data(), available < 32000 ? available : 32000);
        }
        Thread::Sleep(3);
    }
    if (pCapture != nullptr)
        alcCaptureCloseDevice(pCapture);
    alcMakeContextCurrent(nullptr);
    alcCloseDevice(pDevice);
    alcDestroyContext(pContext);
    std::printf("mixer threads ran%s\n", pCapture != nullptr ? " with capture" : "");
    return 0;
}
