// Sync groups: the group record with its members, buffers, source and thread, and the requests
// the main thread makes of it.
#include "audio/Ogg_Sync_Group.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/AL_Api.h"
#include "audio/Audio_Sound.h"
#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Channel.h"
#include "core/Console.h"
#include "core/Mutex.h"
#include "core/Thread.h"

using namespace ZqOpenAL;

namespace {

// Builds and frees a group, and turns the main thread's calls into flags that the group's thread
// picks up. Start, stop, pause and resume touch no mixer source here: they set a request byte
// under the group's lock, which the thread's next pass copies and clears, so repeated calls before
// that pass count once. Create hands the record to the thread last, when the rest of it is ready,
// and Destroy joins the thread before it frees anything.
constexpr size_t kBlockMemoryBytes = 32895;
// The block memory holds two 16 KB halves plus 127 bytes, the most that rounding up to this
// alignment can skip: 2 * 16384 + 127 = 32895.
constexpr uintptr_t kHalfAlignment = 128;

// Also takes a half-built group: the record starts zeroed, so whatever was not made yet is null or
// 0. The thread must have ended or not been started.
void FreeGroup(SOggSyncGroup* pGroup)
{
    if (pGroup->pMembers != nullptr)
        for (int32_t m = 0; m < pGroup->capacity; ++m)
            OggChannel_Free(&pGroup->pMembers[m]);
    std::free(pGroup->pMembers);
    if (pGroup->buffers[0] != 0)
        alDeleteBuffers(2, pGroup->buffers);
    if (pGroup->source != 0)
        alDeleteSources(1, &pGroup->source);
    delete pGroup->pThread;
    delete pGroup->pLock;
    std::free(pGroup->pBlockMemory);
    std::free(pGroup->pSnapshot);
    delete pGroup;
}

} // namespace

SOggSyncGroup* OggSyncGroup_Create(int32_t slot, int32_t members, bool looping)
{
    SOggSyncGroup* pGroup = new SOggSyncGroup{};
    pGroup->slot = slot;
    pGroup->looping = looping ? 1 : 0;
    pGroup->addingAllowed = 1;
    pGroup->capacity = std::max(members, 0);
    // The extra element keeps a group of no members from asking for zero bytes, for which calloc
    // may return null and look like a failure.
    pGroup->pMembers = static_cast<SOggChannel*>(std::calloc(static_cast<size_t>(pGroup->capacity) + 1, sizeof(SOggChannel)));
    pGroup->pSnapshot = static_cast<uint64_t*>(std::calloc(static_cast<size_t>(pGroup->capacity) + 1, sizeof(uint64_t)));
    pGroup->pBlockMemory = static_cast<uint8_t*>(std::malloc(kBlockMemoryBytes));
    pGroup->pLock = new Mutex("OggMutex");
    pGroup->errors.pLock = pGroup->pLock;
    pGroup->pThread = new Thread();
    if (pGroup->pMembers == nullptr || pGroup->pSnapshot == nullptr || pGroup->pBlockMemory == nullptr) {
        FreeGroup(pGroup);
        return nullptr;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(pGroup->pBlockMemory);
    // A base 16 bytes past a boundary moves up 112; the outer remainder makes an aligned base move
    // 0 instead of 128, which would overrun the memory by one byte.
    pGroup->pHalves[0] = pGroup->pBlockMemory + ((kHalfAlignment - base % kHalfAlignment) % kHalfAlignment);
    pGroup->pHalves[1] = pGroup->pHalves[0] + kOggBlockBytes;
    alGenSources(1, &pGroup->source);
    // Silent until the thread has queued and played the first two blocks and raises the gain to 1.
    alSourcef(pGroup->source, AL_GAIN, 0.0f);
    alSourcei(pGroup->source, AL_DISTANCE_MODEL, 0);
    alSourcei(pGroup->source, AL_SOURCE_DIRECT, 1);
    alGenBuffers(2, pGroup->buffers);
    for (int32_t m = 0; m < pGroup->capacity; ++m)
        OggChannel_Make(&pGroup->pMembers[m], -1, -1);
    // Set before the thread starts, because the thread clears it on its way out.
    pGroup->running = 1;
    if (!pGroup->pThread->Start(OggSyncGroup_ThreadMain, pGroup, "Ogg Sync Thread", 0)) {
        g_pDebugConsole->Printf("Error %d creating ogg thread\n", static_cast<int>(pGroup->pThread->lastError));
        FreeGroup(pGroup);
        return nullptr;
    }
    pGroup->threadMade = 1;
    return pGroup;
}

void OggSyncGroup_Destroy(SOggSyncGroup* pGroup)
{
    if (pGroup == nullptr)
        return;
    {
        // The lock must be released before the join, since the thread takes it to see quit and
        // again while ending.
        OggHeld held(pGroup->pLock);
        pGroup->quit = 1;
    }
    pGroup->pThread->Join();
    pGroup->errors.Print(nullptr);
    FreeGroup(pGroup);
}

int32_t OggSyncGroup_Add(SOggSyncGroup* pGroup, cAudio_Sound* pSound)
{
    const int32_t index = pGroup->added;
    if (index + 1 > pGroup->capacity) {
        g_pDebugConsole->Printf("Too many sounds added to sync group, not adding this one.\n");
        // Equals the capacity here: a fifth sound in a group of four gets 4.
        return index;
    }
    OggHeld held(pGroup->pLock);
    pGroup->added = index + 1;
    SOggChannel* pMember = &pGroup->pMembers[index];
    pMember->active = 1;
    pMember->request = kOggRequestPlay;
    pMember->playMask = 1;
    pMember->seekTargetMs = 0;
    pMember->pRequestedSound = pSound;
    pMember->blocksPlayed = 0;
    return index;
}

void OggSyncGroup_Start(SOggSyncGroup* pGroup)
{
    OggHeld held(pGroup->pLock);
    if (pGroup->added == 0)
        return;
    pGroup->playRequest = 1;
    // Set at once so that IsPlaying answers true before the thread has acted; the thread later
    // overwrites it from the members' state.
    pGroup->playing = 1;
}

void OggSyncGroup_Stop(SOggSyncGroup* pGroup)
{
    OggHeld held(pGroup->pLock);
    pGroup->stopRequest = 1;
    pGroup->playing = 0;
}

void OggSyncGroup_Pause(SOggSyncGroup* pGroup)
{
    OggHeld held(pGroup->pLock);
    // Leaves playing as it is, so a paused group still reports that it plays.
    pGroup->pauseRequest = 1;
}

void OggSyncGroup_Resume(SOggSyncGroup* pGroup)
{
    OggHeld held(pGroup->pLock);
    pGroup->resumeRequest = 1;
}

bool OggSyncGroup_IsPlaying(SOggSyncGroup* pGroup)
{
    OggHeld held(pGroup->pLock);
    return pGroup->playing != 0;
}

double OggSyncGroup_TrackPosition(SOggSyncGroup* pGroup)
{
    cAudio_Sound* pFirst = nullptr;
    int64_t position = 0;
    {
        OggHeld held(pGroup->pLock);
        pFirst = pGroup->added > 0 ? pGroup->pMembers[0].pRequestedSound : nullptr;
        position = pGroup->position;
    }
    int32_t rate = 44100;
    if (pFirst != nullptr) {
        if (pFirst->m_sampleRate < 1)
            OggReadStreamInfo(pFirst);
        rate = pFirst->m_sampleRate;
    }
    // Guards the division when the stream's rate is still unknown after the read.
    if (rate < 1)
        return 0.0;
    const int32_t offset = OggSource_Int(pGroup->source, AL_SAMPLE_OFFSET);
    return static_cast<double>(offset + position) / static_cast<double>(rate);
}

bool OggSyncGroup_Uses(SOggSyncGroup* pGroup, const cAudio_Sound* pSound)
{
    OggHeld held(pGroup->pLock);
    for (int32_t m = 0; m < pGroup->added; ++m) {
        const SOggChannel& member = pGroup->pMembers[m];
        // The thread copies pRequestedSound to pSound once a pass, so until then the two can
        // differ and both must be checked.
        if (member.pRequestedSound == pSound || (member.pSound == pSound && member.active != 0))
            return true;
    }
    return false;
}
