#pragma once
// What the instance built-ins read of a rollback game: whether managed objects are restricted
// now, and why. Written by the rollback layer's frame hook around the pre-start update and the
// draw stage.
#include <cstdint>

// Above 0 while the rollback frame hook refuses the creation, change and destruction of managed
// instances.
extern int32_t g_RollbackActive;
// The reason the refusal messages carry.
extern const char* g_ManagedChangeReason;
// Set while the runner plays a rollback game (created or joined, not yet left); the collision tree
// then leaves managed instances out of its queries.
extern bool g_RollbackMode;

// The frame hook's bracket around a restricted stage: raises g_RollbackActive with the reason the
// refusals give, and lowers it again. The reason stays after the stage.
void Rollback_RaiseActive(const char* reason);
void Rollback_LowerActive();
// Enters or leaves rollback mode (g_RollbackMode).
void Rollback_SetMode(bool on);
