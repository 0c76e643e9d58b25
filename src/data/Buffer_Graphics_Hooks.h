#pragma once
// What the buffers use of surfaces and script vertex buffers, which the renderer owns above this
// folder. The renderer fills the table when it is linked in; until then no surface and no vertex
// buffer exists for the buffers.

#include <cstdint>

// A script vertex buffer as the buffer built-ins read it.
struct VertexBufferData
{
    const uint8_t* data;
    int32_t vertexCount;
    int32_t format; // vertex-format id, -1 none
    bool frozen;
};

struct BufferGraphicsHooks
{
    bool (*surfaceExists)(int32_t id) = nullptr;
    int32_t (*surfaceWidth)(int32_t id) = nullptr;
    int32_t (*surfaceHeight)(int32_t id) = nullptr;
    // A new memory-manager block of width x height x 4 bytes read back from the surface, or null.
    uint8_t* (*readSurfacePixels)(int32_t id) = nullptr;
    // Uploads width x height x 4 bytes as the surface's whole texture.
    void (*writeSurfacePixels)(int32_t id, const uint8_t* bytes) = nullptr;
    // The vertex buffer of an index, or null.
    const VertexBufferData* (*vertexBuffer)(int32_t index) = nullptr;
    // The byte size of one vertex of a vertex format, 0 for an unknown format.
    int32_t (*vertexStride)(int32_t format) = nullptr;
};
extern BufferGraphicsHooks g_BufferGraphicsHooks;

inline bool BufferSurfaceExists(int32_t id)
{
    return g_BufferGraphicsHooks.surfaceExists && g_BufferGraphicsHooks.surfaceExists(id);
}
