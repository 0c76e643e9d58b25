// Play queues: their records, feeding buffer sounds to the queue's voice, and the events that
// report each finished buffer.
#include "audio/Audio_Play_Queue.h"

#include "audio/AL_Api.h"
#include "audio/Audio_Buffer_Sound.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Runtime_Sounds.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "core/Console.h"
#include "data/DS_Native.h"
#include "game/Run_Loop.h"
#include "vm/RuntimeError.h"

#include <algorithm>

using namespace ZqOpenAL;

namespace {

// The Other event the game hears a finished buffer by.
constexpr int32_t kPlayQueueEvent = 74;
// A queue's voice is stolen only by sounds of a higher priority.
constexpr float kQueueVoicePriority = 10.0f;
// The same distance that Audio_PlaySoundSimple gives a plain sound.
constexpr float kQueueMaxDistance = 100000.0f;

// Turns a queue id into its record. An id below the base would give a negative slot, so the range
// is tested before the table is read; a freed slot answers null as well.
cAudio_Sound* QueueRecord(int32_t queue)
{
    const int32_t slot = queue - kSoundIdQueues;
    if (queue < kSoundIdQueues || queue >= kSoundIdStreams || slot >= g_AudioQueues.Length())
        return nullptr;
    return g_AudioQueues[slot];
}

// The queue's voice, while it still is one: a voice whose queue had run dry may have been given
// to another sound since, and its buffers must not join that sound.
CNoise* QueueVoice(cAudio_Sound* pQueue, int32_t queue)
{
    // Audio_TakeVoice overwrites m_soundId, so a different id here shows that the voice has
    // changed hands.
    if (pQueue->m_pQueueVoice != nullptr && pQueue->m_pQueueVoice->m_soundId != queue)
        pQueue->m_pQueueVoice = nullptr;
    return pQueue->m_pQueueVoice;
}

// A voice set up for the queue's buffers, heard as a plain sound; not started.
CNoise* MakeQueueVoice(cAudio_Sound* pQueue, int32_t queue)
{
    // Taken under the queue's own id, which QueueVoice compares later and which makes
    // Audio_PostQueueEvents report the finished buffers.
    CNoise* pVoice = Audio_TakeVoice(queue, 0, kQueueVoicePriority);
    if (pVoice == nullptr)
        return nullptr;
    const int32_t source = Audio_VoiceSource(pVoice);
    alSourcef(source, AL_MAX_DISTANCE, kQueueMaxDistance);
    alSourcef(source, AL_GAIN, pQueue->m_gain);
    alSourcef(source, AL_PITCH, pQueue->m_pitch);
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    // Switches off weakening by distance for this source. SetPositional sets the model again when
    // the source later serves a positional sound.
    alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
    pQueue->m_pQueueVoice = pVoice;
    return pVoice;
}

void PostFinished(int32_t queue, int32_t buffer, bool shutdown)
{
    // Tested before the map is made, since without a receiver nobody would take the map over.
    if (g_pPostAsyncEvent == nullptr)
        return;
    const int32_t map = DsMap_CreateFromPairs(3, "queue_id", double(queue), nullptr, "buffer_id", double(buffer), nullptr,
                                              "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
    g_pPostAsyncEvent(map, kPlayQueueEvent);
}

} // namespace

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channelMode)
{
    // Both checks come before a slot is taken, so a refused call leaves no record behind.
    if (channelMode != kBufferSoundMono && channelMode != kBufferSoundStereo && channelMode != kBufferSound3D) {
        RuntimeError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (format != kBufferSoundU8 && format != kBufferSoundS16) {
        RuntimeError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    const int32_t slot = Audio_TakeSlot(g_AudioQueues, 1);
    cAudio_Sound* pQueue = g_AudioQueues[slot];
    pQueue->m_mixerBuffer = -1;
    pQueue->m_channels = 1;
    pQueue->m_length = 0.0f;
    // A rate outside the limits is moved to the nearer one and not refused: 500 becomes 1000 and
    // 96000 becomes 48000.
    pQueue->m_sampleRate = std::clamp(rate, kBufferSoundMinRate, kBufferSoundMaxRate);
    pQueue->m_queueFormat = format;
    pQueue->m_queueChannelMode = channelMode;
    // No voice is held yet; the first Audio_QueueSound makes one, so an unused queue costs no
    // mixer source.
    pQueue->m_pQueueVoice = nullptr;
    pQueue->m_isQueue = true;
    const int32_t id = kSoundIdQueues + slot;
    g_pDebugConsole->Printf("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length)
{
    if (Audio_IsOff())
        return -1;
    cAudio_Sound* pQueue = QueueRecord(queue);
    if (pQueue == nullptr) {
        g_pDebugConsole->Printf("audio_queue_buffer_sound : Invalid queue id: %d\n", queue);
        return -1;
    }
    // Format, rate and channel mode come from the queue and not from the caller, because OpenAL
    // wants all buffers queued on one source to share a format.
    const int32_t sound = Audio_CreateBufferSound(buffer, pQueue->m_queueFormat, pQueue->m_sampleRate, offset, length,
                                                  pQueue->m_queueChannelMode);
    cAudio_Sound* pSound = Audio_GetSound(sound);
    if (sound < 0 || pSound == nullptr) {
        g_pDebugConsole->Printf("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", sound);
        return -1;
    }
    CNoise* pVoice = QueueVoice(pQueue, queue);
    // Happens on the first call, and again when the earlier voice has gone to another sound.
    if (pVoice == nullptr)
        pVoice = MakeQueueVoice(pQueue, queue);
    if (pVoice == nullptr) {
        // Every voice is busy with a priority the queue cannot take over: nothing is queued.
        Audio_FreeBufferSound(sound);
        g_pDebugConsole->Printf("audio_queue_buffer_sound : no voice available for queue %d\n", queue);
        return -1;
    }
    const int32_t source = Audio_VoiceSource(pVoice);
    // With no mixer buffer there is nothing to queue, yet the voice's handle is still returned.
    if (pSound->m_mixerBuffer != 0) {
        alSourceQueueBuffers(source, 1, &pSound->m_mixerBuffer);
        // Reading the error also clears it, so the test after this block covers only what follows.
        if (alGetError() != AL_NO_ERROR)
            g_pDebugConsole->Printf("audio_queue_buffer_sound : OpenAL Error queueing buffer %d\n", pSound->m_mixerBuffer);
        // OpenAL never counts buffers of a looping source as processed, so a looping queue would
        // report none of them finished.
        alSourcei(source, AL_LOOPING, 0);
    }
    if (alGetError() != AL_NO_ERROR)
        g_pDebugConsole->Printf("audio_queue_buffer_sound : OpenAL Error playing queued sound %d\n", queue);
    // The buffers are only queued here; this function makes no call to start the voice.
    return pVoice->m_handle;
}

void Audio_PostQueueEvents(CNoise* pVoice, int32_t queueId, bool shutdown)
{
    if (pVoice == nullptr)
        return;
    const int32_t source = Audio_VoiceSource(pVoice);
    // Read once, then that many buffers are taken off one at a time. OpenAL hands back the oldest
    // first, so the events follow the order of queueing.
    const int32_t processed = Audio_VoiceSourceInt(pVoice, AL_BUFFERS_PROCESSED);
    for (int32_t i = 0; i < processed; ++i) {
        int32_t mixerBuffer = 0;
        alSourceUnqueueBuffers(source, 1, &mixerBuffer);
        // Remains -1 in the event when the mixer buffer belongs to no buffer sound.
        int32_t buffer = -1;
        const int32_t slot = mixerBuffer != 0 ? Audio_FindBufferSoundByMixerBuffer(mixerBuffer) : -1;
        if (slot >= 0) {
            // Read before the buffer sound is freed, because the number is kept in its record.
            buffer = g_AudioBufferSounds[slot]->m_sourceBuffer;
            Audio_FreeBufferSound(kSoundIdBufferSounds + slot);
        }
        // Decided by what the voice plays now, not by queueId: for another kind of sound the
        // finished buffers are still removed and freed, but no event is posted.
        if (Audio_IsQueueId(pVoice->m_soundId))
            PostFinished(queueId, buffer, shutdown);
    }
}

int32_t Audio_FreePlayQueue(int32_t queue)
{
    cAudio_Sound* pQueue = QueueRecord(queue);
    if (pQueue == nullptr)
        return 0;
    if (CNoise* pVoice = QueueVoice(pQueue, queue)) {
        // Played and stopped, every buffer still queued counts as finished.
        const int32_t source = Audio_VoiceSource(pVoice);
        // Stopping alone is not enough: OpenAL ignores a stop on a source that has never played,
        // and its buffers would not count as processed.
        alSourcePlay(source);
        alSourceStop(source);
        // Must come before the voice is stopped and the record deleted, while source and queue can
        // still be matched to the buffers.
        Audio_PostQueueEvents(pVoice, queue, true);
        Audio_StopVoice(pVoice, true);
    }
    // The slot is emptied, not removed, so the ids of the other queues stay valid.
    delete g_AudioQueues[queue - kSoundIdQueues];
    g_AudioQueues[queue - kSoundIdQueues] = nullptr;
    return 1;
}
