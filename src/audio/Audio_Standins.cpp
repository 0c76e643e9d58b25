// What the frame loop and the debug overlay take from the audio system before it is built.
#include "audio/Audio_Debug.h"
#include "audio/Audio_Noise.h"
#include "audio/Audio_System.h"
#include "audio/Audio_Voices.h"
#include "core/Timing.h"

// STAND-IN: the audio system's start-up event, until audio is built.
void Audio_QueueSystemStatus() {}

// STAND-IN: the audio tick's time; until voices and their tick are built a source is stamped
// with the time it is played.
int64_t Audio_GetTickTime() { return Timing_Time(); }

// STAND-IN: the voice table; until voices are built no voice is active.
bool Audio_VoiceIsActive(int32_t) { return false; }

// STAND-IN: the sync-group player draws its groups; there are no sync groups yet.
void Audio_SyncGroupDebugDraw() {}

// STAND-IN: the voice's finishing step; until voices are built a finished voice only stops being
// active.
void Audio_FinishVoice(CNoise* pVoice)
{
    if (pVoice != nullptr)
        pVoice->m_active = 0;
}
