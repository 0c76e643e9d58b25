#pragma once
// Play queues (ids from 200000): one voice to which buffer sounds are fed one after another. Each
// buffer the voice has finished is reported to the game (Other event 74) and its buffer sound
// freed.
#include <cstdint>

struct CNoise;

// A queue for bytes of that format (1 u8, 4 s16) and channel mode (0 mono, 1 stereo, 2 3D), at
// the rate brought into 1000..48000; the queue id. A bad format or channel mode raises a runtime
// error.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channelMode);
// Queues a buffer sound over the buffer's bytes (as Audio_CreateBufferSound) on the queue's
// voice, which the first call makes; the voice's handle, or -1.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
// Reports every buffer the queue has left queued as finished, stops its voice and empties the
// slot; 0 when the id names no queue, else 1.
int32_t Audio_FreePlayQueue(int32_t queue);
// Reports each buffer the voice's source has finished (Other event 74 for a queue's voice) and
// frees the buffer sound that played it. shutdown: the voice is ending for good.
void Audio_PostQueueEvents(CNoise* pVoice, int32_t queueId, bool shutdown);
