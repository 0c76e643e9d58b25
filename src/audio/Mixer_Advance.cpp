// The advance after each mix: every playing source moves on by the frames it played, through
// its queue, wrapping when it loops, and stops when its data has run out.
#include "audio/AL_Context.h"
#include "audio/AL_Device.h"
#include "audio/Mixer.h"
#include "audio/Mixer_Cursor.h"

namespace ZqOpenAL {

namespace {

void StopAtEnd(ALsource* pSource)
{
    pSource->state = AL_STOPPED;
    pSource->offset = 0;
    // A queue that has run out leaves its source without a current buffer; a single buffer stays.
    if (pSource->pQueueHead != nullptr)
        pSource->pBuffer = nullptr;
}

void AdvanceSource(ALsource* pSource, const ALCdevice_struct* pDevice, int32_t frames)
{
    const int64_t n = pSource->framesMixed > 0 ? pSource->framesMixed : frames;
    const uint64_t total = (pSource->offsetFraction & 0x3FFFu) +
                           static_cast<uint64_t>(n) * static_cast<uint64_t>(AL_SourceStep(pSource, pSource->pBuffer, pDevice));
    PlayCursor cursor{pSource->pBuffer, pSource->offset + (total >> 14), 0};
    pSource->offsetFraction = static_cast<uint32_t>(total & 0x3FFFu);
    const bool going = Cursor_Settle(&cursor, pSource, 0);
    pSource->buffersProcessed += cursor.buffersPassed;
    pSource->pBuffer = const_cast<ALbuffer*>(cursor.pBuffer);
    if (!going) {
        // The last buffer of a queue has been played through as well.
        if (NextQueued(pSource, cursor.pBuffer) == nullptr && cursor.pBuffer->pQueueSource == pSource)
            ++pSource->buffersProcessed;
        StopAtEnd(pSource);
        return;
    }
    pSource->offset = static_cast<uint32_t>(cursor.offset);
}

} // namespace

void AudioAdvanceSources(ALCdevice_struct* pDevice, int32_t frames)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr || pDevice == nullptr)
        return;
    for (ALsource* pSource = pContext->pSourceHead; pSource != nullptr; pSource = pSource->pNext)
        if (pSource->state == AL_PLAYING && pSource->pBuffer != nullptr)
            AdvanceSource(pSource, pDevice, frames);
}

} // namespace ZqOpenAL
