// Gains with timed fades, pitch and listener masks of sounds and voices.
#include "audio/AL_Api.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Fade.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "core/CommandLine_Switches.h"
#include "core/Timing.h"

using namespace ZqOpenAL;

namespace {

// Every pitch a script sets is clamped to this range.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

// A voice whose source hears gain and pitch changes at once.
bool Audible(const CNoise* pVoice)
{
    return pVoice != nullptr && pVoice->m_active && pVoice->m_stopCountdown == 0 && Audio_VoiceSource(pVoice) != 0;
}

// With milliseconds a fade starts; without, the gain is set at once (ending any fade) and
// `apply` hands it on. Negative gains are 0.
template <typename T>
void SetGain(T& owner, double gain, double milliseconds, bool onlyWhenChanged, void (*apply)(T&))
{
    // Written as a test for above zero so that NaN becomes 0 as well as negative gains.
    const float target = gain > 0.0 ? float(gain) : 0.0f;
    if (milliseconds != 0.0) {
        Audio_StartFade(owner, target, milliseconds, Timing_Time());
        return;
    }
    // An equal gain is not enough to skip: a running fade may be passing through that very value
    // and must still be ended. An end time of 0 means no fade is running.
    if (onlyWhenChanged && target == owner.m_gain && owner.m_fadeEndTime == 0)
        return;
    owner.m_gain = target;
    owner.m_fadeEndTime = 0;
    apply(owner);
}

void ApplyVoiceGain(CNoise& voice)
{
    // The gain is already stored in the voice; a voice with no source or on its way to a stop just
    // gets no write to the mixer.
    if (Audible(&voice))
        alSourcef(Audio_VoiceSource(&voice), AL_GAIN, Audio_VoiceMixGain(&voice));
}

// A sound keeps no list of its voices, so the whole voice table is searched for those whose id
// leads to this record.
void ApplySoundGain(cAudio_Sound& sound)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i]; Audible(pVoice) && Audio_GetSound(pVoice->m_soundId) == &sound)
            ApplyVoiceGain(*pVoice);
}

} // namespace

// The three gains multiply: a sound at 0.5, a voice at 0.8 and an emitter at 0.5 give 0.2. A
// missing sound or emitter counts as 1.
float Audio_VoiceMixGain(const CNoise* pVoice)
{
    const cAudio_Sound* pSound = Audio_GetSound(pVoice->m_soundId);
    float gain = (pSound != nullptr ? pSound->m_gain : 1.0f) * pVoice->m_gain;
    if (pVoice->m_pEmitter != nullptr)
        gain *= pVoice->m_pEmitter->m_gain;
    return gain;
}

double Audio_GetSoundGain(int32_t id)
{
    if (Audio_IsOff())
        return 0.0;
    // Ids from 400000 up are voices, and those below are sounds. The same split decides in the
    // setters and the pitch functions.
    if (id >= kSoundIdVoices) {
        const CNoise* pVoice = Audio_FindVoice(id);
        return pVoice != nullptr ? pVoice->m_gain : 0.0;
    }
    const cAudio_Sound* pSound = Audio_GetSound(id);
    return pSound != nullptr ? pSound->m_gain : 0.0;
}

void Audio_SetSoundGain(int32_t id, double gain, double milliseconds)
{
    if (Audio_IsOff())
        return;
    if (id >= kSoundIdVoices) {
        // A voice's gain is written to its source even when unchanged, while a sound's is skipped,
        // which saves the search through all voices.
        Audio_SetVoiceGain(Audio_FindVoice(id), gain, milliseconds);
        return;
    }
    if (cAudio_Sound* pSound = Audio_GetSound(id))
        SetGain(*pSound, gain, milliseconds, true, ApplySoundGain);
}

void Audio_SetVoiceGain(CNoise* pVoice, double gain, double milliseconds)
{
    if (g_AudioOff || pVoice == nullptr)
        return;
    SetGain(*pVoice, gain, milliseconds, false, ApplyVoiceGain);
}

// An asset's index in the table is also its sound id, so it can be passed straight on. Buffer
// sounds, queues and streams are not in this table and keep their gain.
void Audio_SetGroupGain(int32_t group, double gain, double milliseconds)
{
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i)
        if (const cAudio_Sound* pSound = g_AudioAssets[i]; pSound != nullptr && pSound->m_group == group)
            Audio_SetSoundGain(i, gain, milliseconds);
}

double Audio_GetSoundPitch(int32_t id)
{
    // Unknown ids and silent audio answer 1, the pitch that changes nothing, where the gain query
    // answers 0.
    if (Audio_IsOff())
        return 1.0;
    if (id >= kSoundIdVoices) {
        const CNoise* pVoice = Audio_FindVoice(id);
        return pVoice != nullptr ? pVoice->m_pitch : 1.0;
    }
    const cAudio_Sound* pSound = Audio_GetSound(id);
    return pSound != nullptr ? pSound->m_pitch : 1.0;
}

void Audio_SetSoundPitch(int32_t id, double value)
{
    if (Audio_IsOff())
        return;
    float pitch = float(value);
    // The negated test also catches NaN, which would pass a plain less-than check. So 0 and NaN
    // become 0.0039, and 1000 becomes 256.
    if (!(pitch >= kMinPitch))
        pitch = kMinPitch;
    if (pitch > kMaxPitch)
        pitch = kMaxPitch;
    if (id >= kSoundIdVoices) {
        if (CNoise* pVoice = Audio_FindVoice(id)) {
            pVoice->m_pitch = pitch;
            alSourcef(Audio_VoiceSource(pVoice), AL_PITCH, pitch);
        }
        return;
    }
    if (cAudio_Sound* pSound = Audio_GetSound(id))
        pSound->m_pitch = pitch;
    // Voices already playing the sound are updated too; inactive ones and those counting down to a
    // stop are left alone.
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        const CNoise* pVoice = g_AudioVoices[i];
        if (pVoice == nullptr || pVoice->m_soundId != id || !pVoice->m_active || pVoice->m_stopCountdown != 0)
            continue;
        // A sound set to 2.0 on an emitter at 0.5 plays at 1.0; without an emitter the factor is
        // 1.
        const float emitterPitch = pVoice->m_pEmitter != nullptr ? pVoice->m_pEmitter->m_pitch : 1.0f;
        alSourcef(Audio_VoiceSource(pVoice), AL_PITCH, pitch * emitterPitch);
    }
}

uint32_t Audio_GetVoiceListenerMask(int32_t id)
{
    // An id below the voice range is never looked up and answers the mask 1, as does a voice that
    // is gone.
    const CNoise* pVoice = Audio_IsOff() || id < kSoundIdVoices ? nullptr : Audio_FindVoice(id);
    return pVoice != nullptr ? pVoice->m_listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask)
{
    CNoise* pVoice = Audio_IsOff() || id < kSoundIdVoices ? nullptr : Audio_FindVoice(id);
    if (pVoice == nullptr)
        return;
    // Kept in the voice for the getter and handed to the source for the mixer.
    pVoice->m_listenerMask = mask;
    alSourceSetMask(Audio_VoiceSource(pVoice), mask);
}
