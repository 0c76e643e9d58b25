// The source pool and the voice table: choosing a voice for a new sound, starting, stopping,
// finishing, pausing and resuming voices, and the report of the mixer's latched error.
#include "audio/Audio_Voices.h"

#include "audio/AL_Api.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Play_Queue.h"
#include "audio/Audio_Sound.h"
#include "audio/Ogg_Audio.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "game/Option_Main.h"

#include <vector>

using namespace ZqOpenAL;

// Keeps two parallel tables, mixer sources and voices, and moves a voice through its life on its
// source. A start takes a voice from Audio_AllocVoice and gives it to Audio_StartVoice, which
// plays it directly or through the Ogg streamer. Playback ends in Audio_FinishVoice, reached here
// from a hard stop or when the allocator finds a source that has run out; Ogg voices stop through
// the streamer instead. A fading stop silences and marks the voice, which stays active. Rebuilding
// the pool deletes the voices, so a CNoise pointer must not be kept across Audio_CreateSources or
// Audio_FreeSources.
cOwningArrayDelete<CNoise*> g_AudioVoices;
int32_t g_AudioLastVoiceHandle = kSoundIdVoices;

namespace {

// Voice i plays on source i. The Ogg streamer keeps a pointer to these ids.
std::vector<int32_t> s_sourceIds;
// The most voices that may exist.
int32_t s_voiceLimit = 0;

// The voices go with their pool: nothing may keep pointing at them.
void ClearVoices()
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i]; pVoice != nullptr && pVoice->m_pEmitter != nullptr)
            pVoice->m_pEmitter->RemoveNoise(pVoice);
    // Queues hold a plain pointer to their voice, which would dangle once the table is emptied
    // below.
    for (int32_t i = 0; i < g_AudioQueues.Length(); ++i)
        if (cAudio_Sound* pQueue = g_AudioQueues[i])
            pQueue->m_pQueueVoice = nullptr;
    g_AudioVoices.SetLength(0);
}

// A voice of a play queue whose source still holds queued buffers waits for its queue.
bool HoldsQueuedBuffers(const CNoise* pVoice)
{
    return Audio_IsQueueId(pVoice->m_soundId) && Audio_VoiceSourceInt(pVoice, AL_BUFFERS_QUEUED) > 0;
}

bool VoiceIsOgg(const CNoise* pVoice)
{
    // The flag set at the start is tried first, so a voice already streaming is recognised without
    // looking up its sound.
    return pVoice->m_oggVoice || Audio_IsOggSound(Audio_GetSound(pVoice->m_soundId));
}

// Hard-stops the voice of lowest priority strictly below the new sound's; null when there is none.
// For a priority of 5 against voices at 3, 1 and 1, the threshold falls to 3, then 1, and the
// first voice at 1 is taken because the second is not below it.
CNoise* StealVoice(float priority, bool oggSound)
{
    CNoise* pChosen = nullptr;
    float threshold = priority;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        CNoise* pVoice = g_AudioVoices[i];
        // A sound that is not Ogg may not take an Ogg voice: stopping one is left to the streamer,
        // and Audio_FinishVoice is not run on it here.
        if (pVoice == nullptr || (pVoice->m_oggVoice && !oggSound) || !(pVoice->m_priority < threshold))
            continue;
        pChosen = pVoice;
        threshold = pVoice->m_priority;
    }
    if (pChosen != nullptr)
        Audio_StopVoice(pChosen, true);
    return pChosen;
}

} // namespace

// Audio_AllocVoice, Audio_StartVoice and Audio_StopVoice test g_AudioOff alone, so they still work
// while the option is switched off.
bool Audio_IsOff()
{
    return g_AudioOff || !Option_AudioOn();
}

bool Audio_IsQueueId(int32_t id)
{
    // The range is half open: kSoundIdQueues is a queue id, kSoundIdStreams is not.
    return id >= kSoundIdQueues && id < kSoundIdStreams;
}

void Audio_ReportPendingError(const char* format)
{
    // The format receives the error code as its one argument, so it needs exactly one integer
    // conversion.
    if (const int32_t error = alGetError(); error != AL_NO_ERROR)
        g_pDebugConsole->Printf(format, error);
}

int32_t Audio_CheckError(const char* label)
{
    const int32_t error = alGetError();
    if (error == AL_NO_ERROR)
        return error;
    if (label != nullptr)
        g_pDebugConsole->Printf("OpenAL error: %d (%s)\n", error, label);
    else
        g_pDebugConsole->Printf("OpenAL error: %d\n", error);
    return error;
}

void Audio_CreateSources(int32_t count)
{
    // A second game in the same process makes its pool afresh.
    Audio_FreeSources();
    count = count > 0 ? count : 0;
    s_voiceLimit = count - 1;
    // Ids start at 0, which Audio_VoiceSourceInt and Audio_FinishVoice take to mean no source,
    // should generation leave one unset.
    s_sourceIds.assign(size_t(count), 0);
    alGenSources(count, s_sourceIds.data());
    if (const int32_t error = alGetError(); error != AL_NO_ERROR)
        g_pDebugConsole->Printf("Error creating audio sources %d\n", error);
    // The streamer is handed the vector's own storage, so the vector must not be resized until the
    // streamer has let go of it.
    g_OggAudio.Init(kOggThreadCount, count, s_sourceIds.data());
    s_voiceLimit = count;
    Audio_CheckError("Audio_CreateSources");
}

void Audio_FreeSources()
{
    // The streamer's threads play on the pool's sources.
    g_OggAudio.Shutdown();
    // Starting the streamer again over no sources drops its pointer to the ids before they are
    // cleared below.
    g_OggAudio.Init(kOggThreadCount, 0, nullptr);
    ClearVoices();
    s_voiceLimit = 0;
    if (s_sourceIds.empty())
        return;
    // Sources give up their buffers before deletion, so no buffer stays attached to a source that
    // is gone.
    for (const int32_t id : s_sourceIds)
        alSourcei(id, AL_BUFFER, 0);
    alDeleteSources(int32_t(s_sourceIds.size()), s_sourceIds.data());
    s_sourceIds.clear();
}

int32_t Audio_VoiceSource(const CNoise* pVoice)
{
    if (pVoice == nullptr || pVoice->m_sourceIndex < 0 || size_t(pVoice->m_sourceIndex) >= s_sourceIds.size())
        return 0;
    return s_sourceIds[size_t(pVoice->m_sourceIndex)];
}

int32_t Audio_VoiceSourceInt(const CNoise* pVoice, int32_t parameter)
{
    int32_t value = 0;
    // Without a source the answer stays 0, which is none of OpenAL's source states, so
    // Audio_AllocVoice does not mistake such a voice for an ended one.
    if (const int32_t source = Audio_VoiceSource(pVoice); source != 0)
        alGetSourcei(source, parameter, &value);
    return value;
}

bool Audio_VoiceIsActive(int32_t voiceIndex)
{
    return voiceIndex >= 0 && voiceIndex < g_AudioVoices.Length() && g_AudioVoices[voiceIndex] != nullptr &&
           g_AudioVoices[voiceIndex]->m_active;
}

int32_t Audio_GetChannelCount()
{
    return int32_t(s_sourceIds.size());
}

void Audio_SetChannelCount(int32_t count)
{
    if (Audio_IsOff())
        return;
    count = count > 2 ? count : 2;
    // The adjusted count is the one compared with the pool: a request for 6 gives 6 + 2 = 8, and
    // asking for 6 again finds 8 sources and changes nothing.
    count += count % 4;
    if (count == Audio_GetChannelCount())
        return;
    g_pDebugConsole->Printf("Audio setting channel count to %d\n", count);
    // This must precede the rebuild: a hard stop lets play queues report what they played through
    // Audio_FinishVoice, while ClearVoices drops voices without reporting.
    Audio_StopAll(true);
    Audio_CreateSources(count);
}

int32_t Audio_NextVoiceHandle()
{
    // Incrementing first means kSoundIdVoices itself is not handed out, though the id tests here
    // treat everything from it upwards as a handle.
    return ++g_AudioLastVoiceHandle;
}

// Prefers a queue's own voice, then a free or ended one, then a new one, and steals last. A free
// voice stays inactive until Audio_StartVoice succeeds, so a second call before that can return
// the same voice.
CNoise* Audio_AllocVoice(int32_t soundId, float priority)
{
    if (g_AudioOff)
        return nullptr;
    const bool oggSound = Audio_IsOggSound(Audio_GetSound(soundId));
    if (Audio_IsQueueId(soundId))
        if (CNoise* pVoice = Audio_FindQueueVoice(soundId))
            return pVoice;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        CNoise* pVoice = g_AudioVoices[i];
        // Even an inactive queue voice is passed over while buffers wait on its source, as reuse
        // would lose them.
        if (pVoice == nullptr || HoldsQueuedBuffers(pVoice))
            continue;
        if (!pVoice->m_active)
            return pVoice;
        // Whether an active Ogg voice has ended is not judged by its source's state.
        if (pVoice->m_oggVoice)
            continue;
        const int32_t state = Audio_VoiceSourceInt(pVoice, AL_SOURCE_STATE);
        if (state == AL_STOPPED || state == AL_INITIAL) {
            // A voice that ran out is cleaned up here, so its emitter and queue are settled before
            // the new sound moves in. A paused source matches neither state and keeps its voice.
            Audio_FinishVoice(pVoice);
            return pVoice;
        }
    }
    if (g_AudioVoices.Length() < s_voiceLimit) {
        auto* pVoice = new CNoise();
        // The index is the old table length, which keeps voice i on source i.
        pVoice->m_sourceIndex = g_AudioVoices.Length();
        g_AudioVoices.SetLength(pVoice->m_sourceIndex + 1);
        g_AudioVoices[pVoice->m_sourceIndex] = pVoice;
        return pVoice;
    }
    return StealVoice(priority, oggSound);
}

// Has three routes: a queue plays the buffers already on its source, an Ogg sound goes to the
// streamer, and another sound needs a mixer buffer of at least 1. If none starts, the voice comes
// off its emitter.
bool Audio_StartVoice(cAudio_Sound* pSound, CNoise* pVoice)
{
    if (g_AudioOff || pSound == nullptr || pVoice == nullptr)
        return false;
    const int32_t source = Audio_VoiceSource(pVoice);
    const bool ogg = Audio_IsOggSound(pSound);
    bool started = false;
    if (pSound->m_isQueue) {
        // The mask call names no source, so it has to come right before the play it is meant for.
        alcSetPlayMask(pVoice->m_listenerMask);
        alSourcePlay(source);
        started = true;
    } else if (ogg) {
        pSound->ResolveStreamPath();
        started = g_OggAudio.PlaySound(pSound, pVoice, -1) != -1;
    } else if (pSound->m_mixerBuffer >= 1) {
        // The buffer is bound before the offset is set, because the offset is a position within
        // it. Errors in these steps are printed and do not prevent the start.
        alSourcei(source, AL_BUFFER, pSound->m_mixerBuffer);
        alBufferSetName(pSound->m_mixerBuffer, pSound->m_fileName.c_str());
        if (const int32_t error = alGetError(); error != AL_NO_ERROR)
            g_pDebugConsole->Printf("Error setting audio sample buffer %d\n", error);
        alSourcei(source, AL_LOOPING, pVoice->m_loop ? 1 : 0);
        alSourcef(source, AL_SEC_OFFSET, pSound->m_startOffset);
        Audio_CheckError("Failed to set track position");
        alcSetPlayMask(pVoice->m_listenerMask);
        alSourcePlay(source);
        started = true;
    }
    if (started) {
        pVoice->m_hardStopRequested = false;
        // Written on each successful start, since the voice may have carried the other kind of
        // sound before.
        pVoice->m_oggVoice = ogg;
        pVoice->m_active = true;
    } else if (pVoice->m_pEmitter != nullptr) {
        pVoice->m_pEmitter->RemoveNoise(pVoice);
    }
    return started;
}

void Audio_StopVoice(CNoise* pVoice, bool hard)
{
    // An inactive queue voice may still be stopped, because its source can hold buffers without
    // having been started.
    if (g_AudioOff || pVoice == nullptr || (!pVoice->m_active && !Audio_IsQueueId(pVoice->m_soundId)))
        return;
    if (hard) {
        pVoice->m_hardStopRequested = true;
        if (VoiceIsOgg(pVoice)) {
            // The voice stays active with the request flag set; it is not finished on this path.
            g_OggAudio.Stop(pVoice->m_sourceIndex);
            return;
        }
        alSourceStop(Audio_VoiceSource(pVoice));
        if (const int32_t error = alGetError(); error != AL_NO_ERROR)
            g_pDebugConsole->Printf("Error stopping sound %d error code %d\n", pVoice->m_soundId, error);
        Audio_FinishVoice(pVoice);
        return;
    }
    // A repeated fading stop does not restart the countdown.
    if (pVoice->m_stopCountdown != 0)
        return;
    // A nonzero countdown hides the voice from Audio_FindVoice and Audio_FindQueueVoice, so a
    // queue played again meanwhile is not given this one back.
    pVoice->m_stopCountdown = 1;
    pVoice->m_gain = 0.0f;
    // The first voice to steal.
    pVoice->m_priority = -1e9f;
    alSourcef(Audio_VoiceSource(pVoice), AL_GAIN, 0.0f);
}

void Audio_StopSound(int32_t id)
{
    if (Audio_IsOff())
        return;
    if (id >= kSoundIdVoices) {
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i]; pVoice != nullptr && pVoice->m_soundId == id && !pVoice->m_hardStopRequested)
            Audio_StopVoice(pVoice, false);
}

void Audio_StopAll(bool hard)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        Audio_StopVoice(g_AudioVoices[i], hard);
}

namespace {
// An active voice playing an asset of the audio group.
bool PlaysGroup(const CNoise* pVoice, int32_t group)
{
    // Ids from kSoundIdBufferSounds upwards are not assets, so buffer sounds, queues and streams
    // belong to no group here.
    if (pVoice == nullptr || !pVoice->m_active || pVoice->m_soundId < 0 || pVoice->m_soundId >= kSoundIdBufferSounds)
        return false;
    const cAudio_Sound* pSound = Audio_GetSound(pVoice->m_soundId);
    return pSound != nullptr && pSound->m_group == group;
}
} // namespace

void Audio_StopGroup(int32_t group)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (PlaysGroup(g_AudioVoices[i], group))
            Audio_StopVoice(g_AudioVoices[i], false);
}

// A voice in a fading stop is still active, so right after Audio_StopGroup the group may not yet
// be silent.
bool Audio_GroupIsSilent(int32_t group)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (PlaysGroup(g_AudioVoices[i], group))
            return false;
    return true;
}

// Requires a voice, and a source that is not playing. m_soundId is left as it was, so a finished
// voice still matches its old sound by id; code that searches by id must check m_active too.
void Audio_FinishVoice(CNoise* pVoice)
{
    pVoice->m_active = false;
    pVoice->m_stopCountdown = 0;
    pVoice->m_hardStopRequested = false;
    if (pVoice->m_pEmitter != nullptr)
        pVoice->m_pEmitter->RemoveNoise(pVoice);
    // Reported before the source is emptied below, since setting buffer 0 removes the queued
    // buffers as well.
    if (Audio_IsQueueId(pVoice->m_soundId))
        Audio_PostQueueEvents(pVoice, pVoice->m_soundId, true);
    if (const int32_t source = Audio_VoiceSource(pVoice); source != 0)
        alSourcei(source, AL_BUFFER, 0);
}

CNoise* Audio_FindVoice(int32_t handle)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i];
            pVoice != nullptr && pVoice->m_active && pVoice->m_stopCountdown == 0 && pVoice->m_handle == handle)
            return pVoice;
    return nullptr;
}

CNoise* Audio_FindQueueVoice(int32_t queueId)
{
    // Inactive voices count as well, so buffers already queued on a source stay with their queue
    // until it starts.
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i];
            pVoice != nullptr && pVoice->m_stopCountdown == 0 && pVoice->m_soundId == queueId)
            return pVoice;
    return nullptr;
}

namespace {
// The sound of a voice that can be paused or resumed: it is active and its sound exists.
const cAudio_Sound* PausableSound(const CNoise* pVoice)
{
    return pVoice != nullptr && pVoice->m_active ? Audio_GetSound(pVoice->m_soundId) : nullptr;
}
} // namespace

void Audio_PauseVoice(CNoise* pVoice)
{
    const cAudio_Sound* pSound = PausableSound(pVoice);
    if (pSound == nullptr)
        return;
    // A paused voice remains active, which keeps it from being handed out as free.
    if (Audio_IsOggSound(pSound)) {
        g_OggAudio.Pause(pVoice->m_sourceIndex);
    } else if (Audio_VoiceSourceInt(pVoice, AL_SOURCE_STATE) == AL_PLAYING) {
        alSourcePause(Audio_VoiceSource(pVoice));
        if (const int32_t error = alGetError(); error != AL_NO_ERROR)
            g_pDebugConsole->Printf("Error pausing sound %d error code %d\n", pVoice->m_soundId, error);
    }
}

void Audio_ResumeVoice(CNoise* pVoice)
{
    const cAudio_Sound* pSound = PausableSound(pVoice);
    if (pSound == nullptr)
        return;
    if (Audio_IsOggSound(pSound)) {
        // Resuming plays from AL_PAUSED alone, because alSourcePlay on a source already playing
        // would restart it from the beginning.
        g_OggAudio.Resume(pVoice->m_sourceIndex, pVoice);
    } else if (Audio_VoiceSourceInt(pVoice, AL_SOURCE_STATE) == AL_PAUSED) {
        alcSetPlayMask(pVoice->m_listenerMask);
        alSourcePlay(Audio_VoiceSource(pVoice));
        if (const int32_t error = alGetError(); error != AL_NO_ERROR)
            g_pDebugConsole->Printf("Error resuming sound %d error code %d\n", pVoice->m_soundId, error);
    }
}

namespace {
// A sound id names every voice of the sound, a handle its one voice.
void ForVoicesOf(int32_t id, void (*action)(CNoise*))
{
    if (Audio_IsOff())
        return;
    if (id >= kSoundIdVoices) {
        // The lookup may give null, so an action must accept it; pause and resume do through
        // PausableSound.
        action(Audio_FindVoice(id));
        return;
    }
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i]; pVoice != nullptr && pVoice->m_soundId == id)
            action(pVoice);
}

void ForActiveVoices(void (*action)(CNoise*))
{
    if (Audio_IsOff())
        return;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i]; pVoice != nullptr && pVoice->m_active)
            action(pVoice);
}
} // namespace

void Audio_PauseSound(int32_t id) { ForVoicesOf(id, Audio_PauseVoice); }
void Audio_ResumeSound(int32_t id) { ForVoicesOf(id, Audio_ResumeVoice); }
void Audio_PauseAll() { ForActiveVoices(Audio_PauseVoice); }
// Nothing records who paused a voice, so this also resumes voices paused one by one through
// Audio_PauseSound.
void Audio_ResumeAll() { ForActiveVoices(Audio_ResumeVoice); }
