#pragma once
// The voices of the audio front end: one voice plays one sound on one mixer source. What the
// mixer reads of them, what start-up, the audio groups and the Ogg streamer ask of them, and the
// report of the mixer's latched error.
#include <cstdint>

class CEmitter;

// The listener mask a voice gets unless an emitter gives it another: the one listener's.
constexpr uint32_t kDefaultListenerMask = 1;

struct CNoise
{
    bool m_loop = false;
    bool m_active = false;              // holds a started sound
    int32_t m_stopCountdown = 0;        // 1 to 3 while a fading stop runs
    bool m_oggVoice = false;            // plays through the Ogg streamer
    bool m_hardStopRequested = false;   // cleared when the voice starts
    int32_t m_sourceIndex = -1;         // into the source pool, set once when the voice is made
    int32_t m_handle = 0;
    int32_t m_soundId = 0;
    float m_priority = 1.0f;
    float m_pitch = 1.0f;
    float m_gain = 1.0f;
    int32_t m_group = -1;               // the sync group the streamer finds the voice's channel by
    uint32_t m_listenerMask = kDefaultListenerMask;
    float m_fadeStartGain = 0.0f, m_fadeTargetGain = 0.0f;
    int64_t m_fadeStartTime = 0, m_fadeEndTime = 0; // Timing_Time microseconds; end 0: no fade
    CEmitter* m_pEmitter = nullptr;
};

// The time (Timing_Time, us) taken at the start of the latest audio tick; alSourcePlay stamps a
// source with it so that the mix can start the source where in its period it was played.
int64_t Audio_GetTickTime();
// Whether the voice with that index exists and holds a started sound.
bool Audio_VoiceIsActive(int32_t voiceIndex);

// Reads and clears the mixer's error; a pending one is written to the diagnostics console with
// the label ("OpenAL error: %d (%s)\n", or without one "OpenAL error: %d\n"). Answers the error.
int32_t Audio_CheckError(const char* label = nullptr);

// The pool of `count` mixer sources that voices play on, with the Ogg streamer laid out over it;
// an earlier pool is freed first.
void Audio_CreateSources(int32_t count);
// The Ogg streamer stops, and the pool's sources are emptied and deleted.
void Audio_FreeSources();
// Once per frame on the main thread: the audio groups, then the voices.
void Audio_Tick();
// The voice no longer plays: it is inactive and its source holds no buffer.
void Audio_FinishVoice(CNoise* pVoice);
// The active voice with that handle that is not stopping, or null.
CNoise* Audio_FindVoice(int32_t handle);
// Whether no active voice plays a sound of the audio group.
bool Audio_GroupIsSilent(int32_t group);
// A fading stop of every active voice whose sound belongs to the audio group.
void Audio_StopGroup(int32_t group);
