#include "gfx/Gfx_StandIns.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

// STAND-IN: the consoles of the shell (g_pDebugConsole, g_pErrorConsole, the start-up trace)
// will receive these lines; until they exist every renderer diagnostic goes to stderr here.
void GfxConsole_Printf(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, stderr);
}

// STAND-IN: the language runtime raises a catchable script error with the text.
void RuntimeError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    GfxConsole_Printf("%s", text);
}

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

// STAND-IN: the shell's message box (SDL_ShowMessageBox, default answer when headless).
void ShowMessage(const char* text)
{
    GfxConsole_Printf("%s\n", text);
}

// STAND-IN: the shell's timer (CLOCK_MONOTONIC in microseconds).
int64_t Timing_Time()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// STAND-IN: the shell's sleep (precise mode pumps window messages near the target time).
void Timing_Sleep(int64_t microseconds, bool precise)
{
    (void)precise;
    if (microseconds <= 0)
        return;
    if (microseconds > 3000000)
        microseconds = 3000000;
    timespec span{static_cast<time_t>(microseconds / 1000000), static_cast<long>((microseconds % 1000000) * 1000)};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);
}

// STAND-IN: the core maths library's matrix helpers.
void MatrixMultiply(float* out, const float* a, const float* b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] + a[4 * r + 3] * b[12 + c];
}

namespace {

void Normalise(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

void Cross(float* out, const float* a, const float* b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

// STAND-IN: the core maths library's left-handed look-at.
void MatrixLookAt(float* out, const float* eye, const float* target, const float* up)
{
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(f);
    float u0[3] = {up[0], up[1], up[2]};
    Normalise(u0);
    float s[3];
    Cross(s, u0, f);
    Normalise(s);
    float u[3];
    Cross(u, f, s);
    Normalise(u);
    const float m[16] = {s[0], u[0], f[0], 0.0f, s[1], u[1], f[1], 0.0f, s[2], u[2], f[2], 0.0f,
                         -Dot(s, eye), -Dot(u, eye), -Dot(f, eye), 1.0f};
    std::memcpy(out, m, sizeof m);
}

// STAND-IN: the core maths library's orthographic projection.
void MatrixOrtho(float* out, float width, float height, float nearPlane, float farPlane)
{
    std::memset(out, 0, 16 * sizeof(float));
    if (width == 0.0f || height == 0.0f || nearPlane == farPlane) {
        out[0] = out[5] = out[10] = out[15] = 1.0f;
        return;
    }
    out[0] = 2.0f / width;
    out[5] = 2.0f / height;
    out[10] = 1.0f / (farPlane - nearPlane);
    out[14] = nearPlane / (nearPlane - farPlane);
    out[15] = 1.0f;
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

// STAND-IN: the game data loader sets it from the header's major version.
bool g_IsVersion2Data = true;

// STAND-IN: the debug overlay's per-frame counter of texture binds.
int32_t g_TextureBindCount = 0;

// STAND-IN: the game data loader and the embedded-image block answer whether an address is
// theirs; nothing is loaded yet.
bool IsInsideGameData(const void* address)
{
    (void)address;
    return false;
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
