#pragma once
// A voice: one playing instance of a sound on one mixer source of the pool.
#include <cstdint>

struct CEmitter;

struct CNoise
{
    uint8_t m_loop = 0;
    uint8_t m_active = 0;               // holds a started sound
    int32_t m_stopCountdown = 0;        // 1 to 3 while a fading stop runs
    uint8_t m_oggVoice = 0;             // played by the Ogg streamer
    uint8_t m_hardStopRequested = 0;
    int32_t m_sourceIndex = -1;         // voice i always uses source i of the pool
    int32_t m_handle = 0;
    int32_t m_soundId = 0;
    float m_priority = 1.0f;
    float m_pitch = 1.0f;
    float m_gain = 1.0f;
    int32_t m_group = -1;
    uint32_t m_listenerMask = 1;
    float m_fadeStartGain = 0.0f, m_fadeTargetGain = 0.0f;
    int64_t m_fadeStartTime = 0, m_fadeEndTime = 0; // Timing_Time (us); an end of 0 is no fade
    CEmitter* m_pEmitter = nullptr;
};
