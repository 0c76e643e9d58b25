#pragma once
// The fallback output: mixes in real time and throws the sound away, so that voices still start,
// advance and end when no output could be opened.
#include "audio/AL_Device.h"

namespace ZqOpenAL {

struct ALCdevice_null : ALCdevice_struct
{
    ~ALCdevice_null() override;
    void StartThread() override;
    void StopThread() override;

    void* pPeriod = nullptr;        // one period's samples, made by the thread
};

} // namespace ZqOpenAL
