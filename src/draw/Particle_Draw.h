#pragma once
// Drawing particle systems: by their layer elements, on demand, and interleaved with instances by
// depth for game data older than version 2.
#include <cstdint>

void ParticleSystem_Draw(int32_t system);
// The layer element's draw: only a system whose automatic draw is on.
void ParticleSystem_DrawAuto(int32_t system);
// From first, stepping by step (1 or -1), until the index equals end.
void ParticleSystem_DrawParticles(int32_t system, int32_t first, int32_t end, int32_t step);

// The depth order of the older room drawer; -1e9 when no automatically drawn system is left.
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);
