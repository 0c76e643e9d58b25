// The audio tick that runs once per frame, the frame's pending-change step and the start-up
// status event.
#include "audio/AL_Api.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Fade.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Listener.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Play_Queue.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "audio/Mixer.h"
#include "audio/Ogg_Audio.h"
#include "core/Timing.h"
#include "data/DS_Native.h"
#include "game/Option_Main.h"
#include "game/Run_Loop.h"

using namespace ZqOpenAL;

namespace {

constexpr int32_t kSystemStatusEvent = 75;

// Empty slots stay in these tables as null pointers and are skipped.
void AdvanceSoundFades(cOwningArrayDelete<cAudio_Sound*>& table, int64_t now)
{
    for (int32_t i = 0; i < table.Length(); ++i)
        if (cAudio_Sound* pSound = table[i])
            Audio_AdvanceFade(*pSound, now);
}

// A fading stop counts three ticks and stops the voice hard at the second; other voices follow
// their gain fades.
void TickVoice(CNoise* pVoice, int64_t now)
{
    // From 1 the count goes to 2; the next tick finds 2, stores 3 and stops the voice; the tick
    // after finds 3 and, since 4 is past the end, clears it to 0.
    if (pVoice->m_stopCountdown != 0) {
        const int32_t was = pVoice->m_stopCountdown;
        pVoice->m_stopCountdown = was + 1;
        if (was + 1 > 3)
            pVoice->m_stopCountdown = 0;
        else if (was == 2)
            Audio_StopVoice(pVoice, true);
        // A stopping voice takes no step of its own gain fade and gets no gain written to its
        // source here.
        return;
    }
    Audio_AdvanceFade(*pVoice, now);
    if (const int32_t source = Audio_VoiceSource(pVoice); source != 0)
        alSourcef(source, AL_GAIN, Audio_VoiceMixGain(pVoice));
}

} // namespace

void Audio_Tick()
{
    if (!Option_AudioOn())
        return;
    // The time is read once, so the mix clock, the tick time and every fade of this tick agree.
    const int64_t now = Timing_Time();
    AL_StartMixClock(now);
    g_AudioTickTime = now;
    g_AudioGroupMan.Tick();
    if (g_pAudioListener != nullptr)
        g_pAudioListener->Apply();
    Audio_CheckError("Audio_Tick Start");
    g_OggAudio.Tick(g_AudioVoices);
    // Sound fades move before the voices are visited, because Audio_VoiceMixGain multiplies in the
    // sound's gain; the new step then reaches the sources in the same tick.
    AdvanceSoundFades(g_AudioAssets, now);
    AdvanceSoundFades(g_AudioBufferSounds, now);
    AdvanceSoundFades(g_AudioQueues, now);
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i]; pVoice != nullptr && pVoice->m_active)
            TickVoice(pVoice, now);
    Audio_TickEmitters();
    Audio_DeliverRecordings();
    // A queue's id is 200000 plus its slot, and its voice is found by that id.
    for (int32_t i = 0; i < g_AudioQueues.Length(); ++i)
        if (g_AudioQueues[i] != nullptr)
            Audio_PostQueueEvents(Audio_FindQueueVoice(kSoundIdQueues + i), kSoundIdQueues + i, false);
    Audio_CheckError("Audio_Tick End");
}

// Gives the streamer an extra tick, outside Audio_Tick, when it is polled from the main thread.
void Audio_ProcessPending()
{
    if (g_OggMainThreadPolling != 0)
        g_OggAudio.Tick(g_AudioVoices);
}

void Audio_PostSystemStatus()
{
    // Tested before the map is made, so no map is left behind when nobody can receive it.
    if (g_pPostAsyncEvent == nullptr)
        return;
    const int32_t map = DsMap_CreateFromPairs(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
    g_pPostAsyncEvent(map, kSystemStatusEvent);
}
