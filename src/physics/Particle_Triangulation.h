#pragma once
// Triangles between neighbouring particles, for the triads of elastic groups: the plane is laid
// with a grid of nodes, each node takes the particle nearest to it, and wherever three different
// particles meet in a square of four nodes they make a triangle (the dual of the particles' cells).

#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <vector>

struct TriangulationPoint
{
    b2Vec2 position;
    int32_t tag;
};

// spacing is the grid's step; emit gets the tags of each triangle's corners.
void Particle_Triangulate(const std::vector<TriangulationPoint>& points, float spacing,
                          const std::function<void(int32_t, int32_t, int32_t)>& emit);
