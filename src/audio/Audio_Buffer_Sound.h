#pragma once
// Sounds made at run time: buffer sounds over a buffer's bytes, play queues that feed them to one
// voice, and streams played from files.
#include <cstdint>

struct CNoise;

// Reports each buffer the voice's source has finished (Other event 74 for a queue's voice) and
// frees the buffer sound that played it. shutdown: the voice is ending for good.
void Audio_PostQueueEvents(CNoise* pVoice, int32_t queueId, bool shutdown);
