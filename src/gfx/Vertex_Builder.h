#pragma once
// The open vertex batch, the ring of dynamic vertex buffers it is submitted through, and the
// draw call that binds a layout, shaders and state.
#include <SDL_opengl.h>

#include <cstdint>
#include <cstring>

struct GR_Texture;

// Primitive types of every caller.
enum : int
{
    PRIM_POINTLIST = 1,
    PRIM_LINELIST = 2,
    PRIM_LINESTRIP = 3,
    PRIM_TRIANGLELIST = 4,
    PRIM_TRIANGLESTRIP = 5,
    PRIM_TRIANGLEFAN = 6,
};

constexpr int32_t VERTEX_FORMAT_BIT = 0x1000000;
constexpr int MAX_BATCH_VERTS = 16384;
constexpr int MAX_BATCH_BYTES = 0x90000;

struct GR_VertexBuffer
{
    GR_VertexBuffer* pNext;
    uint32_t usage; // 2: dynamic, written by the CPU
    GLuint buffer;
    int32_t layoutKey;
    int32_t stride;
    int32_t writeOffset;
    int32_t size;
    uint64_t lastFrame;

    bool Create(int32_t key, int32_t vertexCount, uint32_t usageFlags);
    void Upload(const void* data, int32_t length);
    void Release();
};

struct GR_VertexBatch
{
    int type;
    GR_Texture* texture;
    int32_t key;
    int32_t stride;
    bool strip;
    uint8_t* buffer;
    int32_t bufferSize;
    int32_t capacity;
    int32_t used;
};

extern GR_VertexBatch g_VertexBatch;
extern uint64_t g_RingFrameFence;
extern int32_t g_BatchCount;     // batches drawn this frame
extern int32_t g_AllocVertsCount; // AllocVerts calls this frame
extern int32_t g_DrawCallCount;  // GL draw calls since start (tests and benchmarks count them)

void* AllocVerts(int type, GR_Texture* texture, int32_t key, int count);
void UnallocVerts(int count);
int GetMaxBatchVerts();
int GetMaxBatchBytes();
void FlushVerts();
// Draws vertices that the caller holds without taking them into the batch: the open batch is
// drawn first, then these from a ring node, with one copy. At most GetMaxBatchBytes bytes; no fan.
void DrawVerticesDirect(int type, GR_Texture* texture, int32_t key, const void* vertices, int32_t count);
void DrawWithVertexFormat(int type, int count, int32_t byteOffset, int32_t key, GLuint buffer);
void BatchEndFrame();
void DrawVertexBuffer(int type, int count, int32_t byteOffset, int32_t key, GR_Texture* texture, GR_VertexBuffer* record);
bool SupportsFixedFunctionFormat(uint32_t usageMask);
bool PrimitiveSupportsStaticBuffer(int type);
bool FrozenBufferValid(const GR_VertexBuffer* record);

// The open batch stops referring to a texture that is being released.
void VertexBatchForgetTexture(GR_Texture* texture);

// Releases the ring, the built-in programs and the vertex array object.
void ReleaseVertexBuffers();

// The byte stride of a layout key (a stride, or a vertex-format id).
int32_t StrideOfKey(int32_t key);

// One vertex of the 24-byte format: texture u and v, the colour, then x, y and z.
inline void WriteVertex24(float* v, float u, float tv, uint32_t colour, float x, float y, float z)
{
    v[0] = u;
    v[1] = tv;
    std::memcpy(&v[2], &colour, 4);
    v[3] = x;
    v[4] = y;
    v[5] = z;
}
