#pragma once
// One "OggThread": the streaming channels of every fourth mixer source, polled about every 16 ms.
// The main thread writes requests under the thread's "OggMutex"; the poll copies them and does the
// decoding and the mixer traffic.
#include <cstdint>

#include "audio/Ogg_Decoder.h"

struct SOggChannel;
struct Thread;

struct SOggThread
{
    int64_t lastPollTime;               // main-thread polling only (us)
    SOggErrorText errors;
    uint8_t quit;
    uint8_t created;
    SOggChannel* pChannels;             // sources first, first + 4, first + 8, ...
    int32_t channelCount;
    int32_t firstSource;
    uint64_t* pSnapshot;                // the low byte of each holds its channel's last request
    uint8_t* pSpareBlock;               // two halves a seek decodes into while the old ones play
    Mutex* pLock;
    Thread* pThread;
};

// Set when an "OggThread" cannot start (and by tests): the main thread then polls the channels
// from COggAudio::Tick.
extern uint8_t g_OggMainThreadPolling;

// Makes the thread's channels on sources index, index + 4, ... of the pool and starts its thread;
// false when the pool is too small for them. The record counts as made even when no thread
// starts (polling then moves to the main thread).
bool OggThread_Create(SOggThread* pThread, int32_t index, int32_t channelsPerThread, const int32_t* pSourceIds, int32_t sourceCount);
// Asks the thread to quit, waits for it, and frees its channels.
void OggThread_Destroy(SOggThread* pThread);
// One poll: takes the requests and serves every channel.
void OggThread_Poll(SOggThread* pThread);
// Whether the main thread polls this record: it is made and no thread of its own runs it.
bool OggThread_IsPolledByMain(const SOggThread* pThread);
