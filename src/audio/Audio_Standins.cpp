// What the mixer, the debug overlay, start-up and the audio groups take from the parts of the
// audio system that are not built yet. The mixer's thread check builds this file with the mixer
// alone, so nothing here reaches beyond it.
#include "audio/Audio_Debug.h"
#include "audio/Audio_Listener.h"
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

// STAND-IN: no voice is ever started until voices are built.
CNoise* Audio_FindVoice(int32_t) { return nullptr; }

// STAND-IN: no voice plays a group's sound until voices are built.
bool Audio_GroupIsSilent(int32_t) { return true; }

// STAND-IN: no voice of a group needs its fading stop until voices are built.
void Audio_StopGroup(int32_t) {}

// STAND-IN: the listener's record keeps what start-up sets until emitters and the listener are
// built.
CListener* g_pAudioListener = nullptr;

void CListener::SetPosition(float x, float y, float z)
{
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    m_changed = 1;
}

void CListener::SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    m_lookAt[0] = atX;
    m_lookAt[1] = atY;
    m_lookAt[2] = atZ;
    m_up[0] = upX;
    m_up[1] = upY;
    m_up[2] = upZ;
    m_changed = 1;
}
