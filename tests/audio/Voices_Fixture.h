#pragma once
// The voices over a mixer on the null device, driven by hand: a source pool, sound assets made
// straight from sample bytes, and periods mixed and advanced by the test.
#include "Mixer_Fixture.h"

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Listener.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "game/Option_Main.h"

#include <memory>

class VoicesTest : public MixerByHand
{
protected:
    void SetUp() override
    {
        MixerByHand::SetUp();
        m_wasOn = g_GameOptions.audioOn;
        g_GameOptions.audioOn = true;
        if (g_pAudioListener == nullptr)
            g_pAudioListener = new CListener();
        // Where audio start-up puts the listener, whatever an earlier test left.
        g_pAudioListener->SetPosition(0.0f, 0.0f, 0.0f);
        g_pAudioListener->SetOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
        g_AudioLastVoiceHandle = kSoundIdVoices;
        g_AudioTickTime = 0;
        Audio_CreateSources(8);
    }

    void TearDown() override
    {
        Audio_FreeSources();
        g_AudioEmitters.SetLength(0);
        g_AudioAssets.SetLength(0);
        Audio_SetFalloffModel(0);
        Audio_SetDefaultListenerMask(kDefaultListenerMask);
        g_GameOptions.audioOn = m_wasOn;
        MixerByHand::TearDown();
    }

    // An asset of 16-bit mono samples at the rate, all of one value; its id.
    int32_t AddSound(int32_t frames, int32_t rate = 48000, int16_t value = 8000, float gain = 1.0f)
    {
        auto& samples = m_samples.emplace_back(std::make_unique<std::vector<int16_t>>(size_t(frames), value));
        auto* pSound = new cAudio_Sound();
        pSound->m_fileName = "snd.wav";
        pSound->m_gain = gain;
        pSound->m_mixerBuffer = NewBuffer(ZqOpenAL::AL_FORMAT_MONO16, samples->data(), frames * 2, rate);
        return AddRecord(pSound);
    }

    int32_t AddRecord(cAudio_Sound* pSound)
    {
        const int32_t id = g_AudioAssets.Length();
        g_AudioAssets.SetLength(id + 1);
        g_AudioAssets[id] = pSound;
        return id;
    }

    // One device period of the given frames, mixed then advanced.
    std::vector<int16_t> Period(int32_t frames = 1600)
    {
        std::vector<int16_t> out = Mix16(frames);
        ZqOpenAL::AudioAdvanceSources(device, frames);
        return out;
    }

    int32_t VoiceInt(int32_t handle, int32_t parameter) { return Audio_VoiceSourceInt(Voice(handle), parameter); }
    float VoiceFloat(int32_t handle, int32_t parameter)
    {
        float value = -1.0f;
        ZqOpenAL::alGetSourcef(Audio_VoiceSource(Voice(handle)), parameter, &value);
        return value;
    }
    // The gain given to the voice's source (reading AL_GAIN answers the gain last mixed).
    float SourceGain(int32_t handle) { return Source(Audio_VoiceSource(Voice(handle)))->gain; }
    // The voice that took the handle, also once it has finished.
    CNoise* Voice(int32_t handle)
    {
        for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
            if (g_AudioVoices[i] != nullptr && g_AudioVoices[i]->m_handle == handle)
                return g_AudioVoices[i];
        return nullptr;
    }

    bool m_wasOn = false;
    std::vector<std::unique_ptr<std::vector<int16_t>>> m_samples;
};
