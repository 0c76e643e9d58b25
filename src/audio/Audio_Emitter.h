#pragma once
// Emitters: points a script places in the world, with falloff values, a gain, a pitch and a
// listener mask; every voice started on one follows it. And the one falloff model of every
// positional voice.
#include <cstdint>

#include "core/Pointer_Array.h"

struct CNoise;

class CEmitter
{
public:
    // Back to a fresh emitter: at the origin, still, default falloff, gain and pitch, the default
    // listener mask and no voices. Not in use.
    void Reset();
    // The voice plays on this emitter from now on and takes its listener mask.
    void AddNoise(CNoise* pVoice);
    // The first slot holding the voice is emptied; the voice plays on no emitter.
    void RemoveNoise(CNoise* pVoice);
    // Moves the voices that still play to the emitter and drops the ones that ended.
    void Tick();

    float m_x = 0.0f, m_y = 0.0f, m_z = 0.0f;
    float m_vx = 0.0f, m_vy = 0.0f, m_vz = 0.0f;
    bool m_inUse = false;
    float m_referenceDistance = 100.0f;
    float m_maxDistance = 100000.0f;
    float m_falloffFactor = 1.0f;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    uint32_t m_listenerMask = 1;
    cArray<CNoise*> m_voices; // slots may be empty
};

// Slots may be empty or hold an emitter that is not in use; the id is the slot index.
extern cOwningArrayDelete<CEmitter*> g_AudioEmitters;

// The emitter an id names when the slot holds one, in use or not; null otherwise.
CEmitter* Audio_GetEmitter(int32_t emitter);
int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_SetEmitterGain(int32_t emitter, float gain);
void Audio_SetEmitterPitch(int32_t emitter, float pitch);
void Audio_SetEmitterPosition(int32_t emitter, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t emitter, float vx, float vy, float vz);
void Audio_SetEmitterFalloff(int32_t emitter, float reference, float maximum, float factor);
void Audio_SetEmitterListenerMask(int32_t emitter, uint32_t mask);
float Audio_GetEmitterGain(int32_t emitter);
float Audio_GetEmitterPitch(int32_t emitter);
// Which: 0 x, 1 y, 2 z, 3 vx, 4 vy, 5 vz.
float Audio_GetEmitterCoordinate(int32_t emitter, int32_t which);
uint32_t Audio_GetEmitterListenerMask(int32_t emitter);
// The table's non-empty slots.
int32_t AudioEmitter_Count();
// Every emitter in use moves its voices (a step of the audio tick).
void Audio_TickEmitters();

// The listener mask voices and new emitters take unless told otherwise.
uint32_t Audio_GetDefaultListenerMask();
void Audio_SetDefaultListenerMask(uint32_t mask);

// The falloff model number, 0 to 8; any other number is kept but names no mixer model.
void Audio_SetFalloffModel(int32_t model);
// The mixer distance model positional voices start with; -1 for an unknown model.
int32_t Audio_CurrentDistanceModel();
