// STAND-IN: particles, until the drawing subsystem is built.
#include "draw/Draw_Resources.h"

void Particle_InitTables() {}
void Particle_CreateShapeTextures() {}
void ParticleSystem_FreeAll() {}
// STAND-IN: particle systems advance their particles.
void ParticleSystem_UpdateAll() {}
