// The audio tick's time, which the mixer stamps on every source it is asked to play.
#include "audio/Audio_Voices.h"

int64_t g_AudioTickTime = 0;

int64_t Audio_GetTickTime()
{
    return g_AudioTickTime;
}
