// The audio front end's reading of the mixer's error latch.
#include "audio/AL_Api.h"
#include "audio/Audio_Voices.h"
#include "core/Console.h"

int32_t Audio_CheckError(const char* label)
{
    const int32_t error = ZqOpenAL::alGetError();
    if (error == 0)
        return 0;
    if (label != nullptr)
        g_pDebugConsole->Printf("OpenAL error: %d (%s)\n", error, label);
    else
        g_pDebugConsole->Printf("OpenAL error: %d\n", error);
    return error;
}
