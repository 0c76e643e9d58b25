#pragma once
// A mixer on the null device without its thread: the test mixes and advances each period itself.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AL_Api.h"
#include "audio/AL_Context.h"
#include "audio/AL_Device.h"
#include "audio/Mixer.h"

class MixerByHand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZqOpenAL::g_AudioMixerDrivenByHand = true;
        ZqOpenAL::g_AudioLastMixTime = 0;
        device = ZqOpenAL::alcOpenDevice(nullptr);
        context = ZqOpenAL::alcCreateContext(device, nullptr);
        m_previousContext = ZqOpenAL::alcGetCurrentContext();
        ZqOpenAL::alcMakeContextCurrent(context);
        ZqOpenAL::alGetError();
    }

    // The context current before, which a game's audio of an earlier test opened once for the
    // process and goes on using.
    ZqOpenAL::ALCcontext_struct* m_previousContext = nullptr;

    void TearDown() override
    {
        ZqOpenAL::alcMakeContextCurrent(m_previousContext);
        ZqOpenAL::alcDestroyContext(context);
        ZqOpenAL::alcCloseDevice(device);
        ZqOpenAL::g_AudioMixerDrivenByHand = false;
        ZqOpenAL::g_AudioLastMixTime = 0;
    }

    // Gives the device another sample format and lays its speakers out again.
    void SetDeviceFormat(int32_t format)
    {
        device->format = format;
        ZqOpenAL::InitSpeakerPanning(device);
    }

    int32_t NewSource()
    {
        int32_t id = 0;
        ZqOpenAL::alGenSources(1, &id);
        return id;
    }

    // A buffer over bytes the test keeps alive.
    int32_t NewBuffer(int32_t format, const void* pData, int32_t size, int32_t frequency)
    {
        int32_t id = 0;
        ZqOpenAL::alGenBuffers(1, &id);
        ZqOpenAL::alBufferData(id, format, pData, size, frequency);
        return id;
    }

    ZqOpenAL::ALsource* Source(int32_t id) { return ZqOpenAL::AL_FindSource(context, id); }

    // One period in the device's format, as 16-bit samples.
    std::vector<int16_t> Mix16(int32_t frames, int32_t ramp = 1)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * ZqOpenAL::AL_FormatChannels(device->format));
        ZqOpenAL::AudioMixData(device, out.data(), frames, ramp);
        return out;
    }

    int32_t SourceInt(int32_t id, int32_t parameter)
    {
        int32_t value = -12345;
        ZqOpenAL::alGetSourcei(id, parameter, &value);
        return value;
    }

    ZqOpenAL::ALCdevice_struct* device = nullptr;
    ZqOpenAL::ALCcontext_struct* context = nullptr;
};
