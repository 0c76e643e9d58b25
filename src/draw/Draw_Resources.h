#pragma once
// The drawing subsystem's tables (sprites, fonts, text state, particles): made at start-up,
// advanced by the frame, freed at shutdown.

// Sprites, fonts, particles.
void Particle_InitTables();
void Particle_CreateShapeTextures();
void ParticleSystem_FreeAll();
void ParticleSystem_UpdateAll();
