// Buffers: sample data the sources play. The bytes are referenced, not copied; the caller keeps
// them alive until the buffer is deleted, or hands them over with alBufferSetOwned.
#include <cstring>

#include "audio/AL_Api.h"
#include "audio/AL_Context.h"
#include "core/Memory_Manager.h"

namespace ZqOpenAL {

namespace {

// Keeps the current context's list of buffers, from making an id to freeing what stands behind it.
// The al calls hold a ContextLock while they touch the list, look the buffer up by id and do
// nothing when there is no context. A buffer starts without data, gets it from alBufferData, and
// may then be given ownership of it. Deleting unlinks it first and ends in FreeBuffer, which
// releases the name and, only if owned, the data.
void FreeBuffer(ALbuffer* pBuffer)
{
    if ((pBuffer->flags & AL_BUFFER_OWNS_DATA) != 0)
        MM_FREE(const_cast<uint8_t*>(pBuffer->pData));
    MM_FREE(pBuffer->pName);
    delete pBuffer;
}

// Looks only at the buffer each source has attached, not at the rest of its queue; BufferInUse
// covers queued buffers through pQueueSource.
bool SourceChainHolds(const ALsource* pSource, const ALbuffer* pBuffer)
{
    for (; pSource != nullptr; pSource = pSource->pNext)
        if (pSource->pBuffer == pBuffer)
            return true;
    return false;
}

// A buffer that a source plays or queues (recycled sources included, as they come back with
// their buffer) cannot go: the mixer would read freed memory.
bool BufferInUse(const ALCcontext_struct* pContext, const ALbuffer* pBuffer)
{
    return pBuffer->pQueueSource != nullptr || SourceChainHolds(pContext->pSourceHead, pBuffer) ||
           SourceChainHolds(pContext->pFreeSources, pBuffer);
}

bool IsPlayableFormat(int32_t format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return true;
    default: return false;
    }
}

} // namespace

// Takes no lock and does not ask whether a source still uses a buffer, so the caller must have
// settled both. The caller's own head pointer is left as it was and must not be followed
// afterwards.
void AL_FreeBufferChain(ALbuffer* pHead)
{
    while (pHead != nullptr) {
        // Read before the free, since pHead is gone after it.
        ALbuffer* pNext = pHead->pNext;
        FreeBuffer(pHead);
        pHead = pNext;
    }
}

void alGenBuffers(int32_t n, int32_t* pIds)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr || !AL_IdsWritable(pContext, n, pIds))
        return;
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* pBuffer = new ALbuffer{};
        // Ids only count up and deleting gives none back, so an old id does not come to name a
        // newer buffer.
        pBuffer->id = pContext->nextBufferId++;
        AL_ListAppend(pContext->pBufferHead, pContext->pBufferTail, pBuffer);
        pIds[i] = pBuffer->id;
    }
}

// Each id is judged on its own. With ids 3, 4 and 5 where 4 is playing, 3 and 5 are deleted, 4
// stays and AL_INVALID_VALUE is latched. An id given twice is not found the second time and is
// skipped.
void alDeleteBuffers(int32_t n, const int32_t* pIds)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr || pIds == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* pBuffer = AL_FindBuffer(pContext, pIds[i]);
        if (pBuffer == nullptr)
            continue;
        if (BufferInUse(pContext, pBuffer)) {
            AL_SetError(pContext, AL_INVALID_VALUE);
            continue;
        }
        AL_ListUnlink(pContext->pBufferHead, pContext->pBufferTail, pBuffer);
        FreeBuffer(pBuffer);
    }
}

bool alIsBuffer(int32_t id)
{
    if (id == 0)
        return false;
    ContextLock held;
    return held.Context() != nullptr && AL_FindBuffer(held.Context(), id) != nullptr;
}

// Every check comes before the first change, so a refused call leaves the buffer with its earlier
// data. The format is checked first because the frame size, and the remainder taken with it,
// depend on it.
void alBufferData(int32_t id, int32_t format, const void* pData, int32_t size, int32_t frequency)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    if (!IsPlayableFormat(format)) {
        AL_SetError(pContext, AL_INVALID_ENUM);
        return;
    }
    // One frame holds a sample for every channel: 16-bit stereo gives 2 * 2 = 4 bytes, so a size
    // of 10 is refused for its remainder of 2.
    const int32_t frameSize = AL_FormatBytes(format) * AL_FormatChannels(format);
    // No data and no rate are refused as well: the mixer would read nothing or step by nothing.
    if (size < 1 || size % frameSize != 0 || pData == nullptr || frequency < 1) {
        AL_SetError(pContext, AL_INVALID_VALUE);
        return;
    }
    ALbuffer* pBuffer = AL_FindBuffer(pContext, id);
    if (pBuffer == nullptr) {
        AL_SetError(pContext, AL_INVALID_NAME);
        return;
    }
    // Data the buffer owned goes when other data replaces it; the new data is the caller's again.
    if ((pBuffer->flags & AL_BUFFER_OWNS_DATA) != 0 && pBuffer->pData != pData) {
        // Owned data passed in again does not come here: freeing it would leave the buffer
        // pointing at freed memory. It stays owned.
        MM_FREE(const_cast<uint8_t*>(pBuffer->pData));
        pBuffer->flags = static_cast<uint8_t>(pBuffer->flags & ~AL_BUFFER_OWNS_DATA);
    }
    pBuffer->pData = static_cast<const uint8_t*>(pData);
    pBuffer->size = size;
    pBuffer->format = format;
    pBuffer->frequency = frequency;
    pBuffer->frameSize = frameSize;
    // Exact, as the remainder was checked above: 9600 bytes of 16-bit mono make 4800 frames.
    pBuffer->frameCount = size / frameSize;
    // A loop start kept from earlier data could lie past the end of shorter data.
    pBuffer->loopStart = 0;
}

// Call this after alBufferData, with data that came from the memory manager, as MM_FREE will
// release it. Replacing the data later ends the ownership, so it has to be given again for the new
// data.
void alBufferSetOwned(int32_t id)
{
    ContextLock held;
    if (held.Context() == nullptr)
        return;
    ALbuffer* pBuffer = AL_FindBuffer(held.Context(), id);
    if (pBuffer != nullptr)
        pBuffer->flags |= AL_BUFFER_OWNS_DATA;
}

void alBufferSetName(int32_t id, const char* pName)
{
    ContextLock held;
    if (held.Context() == nullptr)
        return;
    ALbuffer* pBuffer = AL_FindBuffer(held.Context(), id);
    if (pBuffer == nullptr)
        return;
    MM_FREE(pBuffer->pName);
    // With a null pName the name ends here; a stale pointer would be freed again by FreeBuffer.
    pBuffer->pName = nullptr;
    if (pName != nullptr) {
        const size_t length = std::strlen(pName);
        pBuffer->pName = static_cast<char*>(MM_ALLOC(length + 1, false));
        std::memcpy(pBuffer->pName, pName, length + 1);
    }
}

void alGetBufferi(int32_t id, int32_t parameter, int32_t* pOut)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    const ALbuffer* pBuffer = AL_FindBuffer(pContext, id);
    // Must pass before the switch, which uses both pBuffer and pOut unchecked.
    if (!AL_QueryAnswerable(pContext, pOut, pBuffer))
        return;
    switch (parameter) {
    case AL_FREQUENCY: *pOut = pBuffer->frequency; break;
    // Bits of one channel's sample, not of a frame: 16-bit stereo answers 16.
    case AL_BITS: *pOut = AL_FormatBytes(pBuffer->format) * 8; break;
    case AL_CHANNELS: *pOut = AL_FormatChannels(pBuffer->format); break;
    case AL_SIZE: *pOut = pBuffer->size; break;
    default: AL_SetError(pContext, AL_INVALID_ENUM); break;
    }
}

} // namespace ZqOpenAL
