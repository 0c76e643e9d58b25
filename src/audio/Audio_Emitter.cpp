// Emitters, their voice lists and their step in the audio tick; the default listener mask and the
// falloff model.
#include "audio/Audio_Emitter.h"

#include "audio/AL_Api.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"

using namespace ZqOpenAL;

// Keeps script-placed emitters in a table indexed by id and carries their values to the mixer
// sources of the voices playing on them. AddNoise and RemoveNoise link and unlink voices; the
// audio tick then pushes position and velocity to the sources, while the pitch and falloff setters
// write to the sources at once. Freeing an emitter only clears its in-use flag: the object and its
// voice list stay in the slot until Audio_CreateEmitter resets it for the next owner, so ids are
// reused.
cOwningArrayDelete<CEmitter*> g_AudioEmitters;

namespace {

// Read by CEmitter::Reset, so a change reaches emitters created afterwards and leaves existing
// ones as they are.
uint32_t s_defaultListenerMask = kDefaultListenerMask;
// The number as last set, even when it is outside the table below; readers must check the range
// before indexing.
int32_t s_falloffModel = 0;

// Indexed by the script's falloff number, so the order is part of the interface: 0 is no
// attenuation, 4 is AL_LINEAR_DISTANCE_CLAMPED, 8 is AL_EXPONENT_DISTANCE_FADE.
constexpr int32_t kDistanceModels[] = {AL_NONE,
                                       AL_INVERSE_DISTANCE,
                                       AL_INVERSE_DISTANCE_CLAMPED,
                                       AL_LINEAR_DISTANCE,
                                       AL_LINEAR_DISTANCE_CLAMPED,
                                       AL_EXPONENT_DISTANCE,
                                       AL_EXPONENT_DISTANCE_CLAMPED,
                                       AL_INVERSE_DISTANCE_FADE,
                                       AL_EXPONENT_DISTANCE_FADE};
constexpr int32_t kModelCount = int32_t(sizeof kDistanceModels / sizeof kDistanceModels[0]);

// Slots added when the table is full: with ids 0 to 7 all in use, the next create lengthens the
// table to 16 and returns 8.
constexpr int32_t kGrowBy = 8;

// The emitter of an id while audio is on; null for an id outside the table or an empty slot.
CEmitter* EmitterWhileOn(int32_t emitter)
{
    return Audio_IsOff() ? nullptr : Audio_GetEmitter(emitter);
}

// A voice whose sound still sounds: an Ogg voice, or a source that is playing or paused.
bool StillSounds(const CNoise* pVoice)
{
    if (!pVoice->m_active || Audio_GetSound(pVoice->m_soundId) == nullptr)
        return false;
    // An Ogg voice counts as sounding for as long as it is active and its sound exists; its source
    // state is not asked.
    if (pVoice->m_oggVoice)
        return true;
    // Initial and stopped sources both count as ended, while a paused one keeps its place on the
    // emitter.
    const int32_t state = Audio_VoiceSourceInt(pVoice, AL_SOURCE_STATE);
    return state == AL_PLAYING || state == AL_PAUSED;
}

} // namespace

void CEmitter::Reset()
{
    m_x = m_y = m_z = 0.0f;
    m_vx = m_vy = m_vz = 0.0f;
    m_inUse = false;
    m_referenceDistance = 100.0f;
    m_maxDistance = 100000.0f;
    m_falloffFactor = 1.0f;
    m_gain = 1.0f;
    m_pitch = 1.0f;
    // Taken from the current default rather than the member initialiser's 1, so a reused slot does
    // not inherit its former owner's mask.
    m_listenerMask = s_defaultListenerMask;
    // The voices still listed go on playing without their emitter.
    for (int32_t i = 0; i < m_voices.Length(); ++i)
        if (m_voices[i] != nullptr && m_voices[i]->m_pEmitter == this)
            m_voices[i]->m_pEmitter = nullptr;
    m_voices.SetLength(0);
}

// Reuses the first slot that is empty or holds an inactive voice and grows the list only when
// there is none, which keeps it about as long as the most voices held at once. The mask is copied
// here, so a later change of the emitter's mask does not reach this voice.
void CEmitter::AddNoise(CNoise* pVoice)
{
    pVoice->m_pEmitter = this;
    pVoice->m_listenerMask = m_listenerMask;
    for (int32_t i = 0; i < m_voices.Length(); ++i)
        if (m_voices[i] == nullptr || !m_voices[i]->m_active) {
            // The back pointer is cleared only if it still names this emitter: a stale entry may
            // be a voice that has since been attached to another one.
            if (m_voices[i] != nullptr && m_voices[i]->m_pEmitter == this)
                m_voices[i]->m_pEmitter = nullptr;
            m_voices[i] = pVoice;
            return;
        }
    m_voices.SetLength(m_voices.Length() + 1);
    m_voices[m_voices.Length() - 1] = pVoice;
}

void CEmitter::RemoveNoise(CNoise* pVoice)
{
    for (int32_t i = 0; i < m_voices.Length(); ++i)
        if (m_voices[i] == pVoice) {
            // The slot is emptied, not closed up, so the other voices keep their indexes and
            // AddNoise can fill the gap.
            m_voices[i] = nullptr;
            break;
        }
    pVoice->m_pEmitter = nullptr;
}

// Velocity is sent along with position because the mixer derives Doppler shift from it; it does
// not move the emitter, whose position changes only when it is set.
void CEmitter::Tick()
{
    for (int32_t i = 0; i < m_voices.Length(); ++i) {
        CNoise* pVoice = m_voices[i];
        if (pVoice == nullptr)
            continue;
        if (StillSounds(pVoice)) {
            const int32_t source = Audio_VoiceSource(pVoice);
            alSource3f(source, AL_POSITION, m_x, m_y, m_z);
            alSource3f(source, AL_VELOCITY, m_vx, m_vy, m_vz);
            // Reading the error also clears the latch, so a failure is reported for this voice and
            // not blamed on the next one.
            if (const int32_t error = alGetError(); error != AL_NO_ERROR)
                g_pDebugConsole->Printf("Error updating audio emitter %d\n", error);
            continue;
        }
        // The sound ended: the source is left as it is, its slot is free for the next voice.
        pVoice->m_active = false;
        // Stop state is cleared too, so a fade-out that was still counting down does not carry
        // over into the next use of the voice.
        pVoice->m_stopCountdown = 0;
        pVoice->m_hardStopRequested = false;
        pVoice->m_pEmitter = nullptr;
        m_voices[i] = nullptr;
    }
}

CEmitter* Audio_GetEmitter(int32_t emitter)
{
    // Does not look at m_inUse, so a freed emitter is still found here; callers that care must
    // test the flag themselves.
    return emitter >= 0 && emitter < g_AudioEmitters.Length() ? g_AudioEmitters[emitter] : nullptr;
}

int32_t Audio_CreateEmitter()
{
    if (Audio_IsOff())
        return -1;
    // Takes the lowest slot that is empty or no longer in use, so the id of a freed emitter can
    // come back for a new one.
    int32_t slot = 0;
    while (slot < g_AudioEmitters.Length() && g_AudioEmitters[slot] != nullptr && g_AudioEmitters[slot]->m_inUse)
        ++slot;
    if (slot == g_AudioEmitters.Length())
        g_AudioEmitters.SetLength(slot + kGrowBy);
    if (g_AudioEmitters[slot] == nullptr)
        g_AudioEmitters[slot] = new CEmitter();
    CEmitter* pEmitter = g_AudioEmitters[slot];
    // Must come before the flag is set, since Reset clears it. It also lets go of voices still
    // fading out from the slot's previous use.
    pEmitter->Reset();
    pEmitter->m_inUse = true;
    return slot;
}

void Audio_FreeEmitter(int32_t emitter)
{
    CEmitter* pEmitter = EmitterWhileOn(emitter);
    if (pEmitter == nullptr)
        return;
    // The voices fade out with the emitter's gain still applied; the list keeps them.
    for (int32_t i = 0; i < pEmitter->m_voices.Length(); ++i) {
        const CNoise* pVoice = pEmitter->m_voices[i];
        // Voices with a running countdown are already stopping and are not stopped a second time.
        if (pVoice != nullptr && pVoice->m_active && pVoice->m_stopCountdown == 0 && Audio_VoiceSource(pVoice) != 0)
            Audio_StopSound(pVoice->m_handle);
    }
    // Ends the ticking of this emitter, so voices still fading stay where they were last placed.
    pEmitter->m_inUse = false;
}

bool Audio_EmitterExists(int32_t emitter)
{
    const CEmitter* pEmitter = g_AudioOff ? nullptr : Audio_GetEmitter(emitter);
    return pEmitter != nullptr && pEmitter->m_inUse;
}

void Audio_SetEmitterGain(int32_t emitter, float gain)
{
    CEmitter* pEmitter = EmitterWhileOn(emitter);
    // Zero is allowed and means silence; negative values and NaN fail the comparison and leave the
    // old gain. Only the field changes here, no source is written.
    if (pEmitter != nullptr && gain >= 0.0f)
        pEmitter->m_gain = gain;
}

void Audio_SetEmitterPitch(int32_t emitter, float pitch)
{
    CEmitter* pEmitter = EmitterWhileOn(emitter);
    // Written as a negated comparison so that NaN is refused along with negative pitches.
    if (pEmitter == nullptr || !(pitch >= 0.0f))
        return;
    pEmitter->m_pitch = pitch;
    for (int32_t i = 0; i < pEmitter->m_voices.Length(); ++i) {
        const CNoise* pVoice = pEmitter->m_voices[i];
        if (pVoice == nullptr || !pVoice->m_active || pVoice->m_stopCountdown != 0 || Audio_VoiceSource(pVoice) == 0)
            continue;
        // The source gets the product of both pitches: an emitter at 2.0 playing a sound at 0.5
        // sounds at 1.0.
        if (const cAudio_Sound* pSound = Audio_GetSound(pVoice->m_soundId))
            alSourcef(Audio_VoiceSource(pVoice), AL_PITCH, pitch * pSound->m_pitch);
    }
}

void Audio_SetEmitterPosition(int32_t emitter, float x, float y, float z)
{
    if (CEmitter* pEmitter = EmitterWhileOn(emitter)) {
        pEmitter->m_x = x;
        pEmitter->m_y = y;
        pEmitter->m_z = z;
    }
}

void Audio_SetEmitterVelocity(int32_t emitter, float vx, float vy, float vz)
{
    if (CEmitter* pEmitter = EmitterWhileOn(emitter)) {
        pEmitter->m_vx = vx;
        pEmitter->m_vy = vy;
        pEmitter->m_vz = vz;
    }
}

void Audio_SetEmitterFalloff(int32_t emitter, float reference, float maximum, float factor)
{
    CEmitter* pEmitter = EmitterWhileOn(emitter);
    if (pEmitter == nullptr)
        return;
    pEmitter->m_referenceDistance = reference;
    pEmitter->m_maxDistance = maximum;
    pEmitter->m_falloffFactor = factor;
    // The values are stored above for voices started later; this loop brings the ones already
    // sounding into line.
    for (int32_t i = 0; i < pEmitter->m_voices.Length(); ++i) {
        const CNoise* pVoice = pEmitter->m_voices[i];
        if (pVoice == nullptr || !StillSounds(pVoice))
            continue;
        const int32_t source = Audio_VoiceSource(pVoice);
        alSourcef(source, AL_MAX_DISTANCE, maximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        if (const int32_t error = alGetError(); error != AL_NO_ERROR)
            g_pDebugConsole->Printf("Error updating audio emitter %d\n", error);
    }
}

void Audio_SetEmitterListenerMask(int32_t emitter, uint32_t mask)
{
    // Voices already on the emitter keep the mask AddNoise gave them.
    if (CEmitter* pEmitter = EmitterWhileOn(emitter))
        pEmitter->m_listenerMask = mask;
}

float Audio_GetEmitterGain(int32_t emitter)
{
    const CEmitter* pEmitter = EmitterWhileOn(emitter);
    return pEmitter != nullptr ? pEmitter->m_gain : 0.0f;
}

float Audio_GetEmitterPitch(int32_t emitter)
{
    const CEmitter* pEmitter = EmitterWhileOn(emitter);
    // The neutral factor, so a missing emitter leaves a pitch multiplied by it unchanged.
    return pEmitter != nullptr ? pEmitter->m_pitch : 1.0f;
}

float Audio_GetEmitterCoordinate(int32_t emitter, int32_t which)
{
    const CEmitter* pEmitter = EmitterWhileOn(emitter);
    if (pEmitter == nullptr)
        return 0.0f;
    // The order fixes the meaning of `which`: 3 picks m_vx, and 6 or a negative number yields 0.
    const float values[] = {pEmitter->m_x, pEmitter->m_y, pEmitter->m_z, pEmitter->m_vx, pEmitter->m_vy, pEmitter->m_vz};
    return which >= 0 && which < 6 ? values[which] : 0.0f;
}

uint32_t Audio_GetEmitterListenerMask(int32_t emitter)
{
    const CEmitter* pEmitter = EmitterWhileOn(emitter);
    return pEmitter != nullptr ? pEmitter->m_listenerMask : 1;
}

int32_t AudioEmitter_Count()
{
    int32_t count = 0;
    for (int32_t i = 0; i < g_AudioEmitters.Length(); ++i)
        count += g_AudioEmitters[i] != nullptr ? 1 : 0;
    // Freed emitters are included, because their objects stay in the table: creating one and
    // freeing it still gives 1.
    return count;
}

void Audio_TickEmitters()
{
    for (int32_t i = 0; i < g_AudioEmitters.Length(); ++i)
        if (CEmitter* pEmitter = g_AudioEmitters[i]; pEmitter != nullptr && pEmitter->m_inUse)
            pEmitter->Tick();
}

uint32_t Audio_GetDefaultListenerMask()
{
    return s_defaultListenerMask;
}

void Audio_SetDefaultListenerMask(uint32_t mask)
{
    s_defaultListenerMask = mask;
}

void Audio_SetFalloffModel(int32_t model)
{
    if (g_AudioOff)
        return;
    // Stored before the range check, so after an unknown number the mixer keeps its former model
    // while Audio_CurrentDistanceModel reports -1.
    s_falloffModel = model;
    if (model >= 0 && model < kModelCount)
        alDistanceModel(kDistanceModels[model]);
    else
        g_pDebugConsole->Printf("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_CurrentDistanceModel()
{
    if (s_falloffModel >= 0 && s_falloffModel < kModelCount)
        return kDistanceModels[s_falloffModel];
    g_pDebugConsole->Printf("Audio falloff is an unknown model\n");
    return -1;
}
