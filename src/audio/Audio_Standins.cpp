// What the frame loop and the debug overlay take from the audio system before it is built.
#include "audio/Audio_Debug.h"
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

// STAND-IN: the sync-group overlay; until the script side of sync groups is built it draws nothing.
void Audio_SyncGroupDebugDraw() {}

// STAND-IN: a finished voice is inactive; leaving its emitter, its play queue's report and
// emptying its source come with voices.
void Audio_FinishVoice(CNoise* pVoice)
{
    pVoice->m_active = false;
    pVoice->m_stopCountdown = 0;
    pVoice->m_hardStopRequested = false;
}
