// The streamer's front: requests from the voices, the per-frame tick, the sync-group table and the
// shutdown of every thread and group.
#include "audio/Ogg_Audio.h"

#include <cstdio>
#include <cstring>

#include "audio/AL_Api.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "audio/Ogg_Channel.h"
#include "audio/Ogg_Sync_Group.h"
#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "core/Mutex.h"
#include "core/Timing.h"

using namespace ZqOpenAL;

// Turns the voices' play, pause, seek and stop calls into request bits on a channel, left for the
// thread that serves it; Pause and Resume act on the mixer source directly when it is already
// playing or paused. A source index picks both: modulo four gives the thread, divided by four the
// channel in it. Requests are written under that thread's lock. Tick closes the circle: it
// finishes voices whose channel went inactive, releases destroyed streams and removes failed
// groups. Init must come first, because until then the channel total is zero and ThreadFor refuses
// each index.
COggAudio g_OggAudio;

namespace {

// Main-thread polling serves a thread when this much time has passed since its last poll (us).
constexpr int64_t kMainPollInterval = 15000;

} // namespace

void COggAudio::Init(int32_t threads, int32_t sources, const int32_t* pSourceIds)
{
    (void)threads; // always four: a source's thread is its index modulo four
    m_threadCount = kOggThreadCount;
    m_sourceCount = sources > 0 ? sources : 0;
    // Rounds down to a multiple of four so that the threads get equal shares: 30 sources give 28
    // channels, seven per thread, and sources 28 and 29 have none.
    m_channelTotal = m_sourceCount - m_sourceCount % kOggThreadCount;
    // ThreadFor passes this array on when a thread is first made, so it must outlive this call.
    m_pSourceIds = pSourceIds;
}

SOggThread* COggAudio::ThreadFor(int32_t sourceIndex, bool make)
{
    // A negative index has to stop here: its remainder would be negative too and would address
    // memory before the array.
    if (sourceIndex < 0 || sourceIndex >= m_channelTotal)
        return nullptr;
    SOggThread* pThread = &m_threads[sourceIndex % kOggThreadCount];
    // With make false a thread that does not exist yet answers null, so pausing or stopping a
    // sound that never played creates nothing.
    if (pThread->created == 0 &&
        (!make || !OggThread_Create(pThread, sourceIndex % kOggThreadCount, m_channelTotal / kOggThreadCount,
                                    m_pSourceIds, m_sourceCount)))
        return nullptr;
    return pThread;
}

SOggChannel* COggAudio::ChannelOf(int32_t sourceIndex, bool make)
{
    SOggThread* pThread = ThreadFor(sourceIndex, make);
    if (pThread == nullptr)
        return nullptr;
    // Source 13 belongs to thread 1 (13 % 4) and is channel 3 there (13 / 4).
    const int32_t channel = sourceIndex / kOggThreadCount;
    return channel < pThread->channelCount ? &pThread->pChannels[channel] : nullptr;
}

int32_t COggAudio::PlaySound(cAudio_Sound* pSound, CNoise* pVoice, int32_t group)
{
    if (pSound == nullptr)
        return -1;
    if (pSound->m_streamed && pSound->m_resolvedPath.empty()) {
        g_pDebugConsole->Printf("COggAudio::PlaySound- could not find audio file for sound %s\n", pSound->m_fileName.c_str());
        return -1;
    }
    // Decided before the voice is looked at, so a group member can be added with a null voice.
    if (group >= 0)
        return AddToSyncGroup(pSound, group);
    if (pVoice == nullptr)
        return -1;
    SOggChannel* pChannel = ChannelOf(pVoice->m_sourceIndex, true);
    if (pChannel == nullptr)
        return -1;
    // The fields below change as one unit under the lock, so code holding the same lock cannot see
    // the new sound paired with old request bits.
    OggHeld held(m_threads[pVoice->m_sourceIndex % kOggThreadCount].pLock);
    uint8_t request = kOggRequestPlay;
    if (pSound->m_startOffset > 0.0f) {
        request |= kOggRequestSeek;
        pChannel->seekTargetSeconds = pSound->m_startOffset;
    }
    if (pVoice->m_loop != 0)
        request |= kOggRequestLoop;
    // Replaces the whole byte, dropping a pause, stop or seek still waiting from before. A looping
    // sound with a start offset gives 0x01 | 0x10 | 0x02 = 0x13.
    pChannel->request = request;
    pChannel->playMask = pVoice->m_listenerMask;
    pChannel->pRequestedSound = pSound;
    pChannel->pRequestedVoice = pVoice;
    // Set already at the request, because Tick takes an inactive channel under an active voice as
    // ended and would finish the voice.
    pChannel->active = 1;
    pChannel->blocksPlayed = 0;
    alBufferSetName(pChannel->buffers[0], pSound->m_fileName.c_str());
    alBufferSetName(pChannel->buffers[1], pSound->m_fileName.c_str());
    // The index counts within one thread and is not unique: sources 4 and 5 both answer 1.
    return pVoice->m_sourceIndex / kOggThreadCount;
}

void COggAudio::Pause(int32_t sourceIndex)
{
    SOggChannel* pChannel = ChannelOf(sourceIndex, false);
    if (pChannel == nullptr)
        return;
    OggHeld held(m_threads[sourceIndex % kOggThreadCount].pLock);
    const int32_t state = OggSource_Int(pChannel->sourceId, AL_SOURCE_STATE);
    // A source that has not started cannot be paused at the mixer, so the pause bit joins the
    // pending play request instead.
    if (state == AL_PLAYING)
        alSourcePause(pChannel->sourceId);
    else if (state != AL_PAUSED && (pChannel->request & kOggRequestPlay) != 0)
        pChannel->request |= kOggRequestPause;
}

void COggAudio::Resume(int32_t sourceIndex, CNoise* pVoice)
{
    SOggChannel* pChannel = ChannelOf(sourceIndex, false);
    if (pChannel == nullptr)
        return;
    OggHeld held(m_threads[sourceIndex % kOggThreadCount].pLock);
    const int32_t state = OggSource_Int(pChannel->sourceId, AL_SOURCE_STATE);
    if (state == AL_PAUSED) {
        // The mask call names no source, so it directly precedes the play it is meant for. The
        // voice's present mask wins over the one stored at the play request.
        alcSetPlayMask(pVoice != nullptr ? pVoice->m_listenerMask : pChannel->playMask);
        alSourcePlay(pChannel->sourceId);
    } else if (state != AL_PLAYING && (pChannel->request & kOggRequestPlay) != 0) {
        // The source has not started; clearing the bit takes back a pause that was left on the
        // pending play.
        pChannel->request &= static_cast<uint8_t>(~kOggRequestPause);
    }
}

void COggAudio::Seek(int32_t sourceIndex, float seconds)
{
    SOggChannel* pChannel = ChannelOf(sourceIndex, false);
    if (pChannel == nullptr)
        return;
    OggHeld held(m_threads[sourceIndex % kOggThreadCount].pLock);
    // Added to the bits already there, so a waiting play or loop survives. A second seek before
    // the first is served just replaces the target.
    pChannel->request |= kOggRequestSeek;
    pChannel->seekTargetSeconds = seconds;
}

void COggAudio::Stop(int32_t sourceIndex)
{
    SOggChannel* pChannel = ChannelOf(sourceIndex, false);
    if (pChannel == nullptr)
        return;
    OggHeld held(m_threads[sourceIndex % kOggThreadCount].pLock);
    // The active flag stays set, so Tick finishes the voice only once the channel itself has gone
    // inactive.
    pChannel->request = kOggRequestStop;
}

SOggChannel* COggAudio::FindChannel(int32_t sourceIndex, int32_t group)
{
    if (group < 0)
        return ChannelOf(sourceIndex, false);
    SOggSyncGroup* pGroup = SyncGroup(group);
    if (pGroup == nullptr)
        return nullptr;
    for (int32_t m = 0; m < pGroup->added; ++m)
        if (pGroup->pMembers[m].sourceIndex == sourceIndex)
            return &pGroup->pMembers[m];
    return nullptr;
}

void COggAudio::Tick(cArray<CNoise*>& voices)
{
    char prefix[32];
    for (int32_t t = 0; t < kOggThreadCount; ++t) {
        SOggThread* pThread = &m_threads[t];
        if (pThread->created == 0)
            continue;
        std::snprintf(prefix, sizeof prefix, "ThreadIndex:(%d): ", t);
        pThread->errors.Print(prefix);
        // At 60 frames a second each frame lasts about 16667 us and passes the limit; at 120 (8333
        // us) every second frame does.
        if (OggThread_IsPolledByMain(pThread) && Timing_Time() - pThread->lastPollTime > kMainPollInterval) {
            pThread->lastPollTime = Timing_Time();
            OggThread_Poll(pThread);
        }
    }
    for (int32_t t = 0; t < kOggThreadCount; ++t) {
        SOggThread* pThread = &m_threads[t];
        if (pThread->created == 0)
            continue;
        for (int32_t c = 0; c < pThread->channelCount; ++c) {
            const SOggChannel& channel = pThread->pChannels[c];
            // By the mapping in ChannelOf, channel c of thread t serves source c * 4 + t, so the
            // indexes only rise and the remaining channels lie past the end too.
            if (channel.sourceIndex >= voices.Length())
                break;
            CNoise* pVoice = voices[channel.sourceIndex];
            if (pVoice != nullptr && pVoice->m_active != 0 && pVoice->m_oggVoice != 0 && channel.active == 0)
                Audio_FinishVoice(pVoice);
        }
    }
    FreeDestroyedStreams();
    for (int32_t slot = 0; slot < m_groupCount; ++slot) {
        SOggSyncGroup* pGroup = m_ppGroups[slot];
        if (pGroup == nullptr)
            continue;
        // The flag is copied out and the lock released first, since the group must not be
        // destroyed while its own lock is held.
        pGroup->pLock->Enter();
        const bool failed = pGroup->failed != 0;
        pGroup->pLock->Leave();
        if (!failed)
            continue;
        std::snprintf(prefix, sizeof prefix, "ThreadIndex:(%d): ", slot);
        // Printed before the destroy, because the messages live in the group.
        pGroup->errors.Print(prefix);
        DestroySyncGroup(slot);
    }
}

bool COggAudio::SoundInUse(const cAudio_Sound* pSound)
{
    for (SOggThread& thread : m_threads) {
        if (thread.created == 0)
            continue;
        OggHeld held(thread.pLock);
        for (int32_t c = 0; c < thread.channelCount; ++c) {
            const SOggChannel& channel = thread.pChannels[c];
            // Holding the address is not use by itself: a finished channel may still keep it. The
            // channel must also be active or out of the idle state.
            const bool busy = channel.active != 0 || channel.state != kOggIdle;
            if ((channel.pSound == pSound || channel.pRequestedSound == pSound) && busy)
                return true;
        }
    }
    for (int32_t slot = 0; slot < m_groupCount; ++slot)
        if (m_ppGroups[slot] != nullptr && OggSyncGroup_Uses(m_ppGroups[slot], pSound))
            return true;
    return false;
}

void COggAudio::FreeDestroyedStreams()
{
    // Goes backwards so that dropping an element leaves the indexes still to be visited unchanged.
    for (int32_t i = g_AudioStreams.Length() - 1; i >= 0; --i) {
        cAudio_Sound* pStream = g_AudioStreams[i];
        // SoundInUse comes last because it takes the lock of each created thread; it runs only for
        // streams marked for destruction.
        if (pStream == nullptr || !pStream->m_beingDestroyed || SoundInUse(pStream))
            continue;
        // No channel may keep the record's address for a later request.
        for (SOggThread& thread : m_threads) {
            if (thread.created == 0)
                continue;
            OggHeld held(thread.pLock);
            for (int32_t c = 0; c < thread.channelCount; ++c) {
                SOggChannel& channel = thread.pChannels[c];
                if (channel.pRequestedSound == pStream)
                    channel.pRequestedSound = nullptr;
                if (channel.pSound == pStream)
                    channel.pSound = nullptr;
            }
        }
        g_AudioStreams.DropElement(i);
    }
}

void COggAudio::Shutdown()
{
    for (SOggThread& thread : m_threads)
        OggThread_Destroy(&thread);
    for (int32_t slot = 0; slot < m_groupCount; ++slot)
        DestroySyncGroup(slot);
    MemoryManager::Free(m_ppGroups);
    m_ppGroups = nullptr;
    m_groupCapacity = 0;
    // With count and capacity at zero, SyncGroup answers null for any slot and the next
    // CreateSyncGroup builds a new table.
    m_groupCount = 0;
}

int32_t COggAudio::CreateSyncGroup(bool looping)
{
    int32_t slot = 0;
    // Takes the lowest free slot, so the index of a destroyed group is handed out again.
    while (slot < m_groupCapacity && m_ppGroups[slot] != nullptr)
        ++slot;
    if (slot == m_groupCapacity) {
        const int32_t grown = m_groupCapacity + m_groupGrow;
        // Kept in a separate pointer so that a failure leaves the old table in use. The first
        // group makes room for 8, the ninth for 16.
        void* pGrown = MemoryManager::Realloc(m_ppGroups, sizeof(SOggSyncGroup*) * static_cast<size_t>(grown), __FILE__, __LINE__);
        if (pGrown == nullptr)
            return -1;
        m_ppGroups = static_cast<SOggSyncGroup**>(pGrown);
        // Null marks a free slot, and the grown part of the table comes uninitialised.
        for (int32_t i = m_groupCapacity; i < grown; ++i)
            m_ppGroups[i] = nullptr;
        m_groupCapacity = grown;
    }
    SOggSyncGroup* pGroup = OggSyncGroup_Create(slot, m_channelTotal / kOggThreadCount, looping);
    if (pGroup == nullptr)
        return -1;
    m_ppGroups[slot] = pGroup;
    // A high mark that reuse does not raise: with slots 0 to 2 taken and 1 destroyed, the next
    // group gets slot 1 and the count stays 3.
    if (slot >= m_groupCount)
        m_groupCount = slot + 1;
    return slot;
}

SOggSyncGroup* COggAudio::SyncGroup(int32_t slot) const
{
    return slot >= 0 && slot < m_groupCount ? m_ppGroups[slot] : nullptr;
}

void COggAudio::DestroySyncGroup(int32_t slot)
{
    SOggSyncGroup* pGroup = SyncGroup(slot);
    if (pGroup == nullptr)
        return;
    // Emptied first, so that lookups no longer find the group while it is torn down.
    m_ppGroups[slot] = nullptr;
    OggSyncGroup_Destroy(pGroup);
}

int32_t COggAudio::AddToSyncGroup(cAudio_Sound* pSound, int32_t slot)
{
    SOggSyncGroup* pGroup = SyncGroup(slot);
    return pGroup != nullptr ? OggSyncGroup_Add(pGroup, pSound) : 0;
}

void COggAudio::StartSyncGroup(int32_t slot)
{
    // An empty slot is ignored, here and in the three calls below, so a caller may still name a
    // group that Tick has destroyed. The slot may by then hold a newer group, though.
    if (SOggSyncGroup* pGroup = SyncGroup(slot))
        OggSyncGroup_Start(pGroup);
}

void COggAudio::StopSyncGroup(int32_t slot)
{
    if (SOggSyncGroup* pGroup = SyncGroup(slot))
        OggSyncGroup_Stop(pGroup);
}

void COggAudio::PauseSyncGroup(int32_t slot)
{
    if (SOggSyncGroup* pGroup = SyncGroup(slot))
        OggSyncGroup_Pause(pGroup);
}

void COggAudio::ResumeSyncGroup(int32_t slot)
{
    if (SOggSyncGroup* pGroup = SyncGroup(slot))
        OggSyncGroup_Resume(pGroup);
}

bool COggAudio::SyncGroupIsPlaying(int32_t slot)
{
    SOggSyncGroup* pGroup = SyncGroup(slot);
    // A group that Tick removed after a failure reads as not playing.
    return pGroup != nullptr && OggSyncGroup_IsPlaying(pGroup);
}

double COggAudio::SyncGroupTrackPosition(int32_t slot)
{
    SOggSyncGroup* pGroup = SyncGroup(slot);
    return pGroup != nullptr ? OggSyncGroup_TrackPosition(pGroup) : -1.0;
}
