// STAND-IN: particles, until the drawing subsystem builds them.
#include "shell/Runner_Services.h"

void Particle_InitTables() {}
void Particle_CreateShapeTextures() {}
void ParticleSystem_FreeAll() {}
