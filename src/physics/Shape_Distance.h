#pragma once
// What the particle solver asks of a fixture's shape beyond the rigid-body kit's own queries: how
// far a point lies from one child of the shape and in which direction, and where a particle's
// path first crosses it, edges being crossed from either side.

#include <box2d/box2d.h>

// The distance from the child's surface to p (below 0 inside a polygon or circle) and the unit
// direction from the surface towards p.
void Shape_ComputeDistance(const b2Shape& shape, const b2Transform& xf, const b2Vec2& p, int32 child,
                           float* distance, b2Vec2* normal);

// The first crossing of the segment input.p1 to input.p2 with the child, as b2Shape::RayCast gives
// it, except that an edge (or a chain's edge) is met from both sides.
bool Shape_RayCast(const b2Shape& shape, const b2Transform& xf, const b2RayCastInput& input, int32 child,
                   b2RayCastOutput* output);
