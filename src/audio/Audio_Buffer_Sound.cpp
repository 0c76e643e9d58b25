// Buffer sounds: making a mixer buffer over a range of a script buffer's bytes, and freeing it.
#include "audio/Audio_Buffer_Sound.h"

#include "audio/AL_Api.h"
#include "audio/AL_Context.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Runtime_Sounds.h"
#include "audio/Audio_Voices.h"
#include "core/Console.h"
#include "data/Buffer_Table.h"
#include "vm/RuntimeError.h"

#include <algorithm>

namespace {

// The buffer-sound table grows by this many slots when full.
constexpr int32_t kBufferSoundGrow = 16;

int32_t MixerFormat(int32_t format, int32_t channelMode)
{
    const bool stereo = channelMode == kBufferSoundStereo;
    if (format == kBufferSoundU8)
        return stereo ? ZqOpenAL::AL_FORMAT_STEREO8 : ZqOpenAL::AL_FORMAT_MONO8;
    return stereo ? ZqOpenAL::AL_FORMAT_STEREO16 : ZqOpenAL::AL_FORMAT_MONO16;
}

// The source whose queue holds the mixer buffer, or 0.
int32_t QueueSourceOf(int32_t mixerBuffer)
{
    ZqOpenAL::ContextLock held;
    const ZqOpenAL::ALbuffer* pBuffer = held.Context() != nullptr ? ZqOpenAL::AL_FindBuffer(held.Context(), mixerBuffer) : nullptr;
    return pBuffer != nullptr && pBuffer->pQueueSource != nullptr ? pBuffer->pQueueSource->id : 0;
}

// A play queue's voice whose source still holds the sound is stopped: the mixer cannot delete a
// queued buffer, and it would go on reading the script buffer after the sound had released it.
void StopQueueHolding(int32_t mixerBuffer)
{
    const int32_t source = mixerBuffer > 0 ? QueueSourceOf(mixerBuffer) : 0;
    for (int32_t i = 0; source != 0 && i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i]; pVoice != nullptr && Audio_VoiceSource(pVoice) == source)
            Audio_StopVoice(pVoice, true);
}

void ClearSlot(int32_t slot)
{
    delete g_AudioBufferSounds[slot];
    g_AudioBufferSounds[slot] = nullptr;
}

// The script buffer no longer counts the sound, then the slot is emptied.
void ReleaseSlot(int32_t slot)
{
    if (IBuffer* pBuffer = Buffer_Get(g_AudioBufferSounds[slot]->m_sourceBuffer))
        if (--pBuffer->m_RefCount < 0)
            g_pDebugConsole->Printf("Decrementing buffer ref count to less than zero\n");
    ClearSlot(slot);
}

} // namespace

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channelMode)
{
    if (format != kBufferSoundU8 && format != kBufferSoundS16) {
        RuntimeError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* pBuffer = Buffer_Get(buffer);
    if (pBuffer == nullptr) {
        g_pDebugConsole->Printf("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
        return -1;
    }
    if (pBuffer->m_Type == eBuffer_Grow) {
        g_pDebugConsole->Printf("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (pBuffer->m_UsedSize <= 0) {
        g_pDebugConsole->Printf("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
        return -1;
    }
    rate = std::clamp(rate, kBufferSoundMinRate, kBufferSoundMaxRate);
    if (channelMode != kBufferSoundMono && channelMode != kBufferSoundStereo && channelMode != kBufferSound3D) {
        RuntimeError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    offset = std::max(offset, 0);
    // In 64 bits: a script's offset and length must never let the mixer read past the bytes.
    if (int64_t(offset) + int64_t(length) > int64_t(pBuffer->m_UsedSize)) {
        g_pDebugConsole->Printf("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                                offset, length);
        return -1;
    }
    if (length == 0)
        length = pBuffer->m_UsedSize - offset;

    const int32_t slot = Audio_TakeSlot(g_AudioBufferSounds, kBufferSoundGrow);
    int32_t mixerBuffer = 0;
    ZqOpenAL::alGenBuffers(1, &mixerBuffer);
    if (Audio_CheckError("Audio_CreateBufferSound(1)") != ZqOpenAL::AL_NO_ERROR) {
        ClearSlot(slot);
        return -1;
    }
    cAudio_Sound* pSound = g_AudioBufferSounds[slot];
    // The record owns the mixer buffer from here, so clearing the slot deletes it.
    pSound->m_mixerBuffer = mixerBuffer;
    const int32_t mixerFormat = MixerFormat(format, channelMode);
    ZqOpenAL::alBufferData(mixerBuffer, mixerFormat, pBuffer->m_pData + offset, length, rate);
    if (Audio_CheckError("Audio_CreateBufferSound(2)") != ZqOpenAL::AL_NO_ERROR) {
        ClearSlot(slot);
        g_pDebugConsole->Printf("audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    pSound->m_channels = channelMode == kBufferSoundStereo ? 2 : 1;
    // The length counts the buffer's whole used size, and halves it for 16-bit mono only.
    pSound->m_length = float(pBuffer->m_UsedSize) / float(rate);
    if (mixerFormat == ZqOpenAL::AL_FORMAT_MONO16)
        pSound->m_length *= 0.5f;
    pSound->m_sourceBuffer = buffer;
    ++pBuffer->m_RefCount;
    return kSoundIdBufferSounds + slot;
}

int32_t Audio_FreeBufferSound(int32_t id)
{
    const int32_t slot = id - kSoundIdBufferSounds;
    if (id < kSoundIdBufferSounds || slot >= g_AudioBufferSounds.Length() || g_AudioBufferSounds[slot] == nullptr)
        return 0;
    Audio_StopVoicesOfSound(id);
    StopQueueHolding(g_AudioBufferSounds[slot]->m_mixerBuffer);
    // The queue's report of what it held frees the sound with the rest.
    if (g_AudioBufferSounds[slot] == nullptr)
        return 1;
    ReleaseSlot(slot);
    return 1;
}

void Audio_FreeAllBufferSounds()
{
    for (int32_t slot = 0; slot < g_AudioBufferSounds.Length(); ++slot)
        if (g_AudioBufferSounds[slot] != nullptr)
            ReleaseSlot(slot);
    g_AudioBufferSounds.SetLength(0);
}

int32_t Audio_FindBufferSoundByMixerBuffer(int32_t mixerBuffer)
{
    for (int32_t slot = 0; slot < g_AudioBufferSounds.Length(); ++slot)
        if (g_AudioBufferSounds[slot] != nullptr && g_AudioBufferSounds[slot]->m_mixerBuffer == mixerBuffer)
            return slot;
    return -1;
}
