#pragma once
// The mixer's state: its one context with the listener, the sources and the buffers. Every
// operation on them holds the context's re-entrant lock "ALC"; the output thread holds it for each
// period's mix and again for its advance, so no operation sees a half-mixed source.
#include <atomic>
#include <cstdint>

#include "audio/AL_Constants.h"
#include "core/Mutex.h"

namespace ZqOpenAL {

struct ALCdevice_struct;
struct ALsource;

// The buffer owns its sample bytes and frees them with itself.
constexpr uint8_t AL_BUFFER_OWNS_DATA = 0x01;

struct ALbuffer
{
    ALbuffer* pNext;                // the context's buffer list
    ALbuffer* pPrev;
    ALbuffer* pQueueNext;           // the queue of the one source that holds it
    ALbuffer* pQueuePrev;
    const uint8_t* pData;           // referenced, not copied
    int32_t size;                   // bytes
    int32_t format;
    int32_t frequency;              // Hz
    int32_t frameSize;              // bytes per sample times channels
    int32_t loopStart;              // frames
    int32_t frameCount;
    uint8_t flags;
    int32_t id;
    char* pName;                    // a label for the debug overlay, owned
    ALsource* pQueueSource;         // the source whose queue holds it, so it joins at most one
};

struct ALsource
{
    ALsource* pNext;                // the context's source list, or the free list
    ALsource* pPrev;
    ALbuffer* pQueueHead;
    ALbuffer* pQueueTail;
    int32_t buffersQueued;
    int32_t buffersProcessed;
    uint32_t mask;                  // mixed only when it shares a bit with the device's mask
    int32_t id;
    int32_t state;
    uint8_t fresh;                  // the next mix starts at the current gains, without a ramp
    uint8_t direct;                 // AL_SOURCE_DIRECT
    float previousGains[9];         // what the last period used, one per output slot
    float previousPitchFactor;
    int64_t playStamp;              // the audio tick's time (us) when it was last played
    int32_t framesMixed;            // frames the last period rendered after a start delay; 0 for all
    float pitch;
    float mixedGain;                // the gain of the last period; AL_GAIN reads this one
    float gain;                     // the gain AL_GAIN sets
    float coneOuterGain;
    float minGain;
    float maxGain;
    float coneInnerAngle;           // degrees
    float coneOuterAngle;
    float referenceDistance;
    float maxDistance;
    float rolloffFactor;
    float position[3];
    float velocity[3];
    float direction[3];
    uint8_t relative;
    uint8_t looping;
    int32_t distanceModel;
    uint32_t offset;                // frames into the current buffer
    uint32_t offsetFraction;        // 14-bit fixed point
    float dopplerFactor;
    ALbuffer* pBuffer;              // the current buffer
    int32_t sourceType;
    float pitchFactor;              // the doppler pitch factor of the current period
};

struct ALCcontext_struct
{
    ALCcontext_struct();
    ~ALCcontext_struct();
    ALCcontext_struct(const ALCcontext_struct&) = delete;
    ALCcontext_struct& operator=(const ALCcontext_struct&) = delete;

    int32_t lastError;
    int32_t distanceModel;          // stored only: each source carries the model the mix uses
    float listenerPosition[3];
    float listenerVelocity[3];
    float listenerUp[3];
    float listenerAt[3];
    float listenerGain;
    float dopplerFactor;
    float dopplerVelocity;
    float speedOfSound;
    std::atomic<uint32_t> playMask; // set without the lock; copied by alSourcePlay
    Mutex lock;
    ALsource* pSourceHead;
    ALsource* pSourceTail;
    int32_t nextSourceId;
    ALsource* pFreeSources;         // singly linked through pNext
    ALbuffer* pBufferHead;
    ALbuffer* pBufferTail;
    int32_t nextBufferId;
    ALCdevice_struct* pDevice;
};

// The context the al* operations work on; null before start-up.
ALCcontext_struct* AL_CurrentContext();

// Records an error in the process-wide latch and in the context's last-error field.
void AL_SetError(ALCcontext_struct* pContext, int32_t error);

// Holds the current context's lock for a scope; Context() is null when there is none, and then
// nothing is held.
class ContextLock
{
public:
    ContextLock();
    ~ContextLock();
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;
    ALCcontext_struct* Context() const { return m_pContext; }

private:
    ALCcontext_struct* m_pContext;
};

// Lookups by id from the head of a list; the first record with the id wins, null for none.
ALsource* AL_FindSource(ALCcontext_struct* pContext, int32_t id);
ALbuffer* AL_FindBuffer(ALCcontext_struct* pContext, int32_t id);

// The context's doubly linked lists of sources and of buffers.
template <typename Record>
void AL_ListAppend(Record*& pHead, Record*& pTail, Record* pRecord)
{
    pRecord->pNext = nullptr;
    pRecord->pPrev = pTail;
    (pTail != nullptr ? pTail->pNext : pHead) = pRecord;
    pTail = pRecord;
}

template <typename Record>
void AL_ListUnlink(Record*& pHead, Record*& pTail, Record* pRecord)
{
    (pRecord->pPrev != nullptr ? pRecord->pPrev->pNext : pHead) = pRecord->pNext;
    (pRecord->pNext != nullptr ? pRecord->pNext->pPrev : pTail) = pRecord->pPrev;
    pRecord->pNext = nullptr;
    pRecord->pPrev = nullptr;
}

// The checks before an operation writes n ids: false (with AL_INVALID_VALUE) when there is
// nowhere to write them.
bool AL_IdsWritable(ALCcontext_struct* pContext, int32_t n, const void* pIds);
// The checks of a query: false, with AL_INVALID_VALUE for no out pointer or AL_INVALID_NAME for
// no record, when there is nothing to answer.
bool AL_QueryAnswerable(ALCcontext_struct* pContext, const void* pOut, const void* pRecord);

// The source named by id in the held context, or null (setters then do nothing).
ALsource* AL_HeldSource(const ContextLock& held, int32_t id);

// Free a whole chain of records linked through pNext (a buffer's owned data and name with it).
void AL_FreeSourceChain(ALsource* pHead);
void AL_FreeBufferChain(ALbuffer* pHead);

} // namespace ZqOpenAL
