#include "gfx/Vertex_Builder.h"
#include "core/Console.h"

#include "gfx/Builtin_Shaders.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Game_Shaders.h"
#include "vm/RuntimeError.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Shader_Device.h"
#include "gfx/State_Block.h"
#include "gfx/State_Manager.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Format.h"
#include "gfx/Window_Target.h"
#include "platform/gpu/GL_Api.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

GR_VertexBatch g_VertexBatch = {-1, nullptr, 0, 0, true, nullptr, 0, 0, 0};
uint64_t g_RingFrameFence = 1;
int32_t g_BatchCount = 0;
int32_t g_AllocVertsCount = 0;
int32_t g_DrawCallCount = 0;

namespace {

struct Ring
{
    GR_VertexBuffer* head;
    GR_VertexBuffer* tail;
    GR_VertexBuffer* cursor;
    int count;
};
Ring g_Ring;

// The vertex array object every draw uses, and what its attribute pointers were last set to.
GLuint g_VertexArray = 0;
GLuint g_BoundBuffer = 0;
const void* g_BoundLayout = nullptr; // a built-in layout or a game shader's
intptr_t g_BoundBase = -1;
GLuint g_BoundProgram = 0;

GLenum Topology(int type)
{
    switch (type) {
    case PRIM_LINELIST: return GL_LINES;
    case PRIM_LINESTRIP: return GL_LINE_STRIP;
    case PRIM_TRIANGLELIST: return GL_TRIANGLES;
    case PRIM_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_POINTS;
    }
}

// Lists of independent primitives reach GL in pieces of at most this many vertices. The software
// rasterizer's vertex stage marks every vertex of a draw afresh each time its small output buffer
// fills, so its cost grows with the square of a draw's vertex count: a full batch of sprites cost
// the main thread about a quarter of its frame there. The pieces draw the same primitives in the
// same order; 384 is a multiple of 1, 2 and 3, so no point, line or triangle is cut. Only the
// built-in programs are drawn so: a game shader may read a primitive's index, which a piece
// would start again from 0.
constexpr GLsizei kPieceVertices = 384;

void DrawArraysInPieces(GLenum topology, GLint first, GLsizei count, bool builtinProgram)
{
    const bool independent = topology == GL_TRIANGLES || topology == GL_LINES || topology == GL_POINTS;
    if (!builtinProgram || !independent || count <= kPieceVertices) {
        g_GL.DrawArrays(topology, first, count);
        return;
    }
    for (GLsizei done = 0; done < count; done += kPieceVertices)
        g_GL.DrawArrays(topology, first + done, std::min(kPieceVertices, count - done));
}

uint64_t NextPowerOfTwo(uint64_t value)
{
    uint64_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

GR_VertexBuffer* NewRingNode(int32_t bytes, int32_t stride)
{
    GR_VertexBuffer* node = new GR_VertexBuffer{};
    const int32_t size = ((bytes > MAX_BATCH_BYTES ? bytes : MAX_BATCH_BYTES) / stride) * stride;
    node->usage = 2;
    node->size = size;
    node->stride = stride;
    g_GL.GenBuffers(1, &node->buffer);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, node->buffer);
    g_GL.BufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
    GR_CheckGLError("GR_D3D_Device->CreateBuffer", __LINE__, __FILE__);
    if (g_Ring.tail != nullptr)
        g_Ring.tail->pNext = node;
    else
        g_Ring.head = node;
    g_Ring.tail = node;
    ++g_Ring.count;
    return node;
}

GR_VertexBuffer* PickRingNode(int32_t bytes, int32_t stride)
{
    if (g_Ring.cursor != nullptr) {
        GR_VertexBuffer* cursor = g_Ring.cursor;
        cursor->writeOffset = ((cursor->writeOffset + stride - 1) / stride) * stride;
        if (cursor->writeOffset + bytes <= cursor->size)
            return cursor;
        GR_VertexBuffer* node = cursor->pNext != nullptr ? cursor->pNext : g_Ring.head;
        for (int i = 0; i < g_Ring.count; ++i) {
            if (node->size >= bytes && node->lastFrame < g_RingFrameFence) {
                node->writeOffset = 0;
                g_Ring.cursor = node;
                return node;
            }
            node = node->pNext != nullptr ? node->pNext : g_Ring.head;
        }
    }
    g_Ring.cursor = NewRingNode(bytes, stride);
    return g_Ring.cursor;
}

void BindLayout(GLuint buffer, const void* identity, int32_t stride, int count, const GR_InputElement* elements,
                intptr_t base)
{
    if (g_VertexArray == 0) {
        g_GL.GenVertexArrays(1, &g_VertexArray);
        g_GL.BindVertexArray(g_VertexArray);
        g_BoundLayout = nullptr;
    }
    if (buffer == g_BoundBuffer && identity == g_BoundLayout && base == g_BoundBase)
        return;
    g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer);
    bool enabled[MAX_SHADER_INPUTS] = {};
    for (int i = 0; i < count; ++i) {
        const GR_InputElement& e = elements[i];
        const void* at = reinterpret_cast<const void*>(base + e.offset);
        if (e.integer)
            g_GL.VertexAttribIPointer(e.location, e.components, e.type, stride, at);
        else
            g_GL.VertexAttribPointer(e.location, e.components, e.type, e.normalised, stride, at);
        enabled[e.location] = true;
    }
    for (GLuint location = 0; location < MAX_SHADER_INPUTS; ++location) {
        if (enabled[location])
            g_GL.EnableVertexAttribArray(location);
        else
            g_GL.DisableVertexAttribArray(location);
    }
    g_BoundBuffer = buffer;
    g_BoundLayout = identity;
    g_BoundBase = base;
}

// The state this draw is made with (the batch's states were applied when it began) needs neither
// the alpha test nor fog of the 2-D pixel shaders.
bool PlainPixels()
{
    return g_BackendRenderState.alphaTestEnable == 0 && g_BackendRenderState.fogEnable == 0;
}

} // namespace

int32_t StrideOfKey(int32_t key)
{
    if ((key & VERTEX_FORMAT_BIT) == 0)
        return key;
    const VertexFormat* format = VertexFormat_Get(key);
    if (format == nullptr) {
        g_pDebugConsole->Printf("Invalid vertex format: 0x%x\n", key);
        return 1;
    }
    return format->stride;
}

void* AllocVerts(int type, GR_Texture* texture, int32_t key, int count)
{
    // Queuing vertices is drawing: a device that waits for its first use comes up now, before the
    // batch holds anything that its start-up steps would flush.
    if (g_DevicePending)
        GraphicsBringUpDevice();
    ++g_AllocVertsCount;
    GR_VertexBatch& b = g_VertexBatch;
    if (texture == b.texture && type == b.type && key == b.key && !StateBlockHasPending() && !b.strip &&
        b.used + count <= b.capacity) {
        void* room = b.buffer + static_cast<size_t>(b.used) * b.stride;
        b.used += count;
        return room;
    }
    const int32_t previousUsed = b.used;
    const bool overflowed = b.type != -1 && previousUsed + count > b.capacity;
    FlushVerts();
    b.type = type;
    b.texture = texture;
    b.key = key;
    b.stride = StrideOfKey(key);
    if (b.stride < 1)
        b.stride = 1;
    b.strip = type == PRIM_LINESTRIP || type == PRIM_TRIANGLESTRIP || type == PRIM_TRIANGLEFAN;
    int32_t growthBase = 0;
    if (overflowed && previousUsed + count <= MAX_BATCH_VERTS)
        growthBase = previousUsed;
    const uint64_t needed = static_cast<uint64_t>(growthBase + (count > 0 ? count : 0)) * static_cast<uint64_t>(b.stride);
    if (needed > static_cast<uint64_t>(b.bufferSize)) {
        // Callers split their draws at GetMaxBatchVerts; the size stays far below 2 GB.
        const uint64_t size = NextPowerOfTwo(needed);
        std::free(b.buffer);
        b.buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        b.bufferSize = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    }
    b.capacity = b.bufferSize / b.stride;
    void* room = b.buffer;
    b.used = count;
    return room;
}

void UnallocVerts(int count)
{
    g_VertexBatch.used -= count;
    if (g_VertexBatch.used < 0)
        g_VertexBatch.used = 0;
}

int GetMaxBatchVerts()
{
    return MAX_BATCH_VERTS;
}

int GetMaxBatchBytes()
{
    return MAX_BATCH_BYTES;
}

namespace {

// Copies the vertices into a ring node and draws them there; a fan's are drawn as the triangle
// list they make.
void DrawThroughRing(int type, GR_Texture* texture, int32_t key, int32_t stride, const uint8_t* source, int32_t used)
{
    const bool fan = type == PRIM_TRIANGLEFAN;
    const int32_t vertices = fan ? (used >= 3 ? (used - 2) * 3 : 0) : used;
    const int32_t bytes = vertices * stride;
    if (vertices <= 0)
        return;
    GR_VertexBuffer* node = PickRingNode(bytes, stride);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, node->buffer);
    const GLbitfield access = GL_MAP_WRITE_BIT | (node->writeOffset == 0 ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT);
    uint8_t* dest = static_cast<uint8_t*>(g_GL.MapBufferRange(GL_ARRAY_BUFFER, node->writeOffset, bytes, access));
    node->lastFrame = g_RingFrameFence;
    if (dest != nullptr) {
        if (fan) {
            const size_t vertex = static_cast<size_t>(stride);
            for (int32_t i = 1; i + 1 < used; ++i) {
                std::memcpy(dest, source, vertex);
                std::memcpy(dest + vertex, source + i * vertex, 2 * vertex);
                dest += 3 * vertex;
            }
        } else {
            std::memcpy(dest, source, static_cast<size_t>(bytes));
        }
        g_GL.UnmapBuffer(GL_ARRAY_BUFFER);
        SetTextureStage(g_BaseTextureStage, texture);
        DrawWithVertexFormat(fan ? PRIM_TRIANGLELIST : type, vertices, node->writeOffset, key, node->buffer);
        ++g_BatchCount;
    } else {
        GR_CheckGLError("GR_D3D_Context->Map", __LINE__, __FILE__);
    }
    node->writeOffset += bytes;
}

} // namespace

void FlushVerts()
{
    GR_VertexBatch& b = g_VertexBatch;
    if (b.type != -1 && b.used > 0 && GraphicsHasDevice())
        DrawThroughRing(b.type, b.texture, b.key, b.stride, b.buffer, b.used);
    b.type = -1;
    b.strip = true;
    b.used = 0;
    StateBlockApplyDirty();
}

void DrawVerticesDirect(int type, GR_Texture* texture, int32_t key, const void* vertices, int32_t count)
{
    if (!GraphicsHasDevice())
        return;
    FlushVerts();
    DrawThroughRing(type, texture, key, StrideOfKey(key), static_cast<const uint8_t*>(vertices), count);
}

void DrawWithVertexFormat(int type, int count, int32_t byteOffset, int32_t key, GLuint buffer)
{
    if (!GraphicsHasDevice())
        return;
    const int32_t stride = StrideOfKey(key);
    GLuint program = 0;
    const GR_InputLayout* layout = nullptr;
    const GR_ShaderLayout* shaderLayout = nullptr;
    bool builtin = true;
    const bool lit = g_BackendRenderState.lightingEnable != 0;
    if (g_StateManager.windowTarget)
        WindowTarget_BeforeWrite();
    GR_Shader* device = ShaderDevice(g_pCurrentShader);
    if (device != nullptr && device->program != 0) {
        // Such a shader must see the rows of the texture that the window stands in for.
        if (device->readsPixelRows && WindowTarget_IsLevel(g_RenderTargetStack[g_RenderTargetDepth]))
            WindowTarget_Leave(WindowTarget_Texture());
        program = device->program;
        UploadShaderConstants(device);
        shaderLayout = GetShaderInputLayout(device, key);
        // The built-in programs' buffers are filled again at their next draw.
        g_StateManager.dirty |= DIRTY_MATRICES | DIRTY_PIXEL_MATERIAL | DIRTY_VERTEX_MATERIAL | DIRTY_LIGHTING;
        builtin = false;
    } else if (g_pCurrentShader != nullptr) {
        // A game shader without device shader draws with the untextured built-ins.
        program = g_BuiltinPrograms[PROGRAM_UNTEXTURED];
        layout = g_BuiltinLayouts[LAYOUT_36];
    } else if (key & VERTEX_FORMAT_BIT) {
        const VertexFormat* format = VertexFormat_Get(key);
        const uint32_t mask = format != nullptr ? format->usageMask : 0;
        const bool plain = PlainPixels();
        int pair = plain ? PROGRAM_UNTEXTURED_PLAIN : PROGRAM_UNTEXTURED;
        if (mask == 22)
            pair = plain ? PROGRAM_TEXTURED_PLAIN : PROGRAM_TEXTURED;
        else if (mask == 30)
            pair = lit ? PROGRAM_3D_LIT : PROGRAM_3D_UNLIT;
        // Any other mask draws untextured through the format's own layout: a built-in stride's
        // layout would read the vertices at the wrong places.
        program = g_BuiltinPrograms[pair];
        layout = program != 0 ? BuiltinFormatLayout(pair, key) : nullptr;
    } else if (stride == 16) {
        program = g_BuiltinPrograms[PlainPixels() ? PROGRAM_UNTEXTURED_PLAIN : PROGRAM_UNTEXTURED];
        layout = g_BuiltinLayouts[LAYOUT_16];
    } else if (stride == 24) {
        program = g_BuiltinPrograms[PlainPixels() ? PROGRAM_TEXTURED_PLAIN : PROGRAM_TEXTURED];
        layout = g_BuiltinLayouts[LAYOUT_24];
    } else if (stride == 36) {
        program = g_BuiltinPrograms[lit ? PROGRAM_3D_LIT : PROGRAM_3D_UNLIT];
        layout = g_BuiltinLayouts[LAYOUT_36];
    } else {
        program = g_BuiltinPrograms[PROGRAM_UNTEXTURED];
        layout = g_BuiltinLayouts[LAYOUT_36];
    }
    if (layout == nullptr && shaderLayout == nullptr) {
        g_pDebugConsole->Printf("Draw failed due to invalid input layout\n");
        return;
    }
    const int32_t layoutStride = shaderLayout != nullptr ? shaderLayout->stride : layout->stride;
    // Whole-vertex offsets are drawn from the first vertex so that the attribute pointers stay
    // put between batches of one buffer.
    const bool whole = layoutStride > 0 && byteOffset % layoutStride == 0;
    const intptr_t base = whole ? 0 : byteOffset;
    const GLint first = whole ? byteOffset / layoutStride : 0;
    if (shaderLayout != nullptr)
        BindLayout(buffer, shaderLayout, layoutStride, shaderLayout->count, shaderLayout->elements, base);
    else
        BindLayout(buffer, layout, layoutStride, layout->count, layout->elements, base);
    if (program != g_BoundProgram) {
        g_GL.UseProgram(program);
        g_BoundProgram = program;
    }
    ApplyRenderState(builtin);
    DrawArraysInPieces(Topology(type), first, count, builtin);
    ++g_DrawCallCount;
}

void BatchEndFrame()
{
    ++g_RingFrameFence;
    g_VertexBatch.type = -1;
    g_VertexBatch.used = 0;
}

bool GR_VertexBuffer::Create(int32_t key, int32_t vertexCount, uint32_t usageFlags)
{
    layoutKey = key;
    stride = StrideOfKey(key);
    usage = usageFlags;
    // A count and stride whose product leaves 32 bits make an empty buffer rather than a short one.
    const int64_t bytes = int64_t{vertexCount} * stride;
    size = bytes > 0 && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
    writeOffset = 0;
    if (!GraphicsHasDevice())
        return true;
    g_GL.GenBuffers(1, &buffer);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer);
    g_GL.BufferData(GL_ARRAY_BUFFER, size, nullptr, (usageFlags & 2) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    GR_CheckGLError("GR_D3D_Device->CreateBuffer", __LINE__, __FILE__);
    return true;
}

void GR_VertexBuffer::Upload(const void* data, int32_t length)
{
    if (buffer == 0 || data == nullptr || length <= 0)
        return;
    g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer);
    g_GL.BufferSubData(GL_ARRAY_BUFFER, 0, length < size ? length : size, data);
}

void GR_VertexBuffer::Release()
{
    if (buffer != 0 && GL_Loaded())
        g_GL.DeleteBuffers(1, &buffer);
    // A deleted name can come back for a new buffer; the attribute pointers must be set again.
    if (g_BoundBuffer == buffer)
        g_BoundBuffer = 0;
    buffer = 0;
}

void DrawVertexBuffer(int type, int count, int32_t byteOffset, int32_t key, GR_Texture* texture, GR_VertexBuffer* record)
{
    if (record == nullptr)
        return;
    FlushVerts();
    SetTextureStage(g_BaseTextureStage, texture);
    DrawWithVertexFormat(type, count, byteOffset, key, record->buffer);
    ++g_BatchCount;
}

bool SupportsFixedFunctionFormat(uint32_t usageMask)
{
    return (usageMask & 6) == 6;
}

bool PrimitiveSupportsStaticBuffer(int type)
{
    return type != PRIM_TRIANGLEFAN;
}

bool FrozenBufferValid(const GR_VertexBuffer* record)
{
    (void)record;
    return true;
}

void VertexBatchForgetTexture(GR_Texture* texture)
{
    if (texture != nullptr && g_VertexBatch.texture == texture)
        g_VertexBatch.texture = nullptr;
}

void ReleaseVertexBuffers()
{
    for (GR_VertexBuffer* node = g_Ring.head; node != nullptr;) {
        GR_VertexBuffer* next = node->pNext;
        node->Release();
        delete node;
        node = next;
    }
    g_Ring = Ring{};
    if (g_VertexArray != 0 && GL_Loaded())
        g_GL.DeleteVertexArrays(1, &g_VertexArray);
    g_VertexArray = 0;
    g_BoundBuffer = 0;
    g_BoundLayout = nullptr;
    g_BoundBase = -1;
    g_BoundProgram = 0;
    ReleaseBuiltinShaders();
    ReleaseBuiltinFormatLayouts();
}
