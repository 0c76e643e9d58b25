#include "gfx/Profiler.h"

#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Surface.h"
#include "gfx/Surface_Access.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>



// STAND-IN: the profiler brackets timed samples while it is on.
void ProfilerBeginSample(int nameId, int category)
{
    (void)nameId;
    (void)category;
}

// STAND-IN: see ProfilerBeginSample.
void ProfilerEndSample() {}

// STAND-IN: the vertex-format registry; no format is registered yet.
const VertexFormat* VertexFormat_Find(int32_t id)
{
    (void)id;
    return nullptr;
}

// STAND-IN: the vertex buffers of scripts release their device buffers.
void VertexBuffers_ReleaseDeviceBuffers() {}

// STAND-IN: the vertex builder points vertex_position to vertex_freeze at their release-mode
// writers (release) or back at the validating ones; no vertex writer is built yet.
void VertexBuilder_SelectWriters(bool release)
{
    (void)release;
}

namespace {

int32_t VertexStride(int32_t format)
{
    const VertexFormat* found = VertexFormat_Find(format);
    return found != nullptr ? found->byteSize : 0;
}

// Buffers read and write surface pixels and copy script vertex buffers through these.
const bool s_BufferHooksInstalled =
    (g_BufferGraphicsHooks = BufferGraphicsHooks{SurfaceExists, SurfaceGetWidth, SurfaceGetHeight, Surface_ReadPixels,
                                                 Surface_WritePixels, VertexBuffer_Get, VertexStride},
     true);

} // namespace
