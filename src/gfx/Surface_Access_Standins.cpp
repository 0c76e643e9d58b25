// STAND-IN: script vertex buffers are not built yet; every lookup finds nothing.
#include "gfx/Surface_Access.h"

// STAND-IN: the script vertex buffer table.
const VertexBufferData* VertexBuffer_Get(int32_t)
{
    return nullptr;
}
