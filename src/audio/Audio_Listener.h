#pragma once
// The one listener whose position, velocity and orientation the mixer hears from.
#include <cstdint>

struct CListener
{
    void SetPosition(float x, float y, float z);
    void SetVelocity(float vx, float vy, float vz);
    // The look-at vector, then the up vector.
    void SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    // Hands changed values to the mixer (a step of the audio tick).
    void Apply();

    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_velocity[3] = {0.0f, 0.0f, 0.0f};
    float m_lookAt[3] = {0.0f, 0.0f, -1.0f};
    float m_up[3] = {0.0f, 0.0f, 1.0f};
    float m_gain = 1.0f;
    int32_t m_changed = 1; // the mixer has not heard the values yet
};

// Made by the first audio start-up and kept for the run; null before.
extern CListener* g_pAudioListener;

// The listener operations take a listener index; only 0 names one.
void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int32_t index, float atX, float atY, float atZ, float upX, float upY, float upZ);
// A negative gain is 0; the mixer hears it at once.
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
// A new ds map of the listener's values, or -1.
int32_t Audio_GetListenerData(int32_t index);
int32_t Audio_GetListenerCount();
// A new ds map naming the listener, or -1.
int32_t Audio_GetListenerInfo(int32_t index);
