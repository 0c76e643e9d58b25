// The one listener: its values, what the mixer hears of them at each tick, and its descriptions.
#include "audio/Audio_Listener.h"

#include "audio/AL_Api.h"
#include "audio/Audio_Voices.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "data/DS_Native.h"

using namespace ZqOpenAL;

// Keeps the listener's position, velocity and orientation as plain fields and sends them to OpenAL
// later, together. The setters store values and raise m_changed; Apply sends all three groups and
// lowers the flag again. The gain takes another path: Audio_SetMasterGain stores it and passes it
// on at once, so Apply leaves it out. The setters, the gain getter and Audio_GetListenerData reach
// the object through Listener() and must cope with null.
CListener* g_pAudioListener = nullptr;

namespace {

// Only index 0 names a listener.
CListener* Listener(int32_t index)
{
    // Index 0 also gives null until the first audio start-up has made the listener.
    return index == 0 ? g_pAudioListener : nullptr;
}

} // namespace

void CListener::SetPosition(float x, float y, float z)
{
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    m_changed = 1;
}

void CListener::SetVelocity(float vx, float vy, float vz)
{
    m_velocity[0] = vx;
    m_velocity[1] = vy;
    m_velocity[2] = vz;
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

void CListener::Apply()
{
    // Without a current context the flag stays up, so the values go out at the first later tick
    // that has one.
    if (m_changed == 0 || alcGetCurrentContext() == nullptr)
        return;
    alListener3f(AL_POSITION, m_position[0], m_position[1], m_position[2]);
    Audio_ReportPendingError("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, m_velocity[0], m_velocity[1], m_velocity[2]);
    Audio_ReportPendingError("Error setting listener velocity %d\n");
    // AL_ORIENTATION takes a single array of six floats, the look-at vector before the up vector.
    const float orientation[6] = {m_lookAt[0], m_lookAt[1], m_lookAt[2], m_up[0], m_up[1], m_up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    Audio_ReportPendingError("Error setting listener orientation %d\n");
    // Lowered even when an error was reported above; the values are not sent again until a setter
    // runs.
    m_changed = 0;
}

void Audio_SetListenerPosition(int32_t index, float x, float y, float z)
{
    if (CListener* pListener = Listener(index))
        pListener->SetPosition(x, y, z);
}

void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz)
{
    if (CListener* pListener = Listener(index))
        pListener->SetVelocity(vx, vy, vz);
}

void Audio_SetListenerOrientation(int32_t index, float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    if (CListener* pListener = Listener(index))
        pListener->SetOrientation(atX, atY, atZ, upX, upY, upZ);
}

void Audio_SetMasterGain(int32_t index, float gain)
{
    CListener* pListener = Listener(index);
    // With audio off the gain is not stored either, so Audio_GetMasterGain keeps answering the
    // earlier value.
    if (Audio_IsOff() || pListener == nullptr)
        return;
    // The comparison is false for a NaN too, which therefore becomes 0. There is no upper limit:
    // -0.5 gives 0, 1.5 stays 1.5.
    pListener->m_gain = gain >= 0.0f ? gain : 0.0f;
    alListenerf(AL_GAIN, pListener->m_gain);
}

float Audio_GetMasterGain(int32_t index)
{
    const CListener* pListener = Listener(index);
    return pListener != nullptr ? pListener->m_gain : 0.0f;
}

int32_t Audio_GetListenerData(int32_t index)
{
    const CListener* pListener = Listener(index);
    if (pListener == nullptr)
        return -1;
    const float* p = pListener->m_position;
    const float* v = pListener->m_velocity;
    const float* at = pListener->m_lookAt;
    const float* up = pListener->m_up;
    // Twelve entries of key, number and string. The values are the stored ones, which the mixer
    // may not hear until the next Apply.
    return DsMap_CreateFromPairs(12, "x", double(p[0]), nullptr, "y", double(p[1]), nullptr, "z", double(p[2]), nullptr,
                                 "vx", double(v[0]), nullptr, "vy", double(v[1]), nullptr, "vz", double(v[2]), nullptr,
                                 "lookat_x", double(at[0]), nullptr, "lookat_y", double(at[1]), nullptr, "lookat_z",
                                 double(at[2]), nullptr, "up_x", double(up[0]), nullptr, "up_y", double(up[1]), nullptr,
                                 "up_z", double(up[2]), nullptr);
}

int32_t Audio_GetListenerCount()
{
    return 1;
}

int32_t Audio_GetListenerInfo(int32_t index)
{
    if (index != 0)
        return -1;
    // The index can only be 0 here, so the mask is 1, the default m_listenerMask of a voice. The
    // listener itself is not needed for this answer.
    return DsMap_CreateFromPairs(3, "name", 0.0, "default", "mask", double(1u << index), nullptr, "index",
                                 double(index), nullptr);
}
