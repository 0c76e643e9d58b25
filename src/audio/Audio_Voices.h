#pragma once
// The voices of the audio front end: one voice plays one sound on one mixer source. The source
// pool and the voice table, choosing a voice (stealing one of lower priority), the three ways to
// start a sound, stops, pause and resume, the state queries, track positions, gains with timed
// fades, pitch, listener masks and the audio tick.
#include <cstdint>

#include "core/Pointer_Array.h"

class CEmitter;
class cAudio_Sound;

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

// The voice table: voice i plays on source i of the pool. Voices live until the pool is rebuilt.
extern cOwningArrayDelete<CNoise*> g_AudioVoices;
// The last voice handle given in the run; the first is 400001, and handles are never reused.
extern int32_t g_AudioLastVoiceHandle;

// The time (Timing_Time, us) taken at the start of the latest audio tick; alSourcePlay stamps a
// source with it so that the mix can start the source where in its period it was played.
int64_t Audio_GetTickTime();
extern int64_t g_AudioTickTime;
// Whether the voice with that index exists and holds a started sound.
bool Audio_VoiceIsActive(int32_t voiceIndex);
// Audio is disabled for the run ("-noaudio"), or the game has it switched off.
bool Audio_IsOff();
// Whether a sound id names a play queue.
bool Audio_IsQueueId(int32_t id);

// Reads and clears the mixer's error; a pending one is written to the diagnostics console with
// the label ("OpenAL error: %d (%s)\n", or without one "OpenAL error: %d\n"). Answers the error.
int32_t Audio_CheckError(const char* label = nullptr);
// Reads and clears the mixer's error; a pending one is written with the format, which takes it.
void Audio_ReportPendingError(const char* format);

// Pool and table.
// The pool of `count` mixer sources that voices play on, with the Ogg streamer laid out over it;
// an earlier pool is freed first.
void Audio_CreateSources(int32_t count);
// The Ogg streamer stops, and the pool's sources are emptied and deleted; the voices go with them.
void Audio_FreeSources();
// The mixer source id a voice plays on; 0 when it has none.
int32_t Audio_VoiceSource(const CNoise* pVoice);
// An integer property of the voice's source; 0 when it has none.
int32_t Audio_VoiceSourceInt(const CNoise* pVoice, int32_t parameter);
// The pool is rebuilt with max(count, 2) grown by its remainder modulo 4 sources, unless it has
// that many already; every voice stops hard first.
void Audio_SetChannelCount(int32_t count);
// The number of sources in the pool.
int32_t Audio_GetChannelCount();

// Starting sounds. Each answers the new voice handle (also when the sound could not start), 0
// when the sound does not exist, or -1.
int32_t Audio_PlaySoundSimple(int32_t soundId, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float falloffReference, float falloffMaximum,
                          float falloffFactor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, double priority);
// A voice ready to be set up for the sound: a free or ended one, a new one, or one of lower
// priority stopped for it; null when none can be had.
CNoise* Audio_AllocVoice(int32_t soundId, float priority);
// The next voice handle of the run.
int32_t Audio_NextVoiceHandle();
// A voice for the sound with the steps every start of a sound shares: a new handle, the sound,
// loop and priority, gain and pitch 1, no fade or stop, the default listener mask, and off any
// emitter; null when none can be had.
CNoise* Audio_TakeVoice(int32_t soundId, int32_t loop, double priority);
// Binds the sound to the voice's source and plays it; whether the voice started.
bool Audio_StartVoice(cAudio_Sound* pSound, CNoise* pVoice);

// Stopping.
void Audio_StopVoice(CNoise* pVoice, bool hard);
// A handle stops its voice, a sound id every voice of the sound; always a fading stop.
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool hard);
// A fading stop of every active voice whose sound belongs to the audio group.
void Audio_StopGroup(int32_t group);
// Whether no active voice plays a sound of the audio group.
bool Audio_GroupIsSilent(int32_t group);
// The voice no longer plays: it is inactive, off its emitter, its play queue has reported what it
// played, and its source holds no buffer.
void Audio_FinishVoice(CNoise* pVoice);

// Pause and resume: a sound id applies to every voice of the sound, a handle to its voice.
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_PauseVoice(CNoise* pVoice);
void Audio_ResumeVoice(CNoise* pVoice);

// Lookups and queries.
// The active voice with that handle that is not stopping, or null.
CNoise* Audio_FindVoice(int32_t handle);
// The voice of a play queue that is not stopping, active or not; null when there is none.
CNoise* Audio_FindQueueVoice(int32_t queueId);
bool Audio_IsVoicePlaying(const CNoise* pVoice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
// 1 for a streamed sound, 0 for another, -1 when there is none or audio is disabled.
int32_t Audio_GetType(int32_t id);

// Track position and length, in seconds.
double Audio_GetTrackPos(int32_t id);
void Audio_SetTrackPosition(int32_t id, double seconds);
double Audio_GetSoundLength(int32_t id);

// Gain and pitch; gains move linearly to their target over the milliseconds given.
// What reaches a voice's source: the sound's gain (1 once the sound is gone) times the voice's
// own, times its emitter's.
float Audio_VoiceMixGain(const CNoise* pVoice);
double Audio_GetSoundGain(int32_t id);
void Audio_SetSoundGain(int32_t id, double gain, double milliseconds);
void Audio_SetVoiceGain(CNoise* pVoice, double gain, double milliseconds);
// audio_group_set_gain: every asset of the audio group, in asset order.
void Audio_SetGroupGain(int32_t group, double gain, double milliseconds);
double Audio_GetSoundPitch(int32_t id);
void Audio_SetSoundPitch(int32_t id, double pitch);
// The listeners a voice is heard by; only handles have their own.
uint32_t Audio_GetVoiceListenerMask(int32_t id);
void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask);

// The tick and the frame's other audio steps.
// Once per frame on the main thread, at the start of the frame body.
void Audio_Tick();
// The frame's stage for pending changes: the Ogg streamer's poll when it runs without threads.
void Audio_ProcessPending();
// The game hears that audio is available (an Other event of subtype 75).
void Audio_PostSystemStatus();
