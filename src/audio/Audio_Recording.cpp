// Recording. The capture devices' threads fill their rings; the main thread only lists devices,
// starts and stops them and, once per audio tick, moves what a device gathered into a buffer that
// the game receives with the event.
#include "audio/Audio_Recording.h"

#include "audio/AL_Api.h"
#include "audio/AL_Constants.h"
#include "audio/Audio_Voices.h"
#include "core/Console.h"
#include "core/Pointer_Array.h"
#include "data/Buffer_Table.h"
#include "data/DS_Native.h"
#include "game/Run_Loop.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace ZqOpenAL;

namespace {

// Lists the capture devices, opens one for each recording and hands its samples to the game in
// buffers. Audio_EnumerateRecorders has to run first, since the info and start calls take indexes
// into the list it fills. Audio_StartRecording answers a different number, the slot in
// s_recordings, which Audio_StopRecording takes and the event carries as channel_index. Between
// start and stop, Audio_DeliverRecordings lets Deliver empty each device's ring into a new buffer.
// Samples are 16-bit mono throughout.
constexpr int32_t kRecordingRate = 16000;
// Two seconds at 16000 samples per second, which is as long as deliveries can pause before the
// ring is full.
constexpr int32_t kCaptureRingSamples = 32000;
constexpr int32_t kBufferFast = 3;
// buffer_s16, as the mono channel mode of buffer sounds reads it.
constexpr int32_t kRecorderDataFormat = 4;

struct SRecordingDevice
{
    std::string name;
};

// One opened device. It is known by name and not by index, because a new enumeration may renumber
// s_devices while recordings go on.
struct SRecordingInfo
{
    int32_t sampleRate = 0;
    int32_t format = 0;
    std::string deviceName;
    bool recording = false;
    ALCdevice_struct* pDevice = nullptr;
};

cOwningArrayDelete<SRecordingDevice*> s_devices;
cOwningArrayDelete<SRecordingInfo*> s_recordings;

SRecordingDevice* DeviceAt(int32_t index)
{
    return index >= 0 && index < s_devices.Length() ? s_devices[index] : nullptr;
}

// Reuses an emptied slot before growing the array, and never moves an entry, because slot numbers
// are the recording ids the game holds.
int32_t FirstEmptySlot()
{
    for (int32_t i = 0; i < s_recordings.Length(); ++i)
        if (s_recordings[i] == nullptr)
            return i;
    s_recordings.SetLength(s_recordings.Length() + 1);
    return s_recordings.Length() - 1;
}

// Frees only the record. An open device must be closed before this, as the pointer to it is lost
// here.
void ClearSlot(int32_t slot)
{
    delete s_recordings[slot];
    s_recordings[slot] = nullptr;
}

void Deliver(int32_t id, SRecordingInfo& info)
{
    // Starting at -1 means that a query which writes nothing counts as no samples and ends the
    // function below.
    int32_t available = -1;
    alcGetIntegerv(info.pDevice, ALC_CAPTURE_SAMPLES, 1, &available);
    // Waits for more than a tenth of a second so that the game does not get a tiny buffer each
    // tick. At 16000 per second, 1600 samples still wait and 1601 are delivered; those left stay
    // in the ring.
    if (double(available) / double(info.sampleRate) <= 0.1)
        return;
    // Two bytes for each 16-bit mono sample, so 1601 samples need 3202 bytes.
    const int32_t bytes = 2 * available;
    const int32_t handle = Buffer_Create(bytes, kBufferFast, 0);
    IBuffer* pBuffer = Buffer_Get(handle);
    // Nothing has been read from the device yet, so the samples remain for a later tick.
    if (pBuffer == nullptr)
        return;
    alcCaptureSamples(info.pDevice, pBuffer->m_pData, available);
    pBuffer->m_UsedSize = std::min(bytes, pBuffer->m_Size);
    // With no receiver the new buffer would have no owner, so it is deleted. The samples already
    // read are dropped, which keeps the ring from filling up.
    if (g_pPostAsyncEventWithBuffer == nullptr)
    {
        Buffer_Delete(handle);
        return;
    }
    const int32_t map = DsMap_CreateFromPairs(3, "buffer_id", double(handle), nullptr, "channel_index",
                                              double(id), nullptr, "data_len", double(bytes), nullptr);
    // The event carries the buffer handle twice, in the map and as an argument; data_len counts
    // bytes, not samples.
    g_pPostAsyncEventWithBuffer(map, handle, kAudioRecordingEvent);
}

} // namespace

int32_t Audio_EnumerateRecorders()
{
    // The old list goes first, so indexes from an earlier enumeration may now name other devices.
    s_devices.SetLength(0);
    const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // OpenAL returns the names back to back, each closed by a zero byte, with an empty name as the
    // end. After "Mic" the pointer moves 4 bytes, past the name and its zero. A null list gives no
    // devices.
    for (const char* name = names; name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
    {
        s_devices.SetLength(s_devices.Length() + 1);
        s_devices[s_devices.Length() - 1] = new SRecordingDevice{name};
    }
    return s_devices.Length();
}

int32_t Audio_GetRecorderInfo(int32_t index)
{
    if (index < 0 || index > s_devices.Length())
    {
        g_pDebugConsole->Printf("audio_get_recorder_info: device %d not available\n", index);
        return -1;
    }
    const SRecordingDevice* pDevice = DeviceAt(index);
    if (pDevice == nullptr)
    {
        g_pDebugConsole->Printf("audio_get_recorder_info: device %d no longer attached\n", index);
        return -1;
    }
    // The value under "channels" is the channel mode used by buffer sounds, where 0 is mono, and
    // not a number of channels.
    return DsMap_CreateFromPairs(5, "name", 0.0, pDevice->name.c_str(), "index", double(index), nullptr,
                                 "data_format", double(kRecorderDataFormat), nullptr, "sample_rate",
                                 double(kRecordingRate), nullptr, "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex > s_devices.Length())
    {
        g_pDebugConsole->Printf("audio_start_recording: device %d out of range\n", deviceIndex);
        return -1;
    }
    const SRecordingDevice* pDevice = DeviceAt(deviceIndex);
    if (pDevice == nullptr)
    {
        g_pDebugConsole->Printf("audio_start_recording: device %d not available\n", deviceIndex);
        return -1;
    }
    // Looks for the device by name among the open recordings, so that the same one is not opened
    // twice.
    SRecordingInfo* pInfo = nullptr;
    for (int32_t i = 0; i < s_recordings.Length() && pInfo == nullptr; ++i)
        if (s_recordings[i] != nullptr && s_recordings[i]->deviceName == pDevice->name)
            pInfo = s_recordings[i];
    if (pInfo == nullptr)
    {
        const int32_t slot = FirstEmptySlot();
        // The record takes its slot before the device is opened, so a failed open has to give the
        // slot back through ClearSlot.
        pInfo = s_recordings[slot] = new SRecordingInfo;
        pInfo->pDevice = alcCaptureOpenDevice(pDevice->name.c_str(), kRecordingRate, AL_FORMAT_MONO16,
                                              kCaptureRingSamples);
        Audio_CheckError("alcCaptureOpenDevice");
        if (pInfo->pDevice == nullptr)
        {
            ClearSlot(slot);
            g_pDebugConsole->Printf("audio_start_recording : Unable to open recording device '%s'\n",
                                    pDevice->name.c_str());
            return -1;
        }
        pInfo->sampleRate = kRecordingRate;
        pInfo->format = AL_FORMAT_MONO16;
        pInfo->deviceName = pDevice->name;
    }
    else if (pInfo->recording)
    {
        g_pDebugConsole->Printf("audio_start_recording: device %d already recording\n", deviceIndex);
        return -1;
    }
    alcCaptureStart(pInfo->pDevice);
    Audio_CheckError("alcCaptureStart");
    pInfo->recording = true;
    // The id is the record's slot, searched for here because the new and the already known record
    // meet at this point.
    for (int32_t i = 0; i < s_recordings.Length(); ++i)
        if (s_recordings[i] == pInfo)
            return i;
    g_pDebugConsole->Printf("audio_start_recording: error finding recording device\n");
    return -1;
}

int32_t Audio_StopRecording(int32_t recordingId)
{
    SRecordingInfo* pInfo =
        recordingId >= 0 && recordingId < s_recordings.Length() ? s_recordings[recordingId] : nullptr;
    if (pInfo == nullptr || !pInfo->recording)
    {
        g_pDebugConsole->Printf("audio_stop_recording : recorder %d is not currently recording\n", recordingId);
        return -1;
    }
    // Stop and close come first, because ClearSlot deletes the record that holds the device
    // pointer.
    alcCaptureStop(pInfo->pDevice);
    alcCaptureCloseDevice(pInfo->pDevice);
    ClearSlot(recordingId);
    return 0;
}

void Audio_DeliverRecordings()
{
    for (int32_t i = 0; i < s_recordings.Length(); ++i)
        if (s_recordings[i] != nullptr && s_recordings[i]->recording)
            Deliver(i, *s_recordings[i]);
}

void Audio_FreeRecordings()
{
    // Each running recording goes through Audio_StopRecording so that its device is closed;
    // emptying the array would only drop the records.
    for (int32_t i = 0; i < s_recordings.Length(); ++i)
        if (s_recordings[i] != nullptr && s_recordings[i]->recording)
            Audio_StopRecording(i);
    s_recordings.SetLength(0);
    s_devices.SetLength(0);
}
