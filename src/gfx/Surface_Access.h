#pragma once
// What the buffers use of surfaces and script vertex buffers: existence, size, and the pixels of a
// surface's whole texture (rows of width x 4 bytes, top to bottom).
#include <cstdint>

bool SurfaceExists(int32_t id);
int32_t SurfaceGetWidth(int32_t id);
int32_t SurfaceGetHeight(int32_t id);
// A new memory-manager block of width x height x 4 bytes read back from the surface, or null.
uint8_t* Surface_ReadPixels(int32_t id);
// Uploads width x height x 4 bytes as the surface's whole texture.
void Surface_WritePixels(int32_t id, const uint8_t* bytes);

// A script vertex buffer as the buffer built-ins read it.
struct VertexBufferData
{
    const uint8_t* data;
    int32_t vertexCount;
    int32_t format; // vertex-format id, -1 none
    bool frozen;
};
// The vertex buffer of an index, or null.
const VertexBufferData* VertexBuffer_Get(int32_t index);
