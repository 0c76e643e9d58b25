// STAND-IN: sprites, fonts and particles, until the drawing subsystem is built.
#include "shell/Runner_Services.h"

void Particle_InitTables() {}
void Particle_CreateShapeTextures() {}
void ParticleSystem_FreeAll() {}
void Sprite_FreeAll() {}
