// The voices' report of the mixer's latched error.
#include "audio/Audio_Voices.h"

#include "audio/AL_Api.h"
#include "core/Console.h"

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
