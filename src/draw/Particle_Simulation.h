#pragma once
// Making particles and stepping them: every random choice is drawn from the engine's one
// generator in a fixed order and number, so a replayed seed replays the particles.
#include <cstdint>

struct CParticle;

// A pass of one system makes at most this many particles by step and death spawns; types that
// spawn each other could otherwise keep feeding the pass without end.
constexpr int32_t PARTICLE_SPAWNS_PER_PASS = 100000;

// The frame's particle stage: every system with automatic update, in table order.
void ParticleSystem_UpdateAll();
// Steps one system whatever its automatic-update flag.
void ParticleSystem_Update(int32_t system);
void ParticlesCreate(int32_t system, float x, float y, int32_t type, int32_t number);
void ParticlesCreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);
void Particle_Init(float x, float y, int32_t type, CParticle* particle);
void Particle_ComputeColour(CParticle* particle);
// A value of [min, max) by distribution 0 linear, 1 gaussian, 2 inverse gaussian; min itself,
// with no draw, when the range is empty or reversed.
float ParticleRandomRange(float min, float max, int32_t distribution);
