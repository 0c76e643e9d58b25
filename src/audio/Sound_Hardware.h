#pragma once
// The output device and the mixer context the audio front end plays through.

namespace ZqOpenAL {
struct ALCcontext_struct;
struct ALCdevice_struct;
} // namespace ZqOpenAL

class SoundHardware
{
public:
    // Opens the default output device and makes a mixer context current on it, once; nothing
    // while audio is disabled. A mixer error left afterwards goes to the diagnostics console.
    void Init();

    bool IsOpen() const { return m_opened; }
    ZqOpenAL::ALCcontext_struct* Context() const { return m_pContext; }

private:
    bool m_opened = false;
    ZqOpenAL::ALCcontext_struct* m_pContext = nullptr;
};
