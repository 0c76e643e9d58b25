/*
 * Steps one 32-bit state by a wrapping linear congruence; seed 1 first draws 16838.
 */
#include "rollback/Rollback_Random.h"

namespace {

uint32_t s_state = 1;

} // namespace

void RollbackRandom_Seed(uint32_t seed)
{
    s_state = seed;
}

int RollbackRandom()
{
    s_state = s_state * 1103515245u + 12345u;
    return static_cast<int>((s_state >> 16) & 0x7FFF);
}
