#include "gfx/Gfx_StandIns.h"
#include "shell/Embedded_Blocks.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

// STAND-IN: the image decoders (PNG and the engine's compressed page formats) read the header.
bool ImageHeaderSize(const uint8_t* blob, uint32_t size, int32_t* width, int32_t* height)
{
    (void)blob;
    (void)size;
    *width = *height = -1;
    return false;
}

// STAND-IN: the image decoders return the pixels.
uint8_t* ImageDecode(const uint8_t* blob, uint32_t size, bool allowScaling, int32_t* width, int32_t* height)
{
    (void)blob;
    (void)size;
    (void)allowScaling;
    *width = *height = -1;
    return nullptr;
}

// STAND-IN: the frame loop deletes recycled script objects here; there are none yet.
int64_t SpendIdleTime(int64_t microseconds)
{
    return microseconds;
}

// STAND-IN: the debug overlay draws the caption and frame-rate bars at scene end.
void DebugOverlay_Draw() {}

// STAND-IN: the debug overlay resets its per-frame timing markers and counters.
void DebugTiming_Reset()
{
    g_TextureBindCount = 0;
}

// STAND-IN: the frame-timing record is reset before the first frame.
void DebugTiming_StartUp() {}

// STAND-IN: the profiler brackets timed samples while it is on.
void ProfilerBeginSample(int nameId, int category)
{
    (void)nameId;
    (void)category;
}

// STAND-IN: see ProfilerBeginSample.
void ProfilerEndSample() {}

// STAND-IN: the debug overlay's per-frame counter of texture binds.
int32_t g_TextureBindCount = 0;

// STAND-IN: the game data loader answers for the game data image; the embedded-image table
// answers for itself.
bool IsInsideGameData(const void* address)
{
    return EmbeddedBlocks_Contains(address);
}

// STAND-IN: the surface code frees every surface and forgets the application surface.
void SurfaceFreeAll() {}

// STAND-IN: the shader code keeps the current game shader; none exists yet.
CShader* g_pCurrentShader = nullptr;

// STAND-IN: see g_pCurrentShader.
void ShaderMakeCurrent(CShader* shader)
{
    g_pCurrentShader = shader;
}

// STAND-IN: the shader code releases and remakes its programs across device loss.
void ReleaseShaderObjects() {}

// STAND-IN: see ReleaseShaderObjects.
void RestoreShaderObjects() {}

// STAND-IN: the vertex-format registry; no format is registered yet.
const VertexFormat* VertexFormat_Find(int32_t id)
{
    (void)id;
    return nullptr;
}

// STAND-IN: the vertex buffers of scripts release their device buffers.
void VertexBuffers_ReleaseDeviceBuffers() {}

// STAND-IN: the buffer subsystem's write at the cursor.
void IBuffer_Write(IBuffer* buffer, const void* data, size_t size)
{
    (void)buffer;
    (void)data;
    (void)size;
}
