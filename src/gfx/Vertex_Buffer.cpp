#include "gfx/Vertex_Buffer.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Vertex_Format.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cstring>

VertexBuffer** g_VertexBuffers = nullptr;
int32_t g_VertexBufferSlots = 0;

namespace {
VertexBuffer s_NoBuffer = {.data = nullptr,
                           .capacity = 0,
                           .used = 0,
                           .quickLimit = -1,
                           .elementsLeft = 0,
                           .elementCount = 0,
                           .writtenMask = 0,
                           .vertexCount = 0,
                           .frozen = false,
                           .buildingFormatId = -1,
                           .contentsFormatId = -1,
                           .buildingStride = 0,
                           .deviceBuffer = nullptr,
                           .view = {}};
} // namespace
VertexBufferHandleCache g_ReleaseHandleCache = {0, &s_NoBuffer};

namespace {

int32_t TakeSlot()
{
    for (int32_t i = 0; i < g_VertexBufferSlots; ++i)
        if (g_VertexBuffers[i] == nullptr)
            return i;
    const int32_t grown = g_VertexBufferSlots == 0 ? 32 : g_VertexBufferSlots * 2;
    if (MM_REALLOC_INTO(&g_VertexBuffers, sizeof(VertexBuffer*) * static_cast<size_t>(grown)) == nullptr)
        return -1;
    const int32_t slot = g_VertexBufferSlots;
    g_VertexBufferSlots = grown;
    return slot;
}

// Follows every change of the building, the stride or the capacity. Room for the larger of the
// two: the format's vertex, or any element written into a format it does not belong to. The used
// size never passes the largest signed 32-bit count, so neither does the limit.
void RefreshQuickLimit(VertexBuffer* buffer)
{
    if (buffer->buildingFormatId == -1) {
        buffer->quickLimit = -1;
        return;
    }
    const int64_t room = std::max(buffer->buildingStride, kLargestVertexElement);
    const int64_t limit = std::min<int64_t>(buffer->capacity, INT32_MAX) - room;
    buffer->quickLimit = static_cast<int32_t>(std::max<int64_t>(limit, -1));
}

// Out of line: the validating writers make room on every write, and nearly never grow.
[[gnu::noinline]] bool Grow(VertexBuffer* buffer, uint64_t needed, uint32_t bytes)
{
    uint64_t grown = uint64_t{buffer->capacity} + buffer->capacity / 2 + bytes;
    if (grown < needed)
        grown = needed;
    if (grown > INT32_MAX)
        grown = INT32_MAX;
    if (MM_REALLOC_INTO(&buffer->data, static_cast<size_t>(grown)) == nullptr)
        return false;
    buffer->capacity = static_cast<uint32_t>(grown);
    RefreshQuickLimit(buffer);
    return true;
}

void ReleaseDeviceBuffer(VertexBuffer* buffer)
{
    if (buffer->deviceBuffer == nullptr)
        return;
    buffer->deviceBuffer->Release();
    delete buffer->deviceBuffer;
    buffer->deviceBuffer = nullptr;
}

// Vertices per primitive of the types a long buffer can be cut into; 0 for the others.
int32_t VerticesPerPrimitive(int type)
{
    switch (type) {
    case PRIM_POINTLIST: return 1;
    case PRIM_LINELIST: return 2;
    case PRIM_TRIANGLELIST: return 3;
    default: return 0;
    }
}

void SubmitBytes(const VertexBuffer* buffer, int type, GR_Texture* texture, const VertexFormat* format)
{
    const int32_t stride = format->stride;
    const int32_t count = VertexBuffer_DrawableCount(buffer, stride);
    if (count <= 0)
        return;
    const size_t strideBytes = static_cast<size_t>(stride);
    if (static_cast<int64_t>(count) * stride < GetMaxBatchBytes() && count < GetMaxBatchVerts()) {
        // A small buffer joins the open batch, so that what is drawn next with the same texture
        // and format shares its draw.
        void* room = AllocVerts(type, texture, format->id, count);
        std::memcpy(room, buffer->data, static_cast<size_t>(count) * strideBytes);
        return;
    }
    // A larger one would only fill batch after batch: it goes to the device in pieces of the
    // largest batch's bytes, each copied once, straight from the buffer.
    const int32_t perPrimitive = VerticesPerPrimitive(type);
    int32_t chunk = GetMaxBatchBytes() / stride;
    if (perPrimitive != 0)
        chunk -= chunk % perPrimitive;
    if (perPrimitive == 0 || chunk <= 0) {
        g_pDebugConsole->Printf("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    const uint8_t* next = buffer->data;
    for (int32_t remaining = count; remaining > 0;) {
        const int32_t n = std::min(remaining, chunk);
        DrawVerticesDirect(type, texture, format->id, next, n);
        next += static_cast<size_t>(n) * strideBytes;
        remaining -= n;
    }
}

} // namespace

const VertexBufferData* VertexBuffer_GetData(int32_t index)
{
    VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr)
        return nullptr;
    buffer->view = VertexBufferData{buffer->data, buffer->vertexCount, buffer->contentsFormatId, buffer->frozen};
    return &buffer->view;
}

int32_t VertexBuffer_Create(uint32_t size)
{
    uint8_t* data = nullptr;
    if (size > 0) {
        data = static_cast<uint8_t*>(MM_ALLOC(size, true));
        if (data == nullptr)
            return -1;
    }
    const int32_t slot = TakeSlot();
    if (slot < 0) {
        MM_FREE(data);
        return -1;
    }
    VertexBuffer* buffer = new VertexBuffer{};
    buffer->data = data;
    buffer->capacity = size;
    buffer->buildingFormatId = -1;
    buffer->contentsFormatId = -1;
    RefreshQuickLimit(buffer);
    g_VertexBuffers[slot] = buffer;
    return slot;
}

void VertexBuffer_Delete(int32_t index)
{
    VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr)
        return;
    MM_FREE(buffer->data);
    ReleaseDeviceBuffer(buffer);
    if (g_ReleaseHandleCache.buffer == buffer)
        g_ReleaseHandleCache.buffer = &s_NoBuffer;
    delete buffer;
    g_VertexBuffers[index] = nullptr;
}

void VertexBuffer_Begin(VertexBuffer* buffer, const VertexFormat* format)
{
    buffer->writtenMask = 0;
    buffer->buildingFormatId = format->id;
    buffer->used = 0;
    buffer->vertexCount = 0;
    buffer->elementCount = format->elementCount;
    buffer->elementsLeft = format->elementCount;
    buffer->buildingStride = format->stride;
    RefreshQuickLimit(buffer);
}

void VertexBuffer_EndBuilding(VertexBuffer* buffer)
{
    buffer->buildingFormatId = -1;
    RefreshQuickLimit(buffer);
}

bool VertexBuffer_Reserve(VertexBuffer* buffer, uint32_t bytes)
{
    const uint64_t needed = static_cast<uint64_t>(static_cast<uint32_t>(buffer->used)) + bytes;
    // The used size is a signed 32-bit count: past it no byte could be addressed, however large
    // a block vertex_create_buffer_ext made.
    if (needed > INT32_MAX)
        return false;
    return needed <= buffer->capacity || Grow(buffer, needed, bytes);
}

void VertexBuffer_Freeze(VertexBuffer* buffer)
{
    GR_VertexBuffer* device = new GR_VertexBuffer{};
    buffer->deviceBuffer = device;
    device->Create(buffer->contentsFormatId, buffer->vertexCount, 0);
    device->Upload(buffer->data, buffer->used);
    buffer->frozen = true;
    VertexBuffer_EndBuilding(buffer);
    MM_FREE(buffer->data);
    buffer->data = nullptr;
}

int32_t VertexBuffer_DrawableCount(const VertexBuffer* buffer, int32_t stride)
{
    if (stride <= 0 || buffer->used <= 0)
        return 0;
    return std::min(buffer->vertexCount, buffer->used / stride);
}

void VertexBuffer_Submit(VertexBuffer* buffer, int type, GR_Texture* texture)
{
    if (buffer->frozen) {
        // The device buffer goes only at graphics shutdown, and the bytes went with the freeze.
        GR_VertexBuffer* device = buffer->deviceBuffer;
        if (type == PRIM_TRIANGLEFAN || device == nullptr)
            return;
        const int32_t stride = StrideOfKey(buffer->contentsFormatId);
        const int32_t count = stride > 0 ? std::min(buffer->vertexCount, device->size / stride) : 0;
        if (count > 0)
            DrawVertexBuffer(type, count, 0, buffer->contentsFormatId, texture, device);
        return;
    }
    const VertexFormat* format = VertexFormat_Get(buffer->contentsFormatId);
    if (format == nullptr) {
        RuntimeError("vertex_submit: vertex format invalid");
        return;
    }
    if (g_pCurrentShader == nullptr && !SupportsFixedFunctionFormat(format->usageMask)) {
        RuntimeError("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you "
                     "need position and colour)");
        return;
    }
    SubmitBytes(buffer, type, texture, format);
}

void VertexBuffer_ReleaseDeviceBuffers()
{
    for (int32_t i = 0; i < g_VertexBufferSlots; ++i)
        if (g_VertexBuffers[i] != nullptr)
            ReleaseDeviceBuffer(g_VertexBuffers[i]);
}

namespace {

// Remembers the buffer a handle names, one being built: only numbers are remembered, another
// kind with the same bits may name another buffer.
void RememberHandle(const RValue& handle, VertexBuffer* buffer)
{
    if (RValue_Kind(&handle) == VALUE_REAL) {
        g_ReleaseHandleCache.buffer = buffer;
        std::memcpy(&g_ReleaseHandleCache.bits, &handle.val, sizeof g_ReleaseHandleCache.bits);
    }
}

} // namespace

uint8_t* VertexBuilder_ReleasePlace(const RValue& handle, int32_t size)
{
    VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(&handle, 0));
    if (buffer == nullptr || buffer->frozen || buffer->buildingFormatId == -1)
        return nullptr;
    RememberHandle(handle, buffer);
    const int32_t room = buffer->buildingStride > size ? buffer->buildingStride : size;
    if (!VertexBuffer_Reserve(buffer, static_cast<uint32_t>(room)))
        return nullptr;
    return VertexBuilder_ReleaseAdvance(buffer, size);
}

uint8_t* VertexBuilder_PrepareWrite(const VertexWriter& writer, int argc, const RValue* args)
{
    if (argc != writer.argumentCount) {
        RuntimeError("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr || buffer->frozen) {
        RuntimeError("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    if (buffer->buildingFormatId == -1) {
        RuntimeError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    const VertexFormat* format = VertexFormat_Get(buffer->buildingFormatId);
    // Room for the whole vertex on every write, not only on its first element: release-mode
    // writes in between may have moved the used size.
    if (format != nullptr && !VertexBuffer_Reserve(buffer, static_cast<uint32_t>(format->stride))) {
        RuntimeError("VERTEX BUILDER: out of memory");
        return nullptr;
    }
    if (format == nullptr) {
        RuntimeError("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    // A number handle of a buffer that passed these checks serves the next writes (see
    // VertexBuilder_CheckedPlace) until it is deleted, frozen or ended.
    RememberHandle(args[0], buffer);
    if (const VertexElement* next = VertexBuilder_NextElement(writer, buffer, format))
        return VertexBuilder_Place(buffer, format, *next);
    const VertexElement* element = nullptr;
    bool matched = false;
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const VertexElement& e = format->elements[i];
        if (e.type != writer.type || (writer.usage != 0 && e.usage != writer.usage))
            continue;
        matched = true;
        if ((buffer->writtenMask & e.bit) == 0) {
            element = &e;
            break;
        }
    }
    if (element == nullptr) {
        RuntimeError(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                             : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return nullptr;
    }
    if (writer.usage != 0)
        for (uint32_t bit = 1; bit < element->bit; bit <<= 1)
            if ((buffer->writtenMask & bit) == 0)
                g_pErrorConsole->Printf("warning - %s - vertex buffer is being filled out of order, should be filled "
                                        "in same order as format declaration\n",
                                        writer.name);
    return VertexBuilder_Place(buffer, format, *element);
}
