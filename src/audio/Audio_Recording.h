#pragma once
// Recording from capture devices: the device list, one record per running recording, and the
// audio tick's delivery of the gathered samples to the game as asynchronous events.
#include <cstdint>

// The asynchronous event subtype that carries recorded samples.
constexpr int32_t kAudioRecordingEvent = 73;

// Rebuilds the device list from the devices present now; answers its length.
int32_t Audio_EnumerateRecorders();
// A new ds map describing the listed device, or -1 (with a line on the diagnostics console).
int32_t Audio_GetRecorderInfo(int32_t index);
// Opens and starts the listed device; the recording id, or -1.
int32_t Audio_StartRecording(int32_t deviceIndex);
// Stops and closes the recording: 0, or -1 when it is not recording.
int32_t Audio_StopRecording(int32_t recordingId);
// Once per audio tick: every recording that has gathered more than a tenth of a second hands its
// samples to the game in a new buffer.
void Audio_DeliverRecordings();
// At game end: every recording is stopped and the device list emptied.
void Audio_FreeRecordings();
