#pragma once
// What the buffers use of script vertex buffers (the surfaces they use are gfx/Surface.h's).
#include "data/Buffer_Graphics_Hooks.h"

#include <cstdint>

// The vertex buffer of an index, or null.
const VertexBufferData* VertexBuffer_Get(int32_t index);
