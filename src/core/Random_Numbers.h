#pragma once

#include <cstdint>

// The one process-wide pseudo-random generator (WELL512a). Every random built-in and every random
// choice of the engine draws from it, so that a saved state replays the same choices. Main thread only.

// The whole generator as rollback and input recording save it: 72 bytes, this layout exactly.
struct RandomState
{
    uint32_t state[16];
    uint32_t index;
    uint32_t seed;
};
static_assert(sizeof(RandomState) == 72, "the saved random state is a fixed 72-byte record");

// Keeps the seed, fills the 16 state words from it and restarts at word 0. Returns the seed.
uint32_t SetRandomSeed(uint32_t seed);

uint32_t RandomNext();

// A whole number in 0 .. |n| - 1.
int32_t RandomInt(int32_t n);

// A real in [0, x) (in [0, 1) for x = 1).
double RandomReal(double x);

void GetRandomState(RandomState* record);
void SetRandomState(const RandomState* record);
