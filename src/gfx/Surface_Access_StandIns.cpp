// STAND-IN: surface pixels and script vertex buffers are not built yet; every lookup finds nothing.
#include "gfx/Surface_Access.h"

// STAND-IN: reads the surface texture back.
uint8_t* Surface_ReadPixels(int32_t)
{
    return nullptr;
}

// STAND-IN: uploads into the surface texture.
void Surface_WritePixels(int32_t, const uint8_t*) {}

// STAND-IN: the script vertex buffer table.
const VertexBufferData* VertexBuffer_Get(int32_t)
{
    return nullptr;
}
