#pragma once
// What the renderer takes from subsystems that are built elsewhere. Each declaration keeps the
// name its owner gives it; the bodies in Gfx_StandIns.cpp are placeholders until the owner lands.
#include <cstddef>
#include <cstdint>

// Diagnostics console (g_pDebugConsole) and the error and start-up trace consoles: one writer.
void GfxConsole_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Raises a script error (the renderer's one: freeing a surface that is still a target).
void RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Decodes the header of a PNG, "fioq" or "2zoq" image; false when it cannot be read.
bool ImageHeaderSize(const uint8_t* blob, uint32_t size, int32_t* width, int32_t* height);
// Decodes such an image into RGBA rows from the top; null when it cannot be decoded.
uint8_t* ImageDecode(const uint8_t* blob, uint32_t size, bool allowScaling, int32_t* width, int32_t* height);

// Modal message box; returns when closed (headless: the text goes to the error console).
void ShowMessage(const char* text);

// Microseconds since the timer base.
int64_t Timing_Time();
// Sleeps for the given microseconds (at most 3,000,000).
void Timing_Sleep(int64_t microseconds, bool precise);

// Row-major 4x4 float matrices used with row vectors (p' = p . M).
void MatrixMultiply(float* out, const float* a, const float* b);
void MatrixLookAt(float* out, const float* eye, const float* target, const float* up);
void MatrixOrtho(float* out, float width, float height, float nearPlane, float farPlane);

// Frame loop and debug overlay.
int64_t SpendIdleTime(int64_t microseconds);
void DebugOverlay_Draw();
void DebugTiming_Reset();
void DebugTiming_StartUp();
void ProfilerBeginSample(int nameId, int category);
void ProfilerEndSample();
extern bool g_IsVersion2Data;
extern int32_t g_TextureBindCount;
// True when the address lies inside the game data image or the embedded-image block, whose
// bytes are never freed by their users.
bool IsInsideGameData(const void* address);

// Surfaces.
void SurfaceFreeAll();

// Game shaders: the current one, and their device objects across device loss.
struct CShader;
extern CShader* g_pCurrentShader;
void ShaderMakeCurrent(CShader* shader);
void ReleaseShaderObjects();
void RestoreShaderObjects();

// Vertex formats: a format id's record, null when the id is not registered.
struct VertexFormat
{
    int32_t byteSize;
    uint32_t usageMask;
};
const VertexFormat* VertexFormat_Find(int32_t id);

// Vertex buffers built by scripts: their device buffers.
void VertexBuffers_ReleaseDeviceBuffers();

// Byte buffers: appends bytes at the buffer's cursor.
struct IBuffer;
void IBuffer_Write(IBuffer* buffer, const void* data, size_t size);
