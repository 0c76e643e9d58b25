// The device operations: opening output with its fallback to the null device, closing it, the
// capture operations and the device queries.
#include "audio/AL_Api.h"
#include "audio/AL_Device.h"
#include "audio/AL_Device_Capture.h"
#include "audio/AL_Device_Null.h"
#include "audio/AL_Device_Output.h"
#include "core/Console.h"

namespace ZqOpenAL {

namespace {

// Open, panning, start and thread, reading the latch after each; false at the first that left
// an error.
bool BringUp(ALCdevice_struct* pDevice, bool checked)
{
    // Open comes first because the panning is built for the device's format. Each alGetError also
    // clears the latch, so a check sees only what was recorded since the one before.
    pDevice->Open("null");
    if (checked && alGetError() != AL_NO_ERROR)
        return false;
    InitSpeakerPanning(pDevice);
    if (checked && alGetError() != AL_NO_ERROR)
        return false;
    pDevice->Start();
    if (checked && alGetError() != AL_NO_ERROR)
        return false;
    pDevice->StartThread();
    // An unchecked run succeeds whatever the latch holds and leaves its errors there.
    return !checked || alGetError() == AL_NO_ERROR;
}

} // namespace

ALCdevice_struct* alcOpenDevice(const char*)
{
    // BringUp is skipped here, so the panning it would have filled is set up directly.
    if (g_AudioMixerDrivenByHand) {
        ALCdevice_struct* pDevice = new ALCdevice_null();
        InitSpeakerPanning(pDevice);
        return pDevice;
    }
    // An error left from before is not the device's.
    alGetError();
    ALCdevice_struct* pDevice = new ALCdevice_output();
    if (BringUp(pDevice, true))
        return pDevice;
    // The destructor expects StopThread to have been called, even when bringing up failed before
    // the thread was started.
    pDevice->StopThread();
    delete pDevice;
    g_pErrorConsole->Printf("Could not initialize audio output device.  Falling back to use dummy output.\n");
    pDevice = new ALCdevice_null();
    // The result is ignored: the null device is the last resort, so the caller gets a device
    // either way.
    BringUp(pDevice, false);
    return pDevice;
}

bool alcCloseDevice(ALCdevice_struct* pDevice)
{
    if (pDevice == nullptr)
        return false;
    // The thread is stopped first so that it does not go on rendering to a stopped output. Both
    // calls belong before the delete, because virtual calls made from the base destructor would
    // reach only the empty base bodies.
    pDevice->StopThread();
    pDevice->Stop();
    delete pDevice;
    return true;
}

int32_t alcGetError(ALCdevice_struct* pDevice) { return pDevice != nullptr ? pDevice->error : AL_NO_ERROR; }

const char* alcGetString(ALCdevice_struct* pDevice, int32_t parameter)
{
    // Without a device the answer is the list of capture names. This call also fills the list that
    // alcCaptureOpenDevice searches, so it has to come first.
    if (parameter == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (pDevice == nullptr)
            return EnumerateCaptureDevices();
        g_pDebugConsole->Printf("ZqOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    if (parameter == ALC_DEVICE_SPECIFIER)
        return pDevice != nullptr ? "ZqOpenAL Device" : nullptr;
    g_pDebugConsole->Printf("ZqOpenAl alcGetIntegerv currently does not support parameter %d\n", parameter);
    return nullptr;
}

void alcGetIntegerv(ALCdevice_struct* pDevice, int32_t parameter, int32_t size, int32_t* pOut)
{
    // For an unsupported parameter the caller's value stays untouched.
    if (parameter != ALC_CAPTURE_SAMPLES) {
        g_pDebugConsole->Printf("ZqOpenAl alcGetIntegerv currently does not support parameter %d\n", parameter);
        return;
    }
    if (pDevice != nullptr && pOut != nullptr && size > 0)
        *pOut = pDevice->CaptureAvailable();
}

// Only the name counts; the requested rate, format and size are ignored. The result is null when
// the name is not listed or the device cannot open.
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t, int32_t, int32_t) { return OpenCaptureDevice(name); }

void alcCaptureStart(ALCdevice_struct* pDevice)
{
    if (pDevice != nullptr)
        pDevice->CaptureStart();
}

void alcCaptureStop(ALCdevice_struct* pDevice)
{
    if (pDevice != nullptr)
        pDevice->CaptureStop();
}

void alcCaptureSamples(ALCdevice_struct* pDevice, void* pBuffer, int32_t samples)
{
    // The count is in 16-bit samples, so pBuffer needs room for twice as many bytes.
    if (pDevice != nullptr)
        pDevice->CaptureRead(pBuffer, samples);
}

bool alcCaptureCloseDevice(ALCdevice_struct* pDevice)
{
    if (pDevice == nullptr)
        return false;
    // CaptureStop only switches the recording to silence; CaptureClose ends the thread and closes
    // the stream.
    pDevice->CaptureStop();
    pDevice->CaptureClose();
    delete pDevice;
    return true;
}

} // namespace ZqOpenAL
