#include "rollback/Rollback_Seed.h"

// STAND-IN: rollback_create_game and rollback_join_game set this, and the frame hook clears it
// for the draw stage; until the rollback layer exists nothing locks the seed.
bool g_RandomSeedLocked = false;
