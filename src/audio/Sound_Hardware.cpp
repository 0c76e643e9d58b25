// Bringing the mixer up at audio start-up.
#include "audio/Sound_Hardware.h"

#include "audio/AL_Api.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"

using namespace ZqOpenAL;

void SoundHardware::Init()
{
    if (g_AudioOff)
        return;
    // A failed attempt leaves m_opened false, so a later call tries again.
    if (!m_opened) {
        ALCdevice_struct* pDevice = alcOpenDevice(nullptr);
        if (pDevice != nullptr) {
            ALCcontext_struct* pContext = alcCreateContext(pDevice, nullptr);
            if (pContext != nullptr && alcMakeContextCurrent(pContext)) {
                m_pContext = pContext;
                m_opened = true;
            } else {
                // The context goes before its device: alcCloseDevice refuses a device that still
                // has contexts.
                if (pContext != nullptr)
                    alcDestroyContext(pContext);
                alcCloseDevice(pDevice);
            }
        }
    }
    // Reading the error also clears it, and this runs even when nothing was opened in this call.
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        g_pDebugConsole->Printf("AL Error : %08x(%d)\n", unsigned(error), error);
}
