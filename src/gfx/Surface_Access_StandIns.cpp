// STAND-IN: surfaces and script vertex buffers are not built yet; every lookup finds nothing.
#include "gfx/Surface_Access.h"

// STAND-IN: the surface map answers for its ids.
bool SurfaceExists(int32_t)
{
    return false;
}

// STAND-IN: the surface map's record width.
int32_t SurfaceGetWidth(int32_t)
{
    return 0;
}

// STAND-IN: the surface map's record height.
int32_t SurfaceGetHeight(int32_t)
{
    return 0;
}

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
