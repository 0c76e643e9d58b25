// The "Ogg Sync Thread": each pass takes the group's requests, decodes every member in lockstep
// and mixes them, with gain ramps, into the blocks that the group's one source plays.
#include "audio/Ogg_Sync_Group.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/AL_Api.h"
#include "audio/Audio_Sound.h"
#include "audio/Ogg_Channel.h"
#include "core/Mutex.h"
#include "core/Thread.h"
#include "core/Timing.h"

using namespace ZqOpenAL;

namespace {

constexpr int64_t kPassPeriodMs = 16;
// The group's source plays for the one listener.
constexpr uint32_t kGroupPlayMask = 1;

void PlaySource(SOggSyncGroup* pGroup)
{
    alSourcePlay(pGroup->source);
    alSourceSetMask(pGroup->source, kGroupPlayMask);
}

// Mixes one block of a member into out; the bytes the member decoded. The member's gain moves
// from where its last block ended to its sound's gain across the block.
int32_t MixMember(SOggSyncGroup* pGroup, SOggChannel* pMember, int16_t* pOut)
{
    uint8_t* pHalf = OggChannel_NextHalf(pMember);
    const OggRewind rewind = pGroup->looping != 0 ? OggRewind::ToPosition : OggRewind::None;
    const int32_t n = Ogg_ReadBlock(&pMember->decoder, pHalf, rewind, pMember->length, &pGroup->errors);
    pMember->nextHalf ^= 1;
    if (n <= 0)
        return 0;
    const int16_t* pSamples = reinterpret_cast<const int16_t*>(pHalf);
    const int32_t count = n / 2;
    const float g0 = pMember->gain;
    const float g1 = pMember->pSound != nullptr ? pMember->pSound->m_gain : g0;
    const float step = (g1 - g0) / static_cast<float>(count);
    for (int32_t i = 0; i < count; ++i) {
        const float gain = static_cast<float>(i) * step + g0;
        const float mixed = std::trunc(gain * static_cast<float>(pSamples[i]) + static_cast<float>(pOut[i]));
        pOut[i] = static_cast<int16_t>(std::clamp(mixed, -32767.0f, 32767.0f));
    }
    pMember->gain = g1;
    pMember->position += n / (OggChannel_Channels(pMember) * 2);
    if (pGroup->looping != 0 && pMember->length > 0)
        pMember->position %= pMember->length;
    return n;
}

// The position over the members and whether any still plays; when none does, the group ends
// once what is queued has played.
void UpdateGroup(SOggSyncGroup* pGroup, int32_t count)
{
    int64_t furthest = 0, longest = 0;
    bool anyActive = false;
    OggHeld held(pGroup->pLock);
    for (int32_t m = 0; m < count; ++m) {
        const SOggChannel& member = pGroup->pMembers[m];
        furthest = std::max(furthest, member.position);
        longest = std::max(longest, member.length);
        anyActive = anyActive || member.active != 0;
    }
    pGroup->position = std::min(furthest, longest);
    pGroup->playing = anyActive ? 1 : 0;
    if (!anyActive)
        pGroup->ending = 1;
}

void CloseMember(SOggSyncGroup* pGroup, SOggChannel* pMember)
{
    OggChannel_CloseDecoder(pMember);
    pMember->state = kOggIdle;
    pMember->blocksPlayed = 0;
    OggHeld held(pGroup->pLock);
    pMember->active = 0;
}

// Decodes one block of every playing member into the group's next half.
void MixAllMembers(SOggSyncGroup* pGroup, int32_t count)
{
    int16_t* pOut = reinterpret_cast<int16_t*>(pGroup->pHalves[pGroup->nextHalf]);
    for (int32_t m = 0; m < count; ++m) {
        SOggChannel* pMember = &pGroup->pMembers[m];
        if (pMember->active == 0 || pMember->decoderOpen == 0)
            continue;
        ++pMember->blocksPlayed;
        // Members of equal length stay in step: one that drifted is sought back to the group.
        if (ov_pcm_tell(&pMember->decoder) != pMember->position && pMember->position <= pMember->length)
            ov_pcm_seek(&pMember->decoder, pMember->position);
        if (MixMember(pGroup, pMember, pOut) == 0)
            pMember->state = kOggDataEnded;
    }
    for (int32_t m = 0; m < count; ++m)
        if (pGroup->pMembers[m].state == kOggDataEnded)
            CloseMember(pGroup, &pGroup->pMembers[m]);
    UpdateGroup(pGroup, count);
}

void GiveHalf(SOggSyncGroup* pGroup, int32_t buffer)
{
    alBufferData(buffer, pGroup->format, pGroup->pHalves[pGroup->nextHalf], kOggBlockBytes, pGroup->rate);
}

// Opens one member at the start of the group; false when its stream cannot be opened.
bool OpenMember(SOggSyncGroup* pGroup, int32_t m)
{
    SOggChannel* pMember = &pGroup->pMembers[m];
    pMember->gain = pMember->pSound->m_gain;
    if (!OggChannel_Open(pMember, pMember->pSound, &pGroup->errors)) {
        pGroup->errors.Append("failed to open stream file!");
        OggHeld held(pGroup->pLock);
        pGroup->failed = 1;
        return false;
    }
    pMember->state = pGroup->looping != 0 ? kOggLooping : kOggPlaying;
    pMember->blocksPlayed = 0;
    pMember->length = ov_pcm_total(&pMember->decoder, -1);
    pMember->startPosition = 0;
    {
        OggHeld held(pGroup->pLock);
        pMember->active = 1;
    }
    const int32_t channels = OggChannel_Channels(pMember);
    const int32_t rate = OggChannel_Rate(pMember);
    if (m == 0) {
        pGroup->format = Ogg_MixerFormat(channels);
        pGroup->rate = rate;
    } else if (Ogg_MixerFormat(channels) != pGroup->format || rate != pGroup->rate) {
        // Mixing another layout or rate sample by sample would play it as noise.
        pGroup->errors.Append("Sync group member %d has %d channels at %d Hz, unlike the first member; not played\n", m,
                              channels, rate);
        CloseMember(pGroup, pMember);
    }
    return true;
}

// A play request: every member from its start, the first two blocks queued and playing. False
// when a member failed the group.
bool StartGroup(SOggSyncGroup* pGroup, int32_t* pCount)
{
    alSourceStop(pGroup->source);
    OggSource_UnqueueAll(pGroup->source);
    std::memset(pGroup->pHalves[0], 0, kOggBlockBytes);
    std::memset(pGroup->pHalves[1], 0, kOggBlockBytes);
    int32_t count = 0;
    {
        OggHeld held(pGroup->pLock);
        for (int32_t m = 0; m < pGroup->added; ++m) {
            if (pGroup->pMembers[m].pSound != nullptr)
                count = m + 1;
            pGroup->pMembers[m].position = 0;
        }
        pGroup->position = 0;
        pGroup->ending = 0;
    }
    *pCount = count;
    pGroup->nextHalf = 0;
    int16_t* pFirst = reinterpret_cast<int16_t*>(pGroup->pHalves[0]);
    for (int32_t m = 0; m < count; ++m) {
        SOggChannel* pMember = &pGroup->pMembers[m];
        if (pMember->pSound == nullptr)
            continue;
        if (!OpenMember(pGroup, m))
            return false;
        if (pMember->active != 0 && MixMember(pGroup, pMember, pFirst) == 0)
            CloseMember(pGroup, pMember);
    }
    UpdateGroup(pGroup, count);
    GiveHalf(pGroup, pGroup->buffers[0]);
    pGroup->nextHalf = 1;
    MixAllMembers(pGroup, count);
    GiveHalf(pGroup, pGroup->buffers[1]);
    alSourceQueueBuffers(pGroup->source, 2, pGroup->buffers);
    PlaySource(pGroup);
    alSourcef(pGroup->source, AL_GAIN, 1.0f);
    pGroup->nextHalf = 0;
    return true;
}

// Refills every buffer the source has finished with the next block of every member.
void RefillProcessed(SOggSyncGroup* pGroup, int32_t count)
{
    const int32_t processed = OggSource_Int(pGroup->source, AL_BUFFERS_PROCESSED);
    for (int32_t i = 0; i < processed; ++i) {
        int32_t buffer = 0;
        alSourceUnqueueBuffers(pGroup->source, 1, &buffer);
        std::memset(pGroup->pHalves[pGroup->nextHalf], 0, kOggBlockBytes);
        MixAllMembers(pGroup, count);
        GiveHalf(pGroup, buffer);
        pGroup->nextHalf ^= 1;
        alSourceQueueBuffers(pGroup->source, 1, &buffer);
    }
}

void StopSource(SOggSyncGroup* pGroup)
{
    alSourceStop(pGroup->source);
    OggSource_UnqueueAll(pGroup->source);
}

// One pass; false when the thread is to end.
bool SyncPass(SOggSyncGroup* pGroup, int32_t* pCount)
{
    bool play, stop, pause, resume;
    {
        OggHeld held(pGroup->pLock);
        if (pGroup->failed != 0 || pGroup->quit != 0)
            return false;
        play = pGroup->playRequest != 0;
        stop = pGroup->stopRequest != 0;
        pause = pGroup->pauseRequest != 0;
        resume = pGroup->resumeRequest != 0;
        pGroup->playRequest = pGroup->stopRequest = pGroup->pauseRequest = pGroup->resumeRequest = 0;
        for (int32_t m = 0; m < pGroup->added; ++m) {
            SOggChannel* pMember = &pGroup->pMembers[m];
            pGroup->pSnapshot[m] = pMember->request;
            pMember->request = 0;
            pMember->pSound = pMember->pRequestedSound;
        }
    }
    const int32_t state = OggSource_Int(pGroup->source, AL_SOURCE_STATE);
    if (play) {
        if (state == AL_PLAYING && pGroup->ending == 0) {
            pGroup->errors.Append("OggSyncThread already playing, ignoring new play request\n");
            return true;
        }
        if (!StartGroup(pGroup, pCount))
            return true;
    }
    bool dry = false;
    if (stop || (pGroup->ending != 0 && state == AL_STOPPED)) {
        StopSource(pGroup);
        *pCount = 0;
        pGroup->ending = 0;
    } else if (*pCount > 0 && state == AL_STOPPED) {
        dry = true;
    }
    if ((state == AL_PLAYING || dry) && pGroup->ending == 0)
        RefillProcessed(pGroup, *pCount);
    if (dry) {
        PlaySource(pGroup);
        ++pGroup->underruns;
    }
    if (pause && state == AL_PLAYING)
        alSourcePause(pGroup->source);
    if (resume && state == AL_PAUSED)
        PlaySource(pGroup);
    return true;
}

} // namespace

uint32_t OggSyncGroup_ThreadMain(Thread* pRecord)
{
    SOggSyncGroup* pGroup = static_cast<SOggSyncGroup*>(pRecord->argument);
    int32_t count = 0;
    for (;;) {
        const int64_t t0 = Timing_Time();
        if (!SyncPass(pGroup, &count))
            break;
        const int64_t rest = kPassPeriodMs - (Timing_Time() - t0) / 1000;
        if (rest > 0)
            Thread::Sleep(static_cast<uint32_t>(rest));
    }
    StopSource(pGroup);
    {
        OggHeld held(pGroup->pLock);
        for (int32_t m = 0; m < pGroup->added; ++m) {
            SOggChannel* pMember = &pGroup->pMembers[m];
            if (pMember->decoderOpen == 0)
                continue;
            OggChannel_CloseDecoder(pMember);
            pMember->state = kOggIdle;
            pMember->blocksPlayed = 0;
            pMember->active = 0;
        }
    }
    UpdateGroup(pGroup, count);
    OggHeld held(pGroup->pLock);
    pGroup->running = 0;
    return 0;
}
