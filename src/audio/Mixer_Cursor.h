#pragma once
// Where a source reads: its current buffer and a frame offset that may have run past the buffer's
// end. The mixing functions walk a copy of it; the advance walks the source's own.
#include <cstdint>

#include "audio/AL_Context.h"

namespace ZqOpenAL {

struct PlayCursor
{
    const ALbuffer* pBuffer;
    uint64_t offset;
    int32_t buffersPassed;
};

// The buffer that follows in the source's own queue; one set with AL_BUFFER outside the queue
// has none.
inline const ALbuffer* NextQueued(const ALsource* pSource, const ALbuffer* pBuffer)
{
    return pBuffer->pQueueSource == pSource ? pBuffer->pQueueNext : nullptr;
}

// Brings an offset that has run past its buffer back inside the data: a looping source wraps to
// its buffer's loop start plus the overshoot, any other goes on in the next buffer of its queue
// at that buffer's loop start plus the overshoot. False when the data has ended. A next buffer
// in another format than requiredFormat (0: any) also ends it, as it cannot be read alike.
inline bool Cursor_Settle(PlayCursor* pCursor, const ALsource* pSource, int32_t requiredFormat)
{
    while (pCursor->offset >= static_cast<uint64_t>(pCursor->pBuffer->frameCount)) {
        const ALbuffer* pBuffer = pCursor->pBuffer;
        const uint64_t overshoot = pCursor->offset - static_cast<uint64_t>(pBuffer->frameCount);
        if (pSource->looping != 0) {
            const int64_t span = static_cast<int64_t>(pBuffer->frameCount) - pBuffer->loopStart;
            if (span <= 0 || pBuffer->loopStart < 0)
                return false;
            pCursor->offset = static_cast<uint64_t>(pBuffer->loopStart) + overshoot % static_cast<uint64_t>(span);
            return true;
        }
        const ALbuffer* pNext = NextQueued(pSource, pBuffer);
        if (pNext == nullptr || (requiredFormat != 0 && pNext->format != requiredFormat))
            return false;
        pCursor->pBuffer = pNext;
        ++pCursor->buffersPassed;
        pCursor->offset = static_cast<uint64_t>(pNext->loopStart > 0 ? pNext->loopStart : 0) + overshoot;
    }
    return true;
}

} // namespace ZqOpenAL
