#pragma once
// Vertex buffers that scripts build: a growable block of whole vertices of one vertex format,
// drawn through the vertex batch (a long one straight from its block), or once frozen from a
// static device buffer.
#include "data/Buffer_Graphics_Hooks.h"
#include "gfx/Vertex_Format.h"
#include "vm/RValue.h"

#include <bit>
#include <cstdint>
#include <cstring>

struct GR_Texture;
struct GR_VertexBuffer;

struct VertexBuffer
{
    uint8_t* data;        // null once frozen
    uint32_t capacity;    // bytes allocated for data; kept after freezing
    int32_t used;         // bytes of whole vertices; where the vertex under construction starts
    // The used size up to which a release-mode writer has room for any element without growing
    // the block; -1 while the buffer is not being built, so that one comparison covers both.
    int32_t quickLimit;
    int32_t elementsLeft; // elements still to write of the vertex under construction (release-mode writers)
    int32_t elementCount; // elements per vertex of the building format
    uint32_t writtenMask; // element bits of the vertex under construction (validating writers)
    int32_t vertexCount;
    bool frozen;
    int32_t buildingFormatId; // -1 when not being built
    int32_t contentsFormatId; // -1 until a vertex_end
    // The building format's stride, copied at vertex_begin: the release-mode writers never look
    // the format up, and it may be deleted while the buffer is still being built.
    int32_t buildingStride;
    GR_VertexBuffer* deviceBuffer; // made by freezing
    VertexBufferData view;         // what the buffer built-ins read, refreshed on each lookup
};

extern VertexBuffer** g_VertexBuffers;
extern int32_t g_VertexBufferSlots;

// The buffer of a script handle, or null for an index outside the table or an empty slot.
inline VertexBuffer* VertexBuffer_Get(int32_t index)
{
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(g_VertexBufferSlots) ? g_VertexBuffers[index] : nullptr;
}
// The same as the buffer built-ins see it.
const VertexBufferData* VertexBuffer_GetData(int32_t index);
// A new buffer over a zero-filled block of size bytes: its handle, -1 when the block cannot be made.
int32_t VertexBuffer_Create(uint32_t size);
void VertexBuffer_Delete(int32_t index);
// Restarts the buffer at byte 0 for vertices of the format; the capacity stays.
void VertexBuffer_Begin(VertexBuffer* buffer, const VertexFormat* format);
// Ends the building, as vertex_end, freezing and the from-buffer constructors do.
void VertexBuffer_EndBuilding(VertexBuffer* buffer);
// Makes room for bytes more after the used part, growing by half the capacity plus bytes; false
// when the block cannot grow that far.
bool VertexBuffer_Reserve(VertexBuffer* buffer, uint32_t bytes);
// Copies the used bytes into a static device buffer and frees the block.
void VertexBuffer_Freeze(VertexBuffer* buffer);
// Draws the buffer with a primitive type (1..6; 6 refused for frozen buffers by the callers).
// Raises "vertex_submit: ..." errors for a missing or unsupported format.
void VertexBuffer_Submit(VertexBuffer* buffer, int type, GR_Texture* texture);
// The whole vertices the used bytes hold, at most the vertex count; 0 for a stride of 0.
int32_t VertexBuffer_DrawableCount(const VertexBuffer* buffer, int32_t stride);
// Graphics shutdown: every buffer lets go of its device buffer (frozen buffers stay frozen).
void VertexBuffer_ReleaseDeviceBuffers();

// Element writers of the validating built-ins: which element of the format a writer fills.
struct VertexWriter
{
    const char* name;      // for the out-of-order warning
    int32_t argumentCount; // buffer included
    int32_t type;
    int32_t usage; // 0: any usage of the type
    int32_t size;  // bytes written
};
// Runs the validating checks of an element write and marks the element written: the place to
// store the element, or null after an error was raised.
uint8_t* VertexBuilder_PrepareWrite(const VertexWriter& writer, int argc, const RValue* args);
// The buffer the release-mode writers named last, by the bits of the number that named it: a
// script fills one buffer at a time, and converting and looking the handle up would cost as much
// as the write itself. Never null: a buffer that is never being built stands for none, and takes
// the place of a deleted one.
struct VertexBufferHandleCache
{
    uint64_t bits;
    VertexBuffer* buffer;
};
extern VertexBufferHandleCache g_ReleaseHandleCache;

// The largest element a writer stores (vertex_float4).
constexpr int32_t kLargestVertexElement = 16;

// A release-mode element of size bytes that the block has room for: its place; the vertex is
// counted once it has as many elements as its format, whatever their sizes.
inline uint8_t* VertexBuilder_ReleaseAdvance(VertexBuffer* buffer, int32_t size)
{
    uint8_t* place = buffer->data + buffer->used;
    buffer->used += size;
    if (--buffer->elementsLeft <= 0) {
        ++buffer->vertexCount;
        buffer->elementsLeft = buffer->elementCount;
    }
    return place;
}

// The release-mode place of the next element of size bytes in the buffer a handle names: no
// checks beyond what keeps the write inside the block; null for a missing, frozen or unbegun
// buffer or a block that cannot grow.
uint8_t* VertexBuilder_ReleasePlace(const RValue& handle, int32_t size);

// Zero when a number handle names the cached buffer: its bits differ from the cached ones
// otherwise. A mask, so that a writer joins it with its argument checks in one branch.
inline uint64_t VertexBuilder_ReleaseHandleMismatch(const RValue& numberHandle)
{
    uint64_t bits;
    std::memcpy(&bits, &numberHandle.val, sizeof bits);
    return bits ^ g_ReleaseHandleCache.bits;
}

// Whether the cached buffer is being built with room for any element, so that the element goes to
// VertexBuilder_ReleaseAdvance(g_ReleaseHandleCache.buffer) without growing; false, or a handle
// that is not the cached one, sends the caller to VertexBuilder_ReleasePlace. Inline: these run
// once per element of every vertex.
inline bool VertexBuilder_ReleaseHasRoom(const VertexBuffer* buffer)
{
    return buffer->used <= buffer->quickLimit;
}

// Selects the release-mode writers, vertex_submit and vertex_freeze (release) or the validating ones.
void VertexBuilder_SelectWriters(bool release);

// The element a validating write fills when it is the next in the format's order: the first
// unwritten element, of the writer's kind, with none unwritten before it to warn of; null when the
// write must look further (see VertexBuilder_PrepareWrite).
inline const VertexElement* VertexBuilder_NextElement(const VertexWriter& writer, const VertexBuffer* buffer,
                                                      const VertexFormat* format)
{
    const int32_t next = std::countr_one(buffer->writtenMask);
    if (next >= format->elementCount)
        return nullptr;
    const VertexElement& e = format->elements[next];
    return e.bit == 1u << next && e.type == writer.type && (writer.usage == 0 || e.usage == writer.usage) ? &e : nullptr;
}

// Marks the element written: its place in the vertex under construction, which a last element
// completes. The block has room for the whole vertex.
inline uint8_t* VertexBuilder_Place(VertexBuffer* buffer, const VertexFormat* format, const VertexElement& element)
{
    buffer->writtenMask |= element.bit;
    uint8_t* place = buffer->data + buffer->used + element.offset;
    if (buffer->writtenMask == format->elementBits) {
        buffer->writtenMask = 0;
        ++buffer->vertexCount;
        buffer->used += format->stride;
    }
    return place;
}

// What VertexBuilder_PrepareWrite gives, without its look-ups when the write passes its checks the
// common way: the number handle of the buffer written last, still being built with room for a
// vertex, its format still there, and the element the next in the format's order.
inline uint8_t* VertexBuilder_CheckedPlace(const VertexWriter& writer, int argc, const RValue* args)
{
    if (argc == writer.argumentCount && (RValue_Kind(&args[0]) | VertexBuilder_ReleaseHandleMismatch(args[0])) == 0) {
        VertexBuffer* buffer = g_ReleaseHandleCache.buffer;
        if (VertexBuilder_ReleaseHasRoom(buffer)) {
            if (const VertexFormat* format = VertexFormat_Get(buffer->buildingFormatId))
                if (const VertexElement* next = VertexBuilder_NextElement(writer, buffer, format))
                    return VertexBuilder_Place(buffer, format, *next);
        }
    }
    return VertexBuilder_PrepareWrite(writer, argc, args);
}
