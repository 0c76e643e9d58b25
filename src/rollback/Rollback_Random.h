#pragma once
// The library's own generator of the values its protocols draw (magics, sync requests,
// out-of-order choices, random test inputs): 0 .. 32767, like the standard runtime's rand, and
// apart from the engine's generator so that games replaying their own random stream do not move
// it. Seeded once at game start; tests seed it.
#include <cstdint>

void RollbackRandom_Seed(uint32_t seed);
int RollbackRandom();
