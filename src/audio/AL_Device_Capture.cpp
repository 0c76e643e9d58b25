// Capture devices: the device list, opening a listed device, and the recording thread.
#include "audio/AL_Device_Capture.h"

#include <cstring>

#include "audio/AL_Context.h"
#include "core/Console.h"
#include "core/Ring_Buffer.h"
#include "core/Thread.h"

namespace ZqOpenAL {

namespace {

// Records from the platform's audio layer into a ring of 16-bit mono samples.
// EnumerateCaptureDevices fills a shared name list and OpenCaptureDevice accepts only names found
// there, so enumeration comes first. CaptureOpen then opens the stream, creates the ring and
// starts the thread, which dequeues, converts and writes while CaptureRead takes samples out. The
// thread runs from open to close; starting and stopping a capture only flips a flag.
constexpr int32_t kListBytes = 1024;
constexpr int32_t kWantedPeriodFrames = 512;

char s_CaptureList[kListBytes];

uint32_t CaptureThread(Thread* pThread)
{
    ALCdevice_capture* pDevice = static_cast<ALCdevice_capture*>(pThread->argument);
    const CaptureFormat& format = pDevice->captureFormat;
    const uint32_t frameBytes = static_cast<uint32_t>(format.channels * format.bits / 8);
    const uint32_t limit = static_cast<uint32_t>(AL_CapturePacketFrameLimit(format));
    while (!pThread->ShouldQuit()) {
        // Division drops an incomplete frame, which stays queued until the rest arrives.
        const uint32_t available = PlatformAudio_QueuedBytes(pDevice->stream) / frameBytes;
        // Nothing recorded yet: look again shortly rather than spin.
        if (available == 0) {
            Thread::Sleep(1);
            continue;
        }
        // The cap keeps the packet within scratch and its converted samples within block; a larger
        // backlog is taken over several rounds.
        const uint32_t wanted = available < limit ? available : limit;
        const uint32_t frames = PlatformAudio_Dequeue(pDevice->stream, pDevice->scratch, wanted * frameBytes) / frameBytes;
        if (frames == 0)
            continue;
        // While capture is off, packets are still dequeued but zeroed, so old sound does not pile
        // up in the stream. Zero bytes mean silence in both float and 16-bit formats.
        if (pDevice->capturing.load(std::memory_order_relaxed) == 0)
            std::memset(pDevice->scratch, 0, frames * frameBytes);
        const int32_t samples = AL_ConvertCapturePacket(pDevice->scratch, static_cast<int32_t>(frames), format,
                                                        pDevice->block, AL_CAPTURE_BLOCK_SAMPLES);
        pDevice->pRing->Write(pDevice->block, samples * 2);
    }
    return 0;
}

} // namespace

ALCdevice_capture::ALCdevice_capture(const char* deviceName) : name{}, scratch{}, block{}
{
    // Copies one byte less than the array holds; the zeroed last byte ends a name that is cut
    // short.
    std::strncpy(name, deviceName, sizeof name - 1);
}

ALCdevice_capture::~ALCdevice_capture()
{
    // The thread writes to the ring, so it is stopped before the ring is deleted.
    CaptureClose();
    delete pRing;
}

void ALCdevice_capture::CaptureOpen(int32_t rate, int32_t samples)
{
    layerStarted = PlatformAudio_Init();
    if (!layerStarted) {
        g_pDebugConsole->Printf("audio capture could not start: %s\n", PlatformAudio_LastError().c_str());
        return;
    }
    // Asks for mono 32-bit float in periods of 512 frames, 32 ms at 16000 Hz. The device may
    // answer with another format, so the code below goes by what was obtained.
    const PlatformAudioSpec wanted{rate, 1, 32, true, kWantedPeriodFrames};
    PlatformAudioSpec obtained{};
    stream = PlatformAudio_OpenCapture(name, wanted, true, true, &obtained);
    if (stream == 0 || obtained.frequency <= 0 || obtained.channels <= 0) {
        g_pDebugConsole->Printf("audio capture device \"%s\" could not open: %s\n", name,
                                PlatformAudio_LastError().c_str());
        PlatformAudio_Close(stream);
        // A zero stream is how OpenCaptureDevice learns of the failure. layerStarted stays set, so
        // CaptureClose still shuts the layer down.
        stream = 0;
        return;
    }
    if (obtained.frequency != rate || obtained.channels != 1)
        g_pDebugConsole->Printf("m_pAudioClient->GetMixFormat failed, using closest match\n");
    captureFormat = CaptureFormat{obtained.frequency, obtained.channels, obtained.bits, obtained.isFloat};
    // An unknown format is reported but does not fail the open; the converter delivers silence for
    // it.
    if (!AL_CaptureFormatHandled(captureFormat))
        g_pDebugConsole->Printf("Unhandled input format : %d channels, %d bits per sample\n", captureFormat.channels,
                                captureFormat.bits);
    // The ring counts bytes: 32000 samples ask for 64000 bytes, two seconds at 16000 Hz. It must
    // exist before the thread starts, which uses it without a null check.
    pRing = new RingBuffer(2 * samples);
    PlatformAudio_Pause(stream, false);
    pThread->Start(CaptureThread, this, "ALCdevice_capture_wasapi recording", 1);
}

void ALCdevice_capture::CaptureClose()
{
    if (stream != 0)
        PlatformAudio_Pause(stream, true);
    // The thread reads from the stream, so it ends before the stream is closed.
    pThread->Stop();
    PlatformAudio_Close(stream);
    stream = 0;
    if (layerStarted)
        PlatformAudio_Quit();
    // Resetting this and the stream lets the destructor repeat the close without shutting the
    // layer down twice.
    layerStarted = false;
}

void ALCdevice_capture::CaptureStart() { capturing.store(1, std::memory_order_relaxed); }

void ALCdevice_capture::CaptureStop() { capturing.store(0, std::memory_order_relaxed); }

void ALCdevice_capture::CaptureRead(void* pBuffer, int32_t samples)
{
    // The ring is null until CaptureOpen has obtained a stream.
    if (pRing != nullptr && pBuffer != nullptr && samples > 0)
        pRing->Read(pBuffer, samples * 2);
}

int32_t ALCdevice_capture::CaptureAvailable() { return pRing != nullptr ? pRing->Available() / 2 : 0; }

const char* EnumerateCaptureDevices()
{
    // Clearing the whole list supplies the empty name that ends it, and a failed start of the
    // layer returns an empty list rather than null.
    std::memset(s_CaptureList, 0, sizeof s_CaptureList);
    if (!PlatformAudio_Init())
        return s_CaptureList;
    const std::vector<std::string> names = PlatformAudio_CaptureDeviceNames();
    PlatformAudio_Quit();
    size_t used = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // Room for the name, its zero byte and the empty name that ends the list.
        if (used + names[i].size() + 2 > sizeof s_CaptureList) {
            g_pDebugConsole->Printf("out of space for device string %d\n", static_cast<int>(i));
            break;
        }
        // The extra byte is the name's zero: "A" and "BC" fill bytes 0 to 4, and the zero at byte
        // 5 ends the list.
        std::memcpy(s_CaptureList + used, names[i].c_str(), names[i].size() + 1);
        used += names[i].size() + 1;
    }
    return s_CaptureList;
}

ALCdevice_struct* OpenCaptureDevice(const char* name)
{
    const char* pListed = s_CaptureList;
    bool found = false;
    // Steps from name to name over each zero byte until a match or the empty name. A null name
    // skips the search and counts as not found.
    while (name != nullptr && *pListed != '\0' && !found) {
        found = std::strcmp(pListed, name) == 0;
        pListed += std::strlen(pListed) + 1;
    }
    if (!found) {
        g_pDebugConsole->Printf("could not find device %s\n", name != nullptr ? name : "");
        return nullptr;
    }
    ALCdevice_capture* pDevice = new ALCdevice_capture(name);
    pDevice->CaptureOpen(AL_CAPTURE_RATE, 32000);
    // CaptureOpen returns nothing, so the stream tells whether it worked. The delete runs
    // CaptureClose, which undoes a partial open.
    if (pDevice->stream == 0) {
        delete pDevice;
        return nullptr;
    }
    return pDevice;
}

} // namespace ZqOpenAL
