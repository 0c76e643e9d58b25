// The "OggThread" pollers: each serves the streaming channels of every fourth mixer source,
// decoding 16 KB blocks ahead of the mixer into two buffers that take turns on the source.
#include "audio/Ogg_Thread.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/AL_Api.h"
#include "audio/AL_Context.h"
#include "audio/Audio_Voices.h"
#include "audio/Ogg_Channel.h"
#include "core/Console.h"
#include "core/Mutex.h"
#include "core/Thread.h"
#include "core/Timing.h"

using namespace ZqOpenAL;

uint8_t g_OggMainThreadPolling = 0;

namespace {

constexpr int32_t kThreadStride = 4;
constexpr int64_t kPollPeriodMs = 16;

void CloseChannel(SOggChannel* pChannel)
{
    if (pChannel->state == kOggIdle)
        return;
    alSourceStop(pChannel->sourceId);
    OggSource_UnqueueAll(pChannel->sourceId);
    OggChannel_CloseDecoder(pChannel);
    pChannel->state = kOggIdle;
    pChannel->blocksPlayed = 0;
}

// The channel has finished; with its voice when the voice's sound has played to its end.
void MarkFinished(SOggThread* pThread, SOggChannel* pChannel, bool voiceToo)
{
    pThread->pLock->Enter();
    pChannel->active = 0;
    if (voiceToo && pChannel->pVoice != nullptr)
        pChannel->pVoice->m_active = 0;
    pThread->pLock->Leave();
}

// Decodes the channel's next block into pHalf; the bytes decoded.
int32_t DecodeBlock(SOggThread* pThread, SOggChannel* pChannel, uint8_t* pHalf)
{
    const OggRewind rewind = pChannel->state == kOggLooping ? OggRewind::ToStart : OggRewind::None;
    return Ogg_ReadBlock(&pChannel->decoder, pHalf, rewind, 0, &pThread->errors);
}

void GiveBlock(SOggChannel* pChannel, int32_t buffer, const uint8_t* pHalf, int32_t bytes)
{
    alBufferData(buffer, Ogg_MixerFormat(OggChannel_Channels(pChannel)), pHalf, bytes, OggChannel_Rate(pChannel));
}

// Decodes the next block into the next half and gives it to the buffer; the bytes decoded.
int32_t FillBuffer(SOggThread* pThread, SOggChannel* pChannel, int32_t buffer)
{
    uint8_t* pHalf = OggChannel_NextHalf(pChannel);
    const int32_t n = DecodeBlock(pThread, pChannel, pHalf);
    if (n > 0)
        GiveBlock(pChannel, buffer, pHalf, n);
    pChannel->nextHalf ^= 1;
    return n;
}

// Decodes the first one or two blocks from the decoder's position; how many (0 when the stream
// yields nothing: the channel is then closed and finished).
int32_t FillFirstBlocks(SOggThread* pThread, SOggChannel* pChannel)
{
    pChannel->nextHalf = 0;
    if (FillBuffer(pThread, pChannel, pChannel->buffers[0]) == 0) {
        CloseChannel(pChannel);
        MarkFinished(pThread, pChannel, false);
        return 0;
    }
    return FillBuffer(pThread, pChannel, pChannel->buffers[1]) > 0 ? 2 : 1;
}

void PlaySource(const SOggChannel* pChannel)
{
    alcSetPlayMask(pChannel->playMask);
    alSourcePlay(pChannel->sourceId);
}

void PlayFirstBlocks(SOggChannel* pChannel, int32_t blocks)
{
    alSourceQueueBuffers(pChannel->sourceId, blocks, pChannel->buffers);
    PlaySource(pChannel);
}

bool QueueFirstBlocks(SOggThread* pThread, SOggChannel* pChannel)
{
    const int32_t blocks = FillFirstBlocks(pThread, pChannel);
    if (blocks > 0)
        PlayFirstBlocks(pChannel, blocks);
    return blocks > 0;
}

void StartChannel(SOggThread* pThread, SOggChannel* pChannel)
{
    pChannel->state = pChannel->loop != 0 ? kOggLooping : kOggPlaying;
    pChannel->pInfo = ov_info(&pChannel->decoder, -1);
    pChannel->blocksPlayed = 0;
    alSourcei(pChannel->sourceId, AL_BUFFER, 0);
    if (const int32_t error = alGetError(); error != 0)
        pThread->errors.Append("AL Error %x detaching buffer", error);
    alSourcei(pChannel->sourceId, AL_LOOPING, 0);
    if (const int32_t error = alGetError(); error != 0)
        pThread->errors.Append("AL Error %x set looping to false", error);
    if (pChannel->startPosition > 0)
        ov_time_seek(&pChannel->decoder, pChannel->startPosition);
    QueueFirstBlocks(pThread, pChannel);
}

void PlayChannel(SOggThread* pThread, SOggChannel* pChannel, uint8_t request)
{
    pChannel->state = kOggOpening;
    pChannel->loop = (request & kOggRequestLoop) != 0 ? 1 : 0;
    pChannel->startPosition = (request & kOggRequestSeek) != 0 ? pChannel->seekTargetMs : 0;
    if (!OggChannel_Open(pChannel, pChannel->pSound, &pThread->errors)) {
        pChannel->state = kOggIdle;
        MarkFinished(pThread, pChannel, false);
        return;
    }
    pChannel->state = kOggOpened;
    StartChannel(pThread, pChannel);
    // A pause that came with the play request holds the voice from its first block.
    if ((request & kOggRequestPause) != 0 && pChannel->state != kOggIdle)
        alSourcePause(pChannel->sourceId);
}

// The blocks from the sought position are decoded into the thread's spare halves while the source
// plays on from the channel's own, so that the mixer never meets the source stopped; then, under
// the mixer's lock, the source is switched to them and the two pairs of halves change places.
void SeekChannel(SOggThread* pThread, SOggChannel* pChannel)
{
    ov_time_seek(&pChannel->decoder, pChannel->seekTargetMs);
    // Data lies ahead again after a seek back from the end.
    if (pChannel->state == kOggDataEnded)
        pChannel->state = pChannel->loop != 0 ? kOggLooping : kOggPlaying;
    uint8_t* pSpare = pThread->pSpareBlock;
    const int32_t first = DecodeBlock(pThread, pChannel, pSpare);
    if (first == 0) {
        CloseChannel(pChannel);
        MarkFinished(pThread, pChannel, false);
        return;
    }
    const int32_t second = DecodeBlock(pThread, pChannel, pSpare + kOggBlockBytes);
    // Stopping, unqueueing and queueing leave the source at its offset into the block it was
    // playing, so the offset is set afresh. No period may be mixed from the old offset, nor from
    // a paused voice between play and pause.
    ContextLock held;
    const int32_t was = OggSource_Int(pChannel->sourceId, AL_SOURCE_STATE);
    alSourceStop(pChannel->sourceId);
    OggSource_UnqueueAll(pChannel->sourceId);
    pChannel->blocksPlayed = 0;
    pThread->pSpareBlock = pChannel->pBlock;
    pChannel->pBlock = pSpare;
    GiveBlock(pChannel, pChannel->buffers[0], pSpare, first);
    if (second > 0)
        GiveBlock(pChannel, pChannel->buffers[1], pSpare + kOggBlockBytes, second);
    // The next decode fills the half whose buffer finishes first.
    pChannel->nextHalf = 0;
    alSourceQueueBuffers(pChannel->sourceId, second > 0 ? 2 : 1, pChannel->buffers);
    alSourcef(pChannel->sourceId, AL_SAMPLE_OFFSET, 0.0f);
    // A voice that was sounding goes on at the next mixed frame. Played afresh, it would be held
    // back by a start delay, as a sound just started is, whenever an audio tick came after the
    // last mix.
    if (was == AL_PLAYING)
        alSourceContinue(pChannel->sourceId);
    else
        PlaySource(pChannel);
    if (was == AL_PAUSED)
        alSourcePause(pChannel->sourceId);
}

// Refills every finished buffer; a source that stopped is closed when its data has ended, and
// played again when it only ran dry before this poll came.
void RefillChannel(SOggThread* pThread, SOggChannel* pChannel)
{
    const int32_t processed = OggSource_Int(pChannel->sourceId, AL_BUFFERS_PROCESSED);
    for (int32_t i = 0; i < processed; ++i) {
        int32_t buffer = 0;
        alSourceUnqueueBuffers(pChannel->sourceId, 1, &buffer);
        ++pChannel->blocksPlayed;
        if (FillBuffer(pThread, pChannel, buffer) == 0)
            pChannel->state = kOggDataEnded;
        else
            alSourceQueueBuffers(pChannel->sourceId, 1, &buffer);
    }
    if (OggSource_Int(pChannel->sourceId, AL_SOURCE_STATE) != AL_STOPPED)
        return;
    if (pChannel->state == kOggDataEnded) {
        CloseChannel(pChannel);
        MarkFinished(pThread, pChannel, true);
        return;
    }
    PlaySource(pChannel);
}

void ServeChannel(SOggThread* pThread, SOggChannel* pChannel, uint8_t request)
{
    if (pChannel->state == kOggOpening)
        return;
    if (pChannel->state == kOggOpened) {
        StartChannel(pThread, pChannel);
        return;
    }
    const bool play = (request & kOggRequestPlay) != 0;
    const bool stop = (request & kOggRequestStop) != 0;
    if (play || stop) {
        CloseChannel(pChannel);
        if (stop)
            MarkFinished(pThread, pChannel, false);
    }
    if (stop)
        return;
    if (play)
        PlayChannel(pThread, pChannel, request);
    else if ((request & kOggRequestSeek) != 0 && pChannel->state != kOggIdle)
        SeekChannel(pThread, pChannel);
    if (pChannel->state != kOggIdle)
        RefillChannel(pThread, pChannel);
}

int32_t Milliseconds(float seconds)
{
    const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
    if (!(ms > 0.0))
        return 0;
    return ms >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(ms);
}

uint32_t OggThreadMain(Thread* pRecord)
{
    SOggThread* pThread = static_cast<SOggThread*>(pRecord->argument);
    for (;;) {
        const int64_t t0 = Timing_Time();
        OggThread_Poll(pThread);
        pThread->pLock->Enter();
        const bool quit = pThread->quit != 0;
        pThread->pLock->Leave();
        if (quit)
            return 0;
        const int64_t rest = kPollPeriodMs - (Timing_Time() - t0) / 1000;
        if (rest > 0)
            Thread::Sleep(static_cast<uint32_t>(rest));
    }
}

} // namespace

bool OggThread_Create(SOggThread* pThread, int32_t index, int32_t channelsPerThread, const int32_t* pSourceIds, int32_t sourceCount)
{
    if (channelsPerThread < 1 || pSourceIds == nullptr || index + kThreadStride * (channelsPerThread - 1) >= sourceCount)
        return false;
    std::memset(pThread, 0, sizeof *pThread);
    pThread->pChannels = static_cast<SOggChannel*>(std::calloc(static_cast<size_t>(channelsPerThread), sizeof(SOggChannel)));
    pThread->pSnapshot = static_cast<uint64_t*>(std::calloc(static_cast<size_t>(channelsPerThread), sizeof(uint64_t)));
    pThread->pSpareBlock = static_cast<uint8_t*>(std::calloc(2, kOggBlockBytes));
    if (pThread->pChannels == nullptr || pThread->pSnapshot == nullptr || pThread->pSpareBlock == nullptr) {
        std::free(pThread->pChannels);
        std::free(pThread->pSnapshot);
        std::free(pThread->pSpareBlock);
        std::memset(pThread, 0, sizeof *pThread);
        return false;
    }
    pThread->channelCount = channelsPerThread;
    pThread->firstSource = index;
    for (int32_t i = 0; i < channelsPerThread; ++i) {
        const int32_t source = index + kThreadStride * i;
        OggChannel_Make(&pThread->pChannels[i], source, pSourceIds[source]);
    }
    pThread->pLock = new Mutex("OggMutex");
    pThread->errors.pLock = pThread->pLock;
    pThread->pThread = new Thread();
    pThread->created = 1;
    if (g_OggMainThreadPolling == 0 && !pThread->pThread->Start(OggThreadMain, pThread, "OggThread", 2)) {
        g_pDebugConsole->Printf("Error %d creating ogg thread, swapping to main thread polling\n",
                                static_cast<int>(pThread->pThread->lastError));
        g_OggMainThreadPolling = 1;
    }
    return true;
}

void OggThread_Destroy(SOggThread* pThread)
{
    if (pThread->created == 0)
        return;
    pThread->pLock->Enter();
    pThread->quit = 1;
    pThread->pLock->Leave();
    // Without a thread of its own the main thread runs the poll that closes the channels.
    if (pThread->pThread->running.load() == 0)
        OggThread_Poll(pThread);
    pThread->pThread->Join();
    for (int32_t i = 0; i < pThread->channelCount; ++i)
        OggChannel_Free(&pThread->pChannels[i]);
    std::free(pThread->pChannels);
    std::free(pThread->pSnapshot);
    std::free(pThread->pSpareBlock);
    delete pThread->pThread;
    delete pThread->pLock;
    std::memset(pThread, 0, sizeof *pThread);
}

bool OggThread_IsPolledByMain(const SOggThread* pThread)
{
    return pThread->created != 0 && g_OggMainThreadPolling != 0 && pThread->pThread->running.load() == 0;
}

void OggThread_Poll(SOggThread* pThread)
{
    pThread->pLock->Enter();
    for (int32_t i = 0; i < pThread->channelCount; ++i) {
        SOggChannel* pChannel = &pThread->pChannels[i];
        pThread->pSnapshot[i] = pChannel->request;
        pChannel->request = 0;
        pChannel->pSound = pChannel->pRequestedSound;
        pChannel->pVoice = pChannel->pRequestedVoice;
        pChannel->seekTargetMs = Milliseconds(pChannel->seekTargetSeconds);
    }
    const bool quit = pThread->quit != 0;
    pThread->pLock->Leave();

    if (quit) {
        pThread->pLock->Enter();
        for (int32_t i = 0; i < pThread->channelCount; ++i) {
            CloseChannel(&pThread->pChannels[i]);
            pThread->pChannels[i].active = 0;
        }
        pThread->pLock->Leave();
        return;
    }
    for (int32_t i = 0; i < pThread->channelCount; ++i)
        ServeChannel(pThread, &pThread->pChannels[i], static_cast<uint8_t>(pThread->pSnapshot[i] & 0xFF));
}
