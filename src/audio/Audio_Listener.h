#pragma once
// The one listener whose position and orientation the mixer hears from.
#include <cstdint>

// STAND-IN: the listener's record and the setters start-up uses; its velocity and gain setters,
// its application to the mixer at each audio tick and its built-ins come with emitters and the
// listener.
struct CListener
{
    void SetPosition(float x, float y, float z);
    // The look-at vector, then the up vector.
    void SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);

    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_velocity[3] = {0.0f, 0.0f, 0.0f};
    float m_lookAt[3] = {0.0f, 0.0f, -1.0f};
    float m_up[3] = {0.0f, 0.0f, 1.0f};
    float m_gain = 1.0f;
    int32_t m_changed = 1; // the mixer has not heard the values yet
};

// Made by the first audio start-up and kept for the run; null before.
extern CListener* g_pAudioListener;
