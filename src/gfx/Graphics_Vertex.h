#pragma once
// The two built-in vertex layouts that drawing code writes straight into the open batch.
#include <cstdint>

struct GR_Vertex16
{
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(GR_Vertex16) == 16);

struct GR_Vertex24
{
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(GR_Vertex24) == 24);
