#pragma once
// Reads back what a drawing operation wrote into the open vertex batch. Without a device the
// batch is never submitted, so the vertices of the last batch stay where they were written.
#include "gfx/Graphics_Vertex.h"
#include "gfx/Vertex_Builder.h"

#include <vector>

inline void StartCapture()
{
    FlushVerts();
}

template <class Vertex>
std::vector<Vertex> Captured()
{
    const GR_VertexBatch& b = g_VertexBatch;
    if (b.type == -1 || b.stride != static_cast<int32_t>(sizeof(Vertex)))
        return {};
    const Vertex* v = reinterpret_cast<const Vertex*>(b.buffer);
    return std::vector<Vertex>(v, v + b.used);
}
