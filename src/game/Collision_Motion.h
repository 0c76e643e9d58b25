#pragma once
// The motion commands that move the calling instance against what stands around it. With `all`
// set a position is free when no instance is there; otherwise when no solid instance is. Each
// raises "current self is not an instance" for any other self and then does nothing.

class CInstance;

// Moves in the direction (degrees) in unit steps, up to the distance (1000 steps when it is 0 or
// less), stopping before the first position that is not free; nothing when it starts blocked.
void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all);
// Moves in unit steps until the position is free or the distance is used up.
void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all);
// Reverses the motion against what is in the way; the advanced form looks for the free directions
// on either side of the current one.
void Command_Bounce(CInstance* self, bool advanced, bool all);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
// Rounds the position to the grid (a step of 0 or less leaves that axis alone).
void Command_MoveSnap(CInstance* self, float hgrid, float vgrid);

// What the distances below give when there is nothing to measure to.
constexpr float kFarDistance = 1000000.0f;
// The gap between the bounding boxes of two instances, each axis cut to whole pixels;
// kFarDistance when a is null, is b, or is dead, deactivated or waiting to be destroyed.
float InstanceDistance(CInstance* a, CInstance* b);
