#include "rollback/Rollback_Seed.h"

// STAND-IN: rollback_create_game and rollback_join_game set this, and the frame hook clears it
// for the draw stage; until the rollback layer exists nothing locks the seed.
bool g_RandomSeedLocked = false;

#include "rollback/Rollback_State.h"

// STAND-IN: the rollback frame hook raises this around the pre-start update and the draw stage
// and sets the reason; until the rollback layer exists nothing is restricted.
int32_t g_RollbackActive = 0;
const char* g_ManagedChangeReason = "No error";

// STAND-IN: rollback_create_game and rollback_join_game set this and leaving the game clears it,
// each then switching the collision tree's managed exclusion; until the rollback layer exists no
// game is joined.
bool g_RollbackGameJoined = false;
