// The null device's thread: one 1600-frame period whenever the clock says one is due.
#include "audio/AL_Device_Null.h"

#include <cstring>

#include "audio/Mixer.h"
#include "core/Memory_Manager.h"
#include "core/Thread.h"
#include "core/Timing.h"

namespace ZqOpenAL {

namespace {

// Plays the null device against the clock: elapsed microseconds become a count of frames due, and
// each full period of them is mixed into a zeroed buffer that goes nowhere, after which the
// sources are advanced by the same count. StartThread runs the loop and StopThread only asks it to
// end. The destructor stops the thread and frees its buffer.
uint32_t NullDeviceThread(Thread* pThread)
{
    ALCdevice_null* pDevice = static_cast<ALCdevice_null*>(pThread->argument);
    const int32_t frameBytes = AL_FormatBytes(pDevice->format) * AL_FormatChannels(pDevice->format);
    const size_t periodBytes = static_cast<size_t>(pDevice->updateSize) * frameBytes;
    pDevice->pPeriod = MM_ALLOC(periodBytes, true);
    int64_t start = Timing_Time();
    while (!pThread->ShouldQuit()) {
        int64_t available = (Timing_Time() - start) * pDevice->frequency / 1000000;
        if (available < pDevice->updateSize) {
            Thread::Sleep(1);
            continue;
        }
        for (; available >= pDevice->updateSize; available -= pDevice->updateSize) {
            std::memset(pDevice->pPeriod, 0, periodBytes);
            AudioMixData(pDevice, pDevice->pPeriod, pDevice->updateSize, 1);
            AudioAdvanceSources(pDevice, pDevice->updateSize);
            // Moving start by one period, not to the present, keeps a late wake's leftover time
            // owed: 1600 frames at 48000 Hz move it 33333 microseconds.
            start += static_cast<int64_t>(pDevice->updateSize) * 1000000 / pDevice->frequency;
        }
    }
    return 0;
}

} // namespace

ALCdevice_null::~ALCdevice_null()
{
    // The stop comes before the free because the thread writes to pPeriod.
    pThread->Stop();
    MM_FREE(pPeriod);
}

void ALCdevice_null::StartThread() { pThread->Start(NullDeviceThread, this, "ALCdevice_null thread", 1); }

void ALCdevice_null::StopThread() { pThread->RequestQuit(); }

} // namespace ZqOpenAL
