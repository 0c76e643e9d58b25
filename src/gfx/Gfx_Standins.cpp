/*
 * Fills g_BufferGraphicsHooks during static initialisation, as a side effect of setting
 * s_BufferHooksInstalled, so that buffer code reaches surfaces, script vertex buffers and format
 * strides through that table.
 */
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Surface.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Buffer.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Vertex_Format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

namespace {

int32_t VertexStride(int32_t format)
{
    // A null record becomes a stride of 0, so the hook yields a number for every id.
    const VertexFormat* found = VertexFormat_Get(format);
    return found != nullptr ? found->stride : 0;
}

// Buffers read and write surface pixels and copy script vertex buffers through these.
const bool s_BufferHooksInstalled =
    (g_BufferGraphicsHooks = BufferGraphicsHooks{SurfaceExists, SurfaceGetWidth, SurfaceGetHeight, Surface_ReadPixels,
                                                 Surface_WritePixels, VertexBuffer_GetData, VertexStride},
     true);

} // namespace
