#pragma once
// What the instance built-ins read of a rollback game: whether managed objects are restricted
// now, and why.
#include <cstdint>

// Above 0 while the rollback frame hook refuses the creation, change and destruction of managed
// instances.
extern int32_t g_RollbackActive;
// The reason the refusal messages carry.
extern const char* g_ManagedChangeReason;
// Set while the runner plays a rollback game (created or joined, not yet left).
extern bool g_RollbackGameJoined;
