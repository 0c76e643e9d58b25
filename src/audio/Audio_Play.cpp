// The three ways to start a sound: plainly, at a point with its own falloff, and on an emitter.
#include "audio/AL_Api.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "core/Console.h"

using namespace ZqOpenAL;

namespace {

// The sound the id names, when it exists and its group is loaded; else the message is written
// and `failure` is what the play answers for it.
cAudio_Sound* PlayableSound(int32_t soundId, int32_t groupFailure, int32_t& failure)
{
    cAudio_Sound* pSound = Audio_GetSound(soundId);
    if (pSound == nullptr) {
        g_pDebugConsole->Printf("Error: no sound exists for soundid %d\n", soundId);
        // An unknown sound answers 0 from every kind of play; groupFailure does not apply to it.
        failure = 0;
        return nullptr;
    }
    if (!g_AudioGroupMan.IsLoaded(pSound->m_group)) {
        g_pDebugConsole->Printf("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), pSound->m_group);
        // Audio_PlaySoundSimple passes -1 here, the two positional plays pass 0.
        failure = groupFailure;
        return nullptr;
    }
    return pSound;
}

} // namespace

// Claims a voice and clears what its last sound left behind, without starting anything: the caller
// still sets up the source and calls Audio_StartVoice, or feeds it buffers in the case of a play
// queue. Null when no voice can be had for this priority.
CNoise* Audio_TakeVoice(int32_t soundId, int32_t loop, double priority)
{
    CNoise* pVoice = Audio_AllocVoice(soundId, float(priority));
    if (pVoice == nullptr)
        return nullptr;
    // A voice taken from an Ogg sound on another emitter may still be listed there.
    if (pVoice->m_pEmitter != nullptr)
        pVoice->m_pEmitter->RemoveNoise(pVoice);
    // A new handle for each play, so that one kept from the voice's earlier sound does not stand
    // for this one.
    pVoice->m_handle = Audio_NextVoiceHandle();
    pVoice->m_soundId = soundId;
    // Only a positive value loops; 0 and negative numbers play once.
    pVoice->m_loop = loop > 0;
    pVoice->m_priority = float(priority);
    pVoice->m_pitch = 1.0f;
    pVoice->m_gain = 1.0f;
    // An end time of 0 means no fade. Together with the countdown below, this keeps a fade or
    // fading stop of the previous sound from acting on the new one.
    pVoice->m_fadeEndTime = 0;
    pVoice->m_stopCountdown = 0;
    pVoice->m_listenerMask = Audio_GetDefaultListenerMask();
    return pVoice;
}

namespace {

// What a positional voice starts with: world coordinates, the falloff model and its values.
void SetPositional(int32_t source, float gain, float pitch, float reference, float maximum, float factor)
{
    // Sources are reused, and a plain or queued sound leaves this at 1, which would make the
    // coordinates relative to the listener.
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    // Set for every positional play because a queue's voice leaves its source with AL_NONE, which
    // ignores distance.
    alSourcei(source, AL_DISTANCE_MODEL, Audio_CurrentDistanceModel());
    alSourcef(source, AL_GAIN, gain);
    alSourcef(source, AL_PITCH, pitch);
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
}

} // namespace

// Plays a sound that stays with the listener: the source is relative and sits at zero, so the
// listener's own movement does not change where it is heard.
int32_t Audio_PlaySoundSimple(int32_t soundId, double priority, int32_t loop)
{
    if (Audio_IsOff())
        return -1;
    int32_t failure = -1;
    cAudio_Sound* pSound = PlayableSound(soundId, -1, failure);
    if (pSound == nullptr)
        return failure;
    // A queue whose voice is already playing is not started a second time. In any other state it
    // goes on and takes a voice like other sounds.
    if (pSound->m_isQueue)
        if (const CNoise* pQueueVoice = Audio_FindQueueVoice(soundId);
            pQueueVoice != nullptr && Audio_VoiceSourceInt(pQueueVoice, AL_SOURCE_STATE) == AL_PLAYING)
            return -1;
    // Taken only after the checks have passed, so a play that fails them cannot cost another sound
    // its voice.
    CNoise* pVoice = Audio_TakeVoice(soundId, loop, priority);
    if (pVoice == nullptr)
        return -1;
    const int32_t source = Audio_VoiceSource(pVoice);
    // Errors left by earlier calls are reported here, so the next report concerns the source
    // settings in between.
    Audio_ReportPendingError("Error before playing sample %d\n");
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(source, AL_GAIN, pSound->m_gain);
    alSourcef(source, AL_PITCH, pSound->m_pitch);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    Audio_ReportPendingError("Error playing simple sound %d\n");
    // Started last, so that the first samples are already heard with the right gain, pitch and
    // place.
    Audio_StartVoice(pSound, pVoice);
    return pVoice->m_handle;
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float falloffReference, float falloffMaximum,
                          float falloffFactor, int32_t loop, double priority)
{
    if (Audio_IsOff())
        return -1;
    int32_t failure = -1;
    cAudio_Sound* pSound = PlayableSound(soundId, 0, failure);
    if (pSound == nullptr)
        return failure;
    CNoise* pVoice = Audio_TakeVoice(soundId, loop, priority);
    if (pVoice == nullptr)
        return -1;
    const int32_t source = Audio_VoiceSource(pVoice);
    Audio_ReportPendingError("Error prior to playing sample %d\n");
    SetPositional(source, pSound->m_gain, pSound->m_pitch, falloffReference, falloffMaximum, falloffFactor);
    Audio_ReportPendingError("Error playing sample %d\n");
    alSource3f(source, AL_POSITION, x, y, z);
    // The point does not move, and the source may still carry the velocity of an emitter it played
    // for before.
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    Audio_ReportPendingError("Error updating audio sample position %d\n");
    Audio_StartVoice(pSound, pVoice);
    return pVoice->m_handle;
}

int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, double priority)
{
    Audio_ReportPendingError("Error prior to playing sample 2 %d\n");
    // An index outside the table fails without a message; one inside it that is not in use gets
    // the message below.
    if (Audio_IsOff() || emitter < 0 || emitter >= g_AudioEmitters.Length())
        return -1;
    CEmitter* pEmitter = Audio_GetEmitter(emitter);
    if (pEmitter == nullptr || !pEmitter->m_inUse) {
        g_pDebugConsole->Printf("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitter);
        return -1;
    }
    int32_t failure = -1;
    cAudio_Sound* pSound = PlayableSound(soundId, 0, failure);
    if (pSound == nullptr)
        return failure;
    CNoise* pVoice = Audio_TakeVoice(soundId, loop, priority);
    if (pVoice == nullptr)
        return -1;
    // Comes after Audio_TakeVoice, which has taken the voice off any emitter it was still listed
    // on.
    pEmitter->AddNoise(pVoice);
    const int32_t source = Audio_VoiceSource(pVoice);
    Audio_ReportPendingError("Error prior to playing sample %d\n");
    // Sound and emitter values multiply: a sound gain of 0.5 on an emitter with gain 0.8 plays at
    // 0.4, and pitch combines the same way. The falloff values come from the emitter alone.
    SetPositional(source, pSound->m_gain * pEmitter->m_gain, pEmitter->m_pitch * pSound->m_pitch,
                  pEmitter->m_referenceDistance, pEmitter->m_maxDistance, pEmitter->m_falloffFactor);
    alSource3f(source, AL_POSITION, pEmitter->m_x, pEmitter->m_y, pEmitter->m_z);
    alSource3f(source, AL_VELOCITY, pEmitter->m_vx, pEmitter->m_vy, pEmitter->m_vz);
    Audio_ReportPendingError("Error playing sample %d\n");
    Audio_StartVoice(pSound, pVoice);
    return pVoice->m_handle;
}
