#pragma once
// Set while a rollback game owns the random generator: scripts may not reseed it then.
extern bool g_RandomSeedLocked;
