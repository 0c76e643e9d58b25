// The voices' tick and their report of the mixer's latched error.
#include "audio/Audio_Voices.h"

#include "audio/AL_Api.h"
#include "audio/Audio_Group.h"
#include "core/Console.h"
#include "game/Option_Main.h"

int32_t Audio_CheckError(const char* label)
{
    const int32_t error = ZqOpenAL::alGetError();
    if (error == ZqOpenAL::AL_NO_ERROR)
        return error;
    if (label != nullptr)
        g_pDebugConsole->Printf("OpenAL error: %d (%s)\n", error, label);
    else
        g_pDebugConsole->Printf("OpenAL error: %d\n", error);
    return error;
}

void Audio_Tick()
{
    if (!Option_AudioOn())
        return;
    g_AudioGroupMan.Tick();
    // STAND-IN: the tick runs only the audio groups' tick until voices are built; the tick time,
    // the listener, the Ogg streamer's tick (COggAudio::Tick), fades, fading stops, emitters,
    // recorders and play queues join it with them.
}
