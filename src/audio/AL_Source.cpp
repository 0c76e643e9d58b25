// Sources: made, recycled with their old state, played, paused, stopped, and fed buffer queues.
#include <cfloat>

#include "audio/AL_Api.h"
#include "audio/AL_Context.h"
#include "audio/Audio_Voices.h"

namespace ZqOpenAL {

namespace {

// Keeps each source on one of two lists of the context: the active list, or a free list from which
// alGenSources takes before it makes a new one. Calls look a source up by id under the context
// lock and change its state, mask or queue. Queued buffers are linked through their own fields,
// and the source counts how many are queued and how many are processed. Only processed buffers can
// be taken back.
ALsource* NewSource(int32_t id)
{
    ALsource* pSource = new ALsource{};
    pSource->mask = 1;
    pSource->id = id;
    pSource->state = AL_INITIAL;
    pSource->pitch = 1.0f;
    pSource->mixedGain = 1.0f;
    pSource->gain = 1.0f;
    pSource->maxGain = 1.0f;
    pSource->coneInnerAngle = 360.0f;
    pSource->coneOuterAngle = 360.0f;
    pSource->referenceDistance = 1.0f;
    pSource->maxDistance = FLT_MAX;
    pSource->rolloffFactor = 1.0f;
    pSource->distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    pSource->dopplerFactor = 1.0f;
    pSource->sourceType = AL_STATIC;
    pSource->pitchFactor = 1.0f;
    pSource->previousPitchFactor = 1.0f;
    return pSource;
}

} // namespace

// The buffers outlive the sources. Clearing pQueueSource keeps them from pointing at a deleted
// source and lets them be queued again.
void AL_FreeSourceChain(ALsource* pHead)
{
    while (pHead != nullptr) {
        ALsource* pNext = pHead->pNext;
        for (ALbuffer* pQueued = pHead->pQueueHead; pQueued != nullptr; pQueued = pQueued->pQueueNext)
            pQueued->pQueueSource = nullptr;
        delete pHead;
        pHead = pNext;
    }
}

void alGenSources(int32_t n, int32_t* pIds)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr || !AL_IdsWritable(pContext, n, pIds))
        return;
    for (int32_t i = 0; i < n; ++i) {
        // The free list is last in, first out: after deleting 3 and then 4, the next two sources
        // made are 4 and 3. A new id is used up only when the list is empty.
        ALsource* pSource = pContext->pFreeSources;
        if (pSource != nullptr)
            pContext->pFreeSources = pSource->pNext;
        else
            pSource = NewSource(pContext->nextSourceId++);
        AL_ListAppend(pContext->pSourceHead, pContext->pSourceTail, pSource);
        pIds[i] = pSource->id;
    }
}

void alDeleteSources(int32_t n, const int32_t* pIds)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr || pIds == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i) {
        ALsource* pSource = AL_FindSource(pContext, pIds[i]);
        if (pSource == nullptr)
            continue;
        // The unlink must come first, because pNext serves both lists and the next line overwrites
        // it.
        AL_ListUnlink(pContext->pSourceHead, pContext->pSourceTail, pSource);
        pSource->pNext = pContext->pFreeSources;
        pContext->pFreeSources = pSource;
    }
}

void alSourcePlay(int32_t id)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource == nullptr)
        return;
    pSource->state = AL_PLAYING;
    // The mask is copied at the moment of play, so an earlier alSourceSetMask is lost and a later
    // one holds until the next play.
    pSource->mask = held.Context()->playMask.load(std::memory_order_relaxed);
    pSource->playStamp = Audio_GetTickTime();
    pSource->fresh = 1;
    pSource->framesMixed = 0;
}

// Unlike a play, this keeps the play stamp, mask and ramped gains: the mixer treats the source as
// the sound it was, not as one just started that a start delay would hold back.
void alSourceContinue(int32_t id)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource != nullptr)
        pSource->state = AL_PLAYING;
}

void alSourcePause(int32_t id)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource != nullptr)
        pSource->state = AL_PAUSED;
}

void alSourceStop(int32_t id)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource == nullptr)
        return;
    pSource->state = AL_STOPPED;
    // Counting the whole queue as processed lets alSourceUnqueueBuffers take all of it back: with
    // 3 queued and 1 processed, a stop makes it 3 and 3.
    pSource->buffersProcessed = pSource->buffersQueued;
}

void alSourceQueueBuffers(int32_t id, int32_t n, const int32_t* pIds)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource == nullptr || pIds == nullptr)
        return;
    // Ids that are 0, unknown or already queued are skipped without an error, so fewer than n
    // buffers may join.
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* pBuffer = pIds[i] != 0 ? AL_FindBuffer(held.Context(), pIds[i]) : nullptr;
        // A buffer joins at most one queue: its links serve only one.
        if (pBuffer == nullptr || pBuffer->pQueueSource != nullptr)
            continue;
        pBuffer->pQueueSource = pSource;
        pBuffer->pQueueNext = nullptr;
        pBuffer->pQueuePrev = pSource->pQueueTail;
        if (pSource->pQueueTail != nullptr)
            pSource->pQueueTail->pQueueNext = pBuffer;
        else
            pSource->pQueueHead = pBuffer;
        pSource->pQueueTail = pBuffer;
        ++pSource->buffersQueued;
        // The head is chosen, not the buffer just added, because older buffers may still be
        // waiting in the queue.
        if (pSource->pBuffer == nullptr)
            pSource->pBuffer = pSource->pQueueHead;
    }
}

void alSourceUnqueueBuffers(int32_t id, int32_t n, int32_t* pIds)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource == nullptr || n <= 0)
        return;
    // All or nothing: asking for 3 with 2 processed latches the error and leaves the queue and
    // pIds untouched.
    if (pSource->buffersProcessed < n || pIds == nullptr) {
        AL_SetError(held.Context(), AL_INVALID_VALUE);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* pBuffer = pSource->pQueueHead;
        // Buffers leave oldest first, and an id of 0 is written if the queue runs out before n.
        pIds[i] = pBuffer != nullptr ? pBuffer->id : 0;
        if (pBuffer == nullptr)
            continue;
        pSource->pQueueHead = pBuffer->pQueueNext;
        if (pSource->pQueueHead != nullptr)
            pSource->pQueueHead->pQueuePrev = nullptr;
        else
            pSource->pQueueTail = nullptr;
        pBuffer->pQueueNext = nullptr;
        pBuffer->pQueuePrev = nullptr;
        pBuffer->pQueueSource = nullptr;
        // The source must not keep reading a buffer that its caller may now refill or delete. The
        // next queue call makes the head current again.
        if (pSource->pBuffer == pBuffer)
            pSource->pBuffer = nullptr;
    }
    // Both counts fall together, since what leaves was both queued and processed: 3 and 2 become 1
    // and 0 after taking 2.
    pSource->buffersQueued -= n;
    pSource->buffersProcessed -= n;
}

void alSourceSetMask(int32_t id, uint32_t mask)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource != nullptr)
        pSource->mask = mask;
}

} // namespace ZqOpenAL
