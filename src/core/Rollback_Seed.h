#pragma once
// Set while a rollback game owns the random generator: scripts may not reseed it then. Written
// by the rollback layer when a session is created or joined, cleared by its frame hook for the
// draw stage.
extern bool g_RandomSeedLocked;
