// The buffer built-ins: handles, typed values, files, copies, checksums and compression.
#include "data/Function_Buffer_Routines.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/Buffer_Table.h"
#include "data/Buffer_Graphics_Hooks.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"

namespace {

// Turns a script argument into a buffer, or raises an error and gives null. Callers must test for
// null even after the error has been raised, and they leave result as it was unless they set it
// beforehand.
IBuffer* BufferArg(const RValue* args, int index)
{
    int32_t handle = ZqGI32(args, index);
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr)
        RuntimeError("Illegal Buffer Index %d", handle);
    return buffer;
}

// Frees what result holds before writing over it, so a routine may call this more than once: first
// with a default such as -1, then with the real answer.
void SetNumber(RValue& result, double d)
{
    RValue_Free(&result);
    RValue_SetReal(&result, d);
}

// buffer_exists and its two siblings read a handle only from kinds that convert quietly.
IBuffer* QuietBuffer(const RValue* arg)
{
    // The argument is looked at by kind before it is converted, so an array or a struct gives null
    // here and never reaches ZqGI32. A stale handle gives null too, with no error raised.
    switch (RValue_Kind(arg)) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF: case VALUE_STRING:
        return Buffer_Get(ZqGI32(arg, 0));
    default:
        return nullptr;
    }
}

// A block of inflated or deflated bytes becomes a new buffer of the source's type and alignment.
void ResultFromBlock(RValue& result, const IBuffer* source, uint8_t* block, int32_t count)
{
    // The block belongs to this function once it is passed in. With nothing usable in it, it is
    // freed here and result keeps the -1 its callers stored before the call.
    if (block == nullptr || count < 1) {
        MM_FREE(block);
        return;
    }
    // The new buffer is made from the block itself, which is why this path has no MM_FREE.
    SetNumber(result, Buffer_CreateFromData(block, count, true, source->m_Type, source->m_Alignment));
}

} // namespace

BUFFER_ROUTINE(F_BufferCreate)
{
    // The -1 goes in first, so each early return below leaves the script a handle that is not a
    // buffer.
    SetNumber(result, -1);
    int32_t size = ZqGI32(args, 0), type = ZqGI32(args, 1), alignment = ZqGI32(args, 2);
    if (size < 0) {
        RuntimeError("buffer_create: Illegal size %d", size);
        return;
    }
    // Only the range is checked: 1 and 1024 pass, 0 and 1025 raise the error, and a value that is
    // no power of two, such as 3, passes as well. A size of 0 is also let through above.
    if (alignment < 1 || alignment > 1024) {
        RuntimeError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    SetNumber(result, Buffer_Create(size, type, alignment));
}

BUFFER_ROUTINE(F_BufferDelete)
{
    int32_t handle = ZqGI32(args, 0);
    IBuffer* buffer = Buffer_Get(handle);
    // A handle without a buffer is ignored here, where most of the other routines raise an error,
    // so deleting the same handle twice is quiet.
    if (buffer == nullptr)
        return;
    // A count of 1 or more means something else still holds the buffer, and deleting it would
    // leave that holder with a dangling pointer.
    if (buffer->m_RefCount >= 1) {
        RuntimeError("Cannot delete buffer, it's in use by %d others", buffer->m_RefCount);
        return;
    }
    Buffer_Delete(handle);
}

BUFFER_ROUTINE(F_BufferWrite)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        SetNumber(result, buffer->Write(ZqGI32(args, 1), &args[2]));
}

BUFFER_ROUTINE(F_BufferRead)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    // Gives result a plain number before Read fills it in.
    SetNumber(result, 0);
    int code = buffer->Read(ZqGI32(args, 1), &result);
    // Both signs are needed to tell a read past the end: the return code -1 and a real -3 left in
    // result. A -3 that was really stored in the buffer comes without that code and is passed on.
    // The marker is replaced by 0 before the error is raised, so the script does not see it.
    if (code == -1 && RValue_Kind(&result) == VALUE_REAL && result.val == -3) {
        SetNumber(result, 0);
        RuntimeError("Attempting to read from outside the buffer, returning 0");
    }
}

BUFFER_ROUTINE(F_BufferPoke)
{
    // Unlike a write, this takes its position from the script in the second argument, with the
    // type third and the value, again by address, fourth.
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Poke(ZqGI32(args, 1), ZqGI32(args, 2), &args[3]);
}

BUFFER_ROUTINE(F_BufferPeek)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Peek(ZqGI32(args, 1), ZqGI32(args, 2), &result);
}

BUFFER_ROUTINE(F_BufferSeek)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        SetNumber(result, buffer->Seek(ZqGI32(args, 1), ZqGI32(args, 2)));
}

BUFFER_ROUTINE(F_BufferSave)
{
    SetNumber(result, 0);
    // The 0 and -1 stand where buffer_save_ext passes the script's own offset and size. The result
    // is 0 whatever Save does.
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Save(ZqGS(args, 1), 0, -1);
}

BUFFER_ROUTINE(F_BufferSaveExt)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Save(ZqGS(args, 1), ZqGI32(args, 2), ZqGI32(args, 3));
}

BUFFER_ROUTINE(F_BufferLoad)
{
    SetNumber(result, -1);
    const char* name = ZqGS(args, 0);
    // The buffer stays outside the table until its file has loaded, so a failed load uses up no
    // handle and a plain delete is enough to undo it.
    auto* buffer = new Buffer_Standard();
    if (buffer->Load(name, 0, -1, 0) == 0) {
        delete buffer;
        // A file that cannot be loaded is reported on the console and by the -1, not as a runtime
        // error, so a script can test for it. The name is checked because a null must not reach
        // %s.
        g_pDebugConsole->Printf("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name != nullptr ? name : "");
        return;
    }
    SetNumber(result, Buffer_Adopt(buffer));
}

BUFFER_ROUTINE(F_BufferLoadExt)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Load(ZqGS(args, 1), 0, -1, ZqGI32(args, 2));
}

BUFFER_ROUTINE(F_BufferLoadPartial)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Load(ZqGS(args, 1), ZqGI32(args, 2), ZqGI32(args, 3), ZqGI32(args, 4));
}

BUFFER_ROUTINE(F_BufferCopy)
{
    SetNumber(result, 0);
    int32_t sourceHandle = ZqGI32(args, 0), destinationHandle = ZqGI32(args, 3);
    IBuffer* source = Buffer_Get(sourceHandle);
    if (source == nullptr) {
        RuntimeError("Illegal Source Buffer Index %d", sourceHandle);
        return;
    }
    IBuffer* destination = Buffer_Get(destinationHandle);
    if (destination == nullptr) {
        RuntimeError("Illegal Destination Buffer Index %d", destinationHandle);
        return;
    }
    // Both handles have been resolved by now, so this compares the buffers themselves. It comes
    // after the two index checks, so a bad handle passed twice is reported as an illegal source.
    if (source == destination) {
        RuntimeError("Source and Destination buffers can't be the same");
        return;
    }
    source->CopyTo(ZqGI32(args, 1), ZqGI32(args, 2), destination, ZqGI32(args, 4));
}

BUFFER_ROUTINE(F_BufferExists)
{
    RValue_Free(&result);
    // The answer is a bool, so it is stored with RValue_SetBool and the old value has to be freed
    // separately, which SetNumber would otherwise do.
    RValue_SetBool(&result, QuietBuffer(&args[0]) != nullptr);
}

BUFFER_ROUTINE(F_BufferGetType)
{
    IBuffer* buffer = QuietBuffer(&args[0]);
    SetNumber(result, buffer != nullptr ? buffer->m_Type : -1);
}

BUFFER_ROUTINE(F_BufferGetAlignment)
{
    IBuffer* buffer = QuietBuffer(&args[0]);
    SetNumber(result, buffer != nullptr ? buffer->m_Alignment : -1);
}

BUFFER_ROUTINE(F_BufferFill)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Fill(ZqGI32(args, 1), ZqGI32(args, 4), ZqGI32(args, 2), &args[3]);
}

BUFFER_ROUTINE(F_BufferGetSize)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        SetNumber(result, buffer->m_Size);
}

BUFFER_ROUTINE(F_BufferTell)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        SetNumber(result, buffer->m_Cursor);
}

// Resizing moves the bytes; whoever holds the buffer (a sound playing from it, a request filling
// it) would go on using the old ones, so a buffer in use keeps its size as it keeps its slot.
BUFFER_ROUTINE(F_BufferResize)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    if (buffer->m_RefCount >= 1) {
        RuntimeError("Cannot resize buffer, it's in use by %d others", buffer->m_RefCount);
        return;
    }
    buffer->Resize(ZqGI32(args, 1));
}

// In this and the next three routines the buffer writes its answer straight into result, so a bad
// handle leaves result untouched.
BUFFER_ROUTINE(F_BufferMd5)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->MD5(&result, ZqGI32(args, 1), ZqGI32(args, 2));
}

BUFFER_ROUTINE(F_BufferSha1)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->SHA1(&result, ZqGI32(args, 1), ZqGI32(args, 2));
}

BUFFER_ROUTINE(F_BufferCrc32)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->CRC32(&result, ZqGI32(args, 1), ZqGI32(args, 2));
}

BUFFER_ROUTINE(F_BufferBase64Encode)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Base64Encode(&result, ZqGI32(args, 1), ZqGI32(args, 2));
}

BUFFER_ROUTINE(F_BufferBase64Decode)
{
    SetNumber(result, -1);
    auto* buffer = new Buffer_Standard();
    // Success is exactly 1 here, while Load above signals failure with 0. Text that does not
    // decode gives -1 without an error or a console line.
    if (buffer->Base64Decode(ZqGS(args, 0), 0, -1) != 1) {
        delete buffer;
        return;
    }
    SetNumber(result, Buffer_Adopt(buffer));
}

BUFFER_ROUTINE(F_BufferBase64DecodeExt)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Base64Decode(ZqGS(args, 1), ZqGI32(args, 2), -1);
}

// The argument is a data type, not a handle, so no buffer is looked up.
BUFFER_ROUTINE(F_BufferSizeof)
{
    SetNumber(result, BufferDataType_Size(ZqGI32(args, 0)));
}

BUFFER_ROUTINE(F_BufferGetAddress)
{
    if (BufferArg(args, 0) != nullptr) {
        RValue_Free(&result);
        // The value is built by hand as a pointer kind: old contents freed first, then all three
        // fields set, since a leftover flag or kind would make the pointer be read as something
        // else.
        result.ptr = reinterpret_cast<void*>(Buffer_AddressHandle(ZqGI32(args, 0)));
        result.flags = 0;
        result.kind = VALUE_PTR;
    }
}

BUFFER_ROUTINE(F_BufferGetSurface)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    int32_t surface = ZqGI32(args, 1);
    if (!BufferSurfaceExists(surface)) {
        RuntimeError("surface does not exist %d", surface);
        return;
    }
    // GetSurface takes no offset, so the cursor is moved to the script's offset first. The
    // built-in therefore changes what buffer_tell gives, and the surface is checked before that so
    // a bad one leaves the cursor alone.
    buffer->Seek(0, ZqGI32(args, 2));
    buffer->GetSurface(surface);
}

BUFFER_ROUTINE(F_BufferSetSurface)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    int32_t surface = ZqGI32(args, 1);
    if (!BufferSurfaceExists(surface)) {
        RuntimeError("surface does not exist %d", surface);
        return;
    }
    // Here the offset is passed along directly, with no seek beforehand.
    buffer->SetSurface(surface, ZqGI32(args, 2));
}

BUFFER_ROUTINE(F_BufferSetUsedSize)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    int32_t size = ZqGI32(args, 1);
    if (size < 0) {
        RuntimeError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    // The used size is only ever raised, and never past the buffer's size. With 10 used of 64,
    // asking for 4 keeps 10, asking for 40 gives 40 and asking for 100 gives 64.
    int32_t used = buffer->m_UsedSize > size ? buffer->m_UsedSize : size;
    buffer->m_UsedSize = used < buffer->m_Size ? used : buffer->m_Size;
}

namespace {

// The first three checks of the two creating vertex-buffer built-ins, in their order: the vertex
// buffer, or null once one has raised its error.
const VertexBufferData* CheckVertexSource(const char* prefix, int32_t index, const char* noBuffer,
                                          const char* frozen, const char* empty)
{
    // The hook is null until the graphics side fills it; until then every index counts as a vertex
    // buffer that does not exist.
    const VertexBufferData* vb = g_BufferGraphicsHooks.vertexBuffer ? g_BufferGraphicsHooks.vertexBuffer(index) : nullptr;
    if (vb == nullptr) {
        RuntimeError("%s%s", prefix, noBuffer);
        return nullptr;
    }
    // Tested before the contents, so a frozen buffer that holds no data is reported as frozen and
    // not as empty.
    if (vb->frozen) {
        RuntimeError("%s%s", prefix, frozen);
        return nullptr;
    }
    if (vb->data == nullptr || vb->vertexCount <= 0 || vb->format == -1) {
        RuntimeError("%s%s", prefix, empty);
        return nullptr;
    }
    return vb;
}

// The byte size of one vertex of the buffer's format, 0 when the format is unknown.
int32_t StrideOf(const VertexBufferData* vb)
{
    return g_BufferGraphicsHooks.vertexStride ? g_BufferGraphicsHooks.vertexStride(vb->format) : 0;
}

// The checks of a vertex range, in their order: the format's stride, or 0 once one has raised.
int32_t CheckVertexRange(const char* prefix, const VertexBufferData* vb, int32_t first, int32_t count)
{
    if (count <= 0) {
        RuntimeError("%sSpecified number of verts invalid.", prefix);
        return 0;
    }
    // Only the start has to lie inside. With 10 vertices, a start of 9 and a count of 5 pass, and
    // the callers then cut the count to 1.
    if (first < 0 || first >= vb->vertexCount) {
        RuntimeError("%sSpecified start vertex out of range.", prefix);
        return 0;
    }
    const int32_t stride = StrideOf(vb);
    if (stride <= 0) {
        RuntimeError("%svertex format is invalid.", prefix);
        return 0;
    }
    return stride;
}


} // namespace

BUFFER_ROUTINE(F_BufferCreateFromVertexBuffer)
{
    SetNumber(result, -1);
    const char* prefix = "buffer_create_from_vertex_buffer: ";
    const VertexBufferData* vb =
        CheckVertexSource(prefix, ZqGI32(args, 0), "Specified vertex buffer doesn't exist.",
                          "Can't create buffer from frozen vertex buffer.", "Can't create buffer from empty vertex buffer.");
    if (vb == nullptr)
        return;
    int32_t type = ZqGI32(args, 1), alignment = ZqGI32(args, 2);
    if (alignment < 1 || alignment > 1024) {
        RuntimeError("buffer_create_from_vertex_buffer: Illegal alignment size");
        return;
    }
    // Multiplied in 64 bits because the product can pass the int32 limit: 36 bytes times
    // 60,000,000 vertices is 2,160,000,000. Such a size skips the creation and takes the -1 path
    // to the error below.
    int64_t bytes = int64_t{StrideOf(vb)} * vb->vertexCount;
    int32_t handle = bytes <= INT32_MAX ? Buffer_Create(static_cast<int32_t>(bytes), type, alignment) : -1;
    SetNumber(result, handle);
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) {
        RuntimeError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    // Copies everything: source offset 0, with -1 for the count, to the start of the new buffer.
    Buffer_CopyInto(buffer, vb->data, static_cast<int32_t>(bytes), 0, -1, 0, false, false, false);
}

BUFFER_ROUTINE(F_BufferCreateFromVertexBufferExt)
{
    SetNumber(result, -1);
    const char* prefix = "buffer_create_from_vertex_buffer_ext: ";
    const VertexBufferData* vb =
        CheckVertexSource(prefix, ZqGI32(args, 0), "Specified vertex buffer doesn't exist.",
                          "Can't create buffer from frozen vertex buffer.", "Can't create buffer from empty vertex buffer.");
    if (vb == nullptr)
        return;
    int32_t type = ZqGI32(args, 1), alignment = ZqGI32(args, 2), first = ZqGI32(args, 3), count = ZqGI32(args, 4);
    if (alignment < 1 || alignment > 1024) {
        RuntimeError("%sIllegal alignment size", prefix);
        return;
    }
    int32_t stride = CheckVertexRange(prefix, vb, first, count);
    if (stride <= 0)
        return;
    // Cuts the count to the vertices that are left: 10 vertices, start 8 and count 5 give 2.
    // Subtracting cannot overflow as first + count could, and the range check has made sure at
    // least 1 remains.
    if (count > vb->vertexCount - first)
        count = vb->vertexCount - first;
    int64_t bytes = int64_t{stride} * count;
    int64_t total = int64_t{stride} * vb->vertexCount;
    // The limit is tested on the whole vertex buffer, not on the part copied, because the copy is
    // given the full source size as an int32. Since first is below the vertex count, first *
    // stride then fits as well.
    int32_t handle = total <= INT32_MAX ? Buffer_Create(static_cast<int32_t>(bytes), type, alignment) : -1;
    SetNumber(result, handle);
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) {
        RuntimeError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    Buffer_CopyInto(buffer, vb->data, static_cast<int32_t>(total), first * stride, static_cast<int32_t>(bytes), 0,
                    false, false, false);
}

BUFFER_ROUTINE(F_BufferCopyFromVertexBuffer)
{
    const char* prefix = "buffer_copy_from_vertex_buffer: ";
    const VertexBufferData* vb =
        CheckVertexSource(prefix, ZqGI32(args, 0), "Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                          "Can't copy from empty vertex buffer.");
    if (vb == nullptr)
        return;
    int32_t first = ZqGI32(args, 1), count = ZqGI32(args, 2);
    int32_t stride = CheckVertexRange(prefix, vb, first, count);
    if (stride <= 0)
        return;
    // Looked up only after the vertex checks, so when both the source and the destination are bad,
    // the source's error is the one raised.
    IBuffer* buffer = Buffer_Get(ZqGI32(args, 3));
    if (buffer == nullptr) {
        RuntimeError("%sIllegal Destination Buffer Index", prefix);
        return;
    }
    if (count > vb->vertexCount - first)
        count = vb->vertexCount - first;
    int64_t total = int64_t{stride} * vb->vertexCount;
    if (total > INT32_MAX)
        return;
    // The first flag is set for a growing buffer or one with no bytes yet, the second for a
    // wrapping one. The products fit in an int32 because neither exceeds total, which was checked
    // above.
    Buffer_CopyInto(buffer, vb->data, static_cast<int32_t>(total), first * stride, count * stride, ZqGI32(args, 4),
                    buffer->m_Type == eBuffer_Grow || buffer->m_Size == 0, buffer->m_Type == eBuffer_Wrap, false);
}

BUFFER_ROUTINE(F_BufferCompress)
{
    SetNumber(result, -1);
    // Looked up directly and not through BufferArg, so that the error can name the built-in.
    IBuffer* buffer = Buffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr) {
        RuntimeError("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int32_t count = 0;
    // Compress reports the length through count, which starts at 0 so that a call that sets
    // nothing is taken as no result.
    uint8_t* block = buffer->Compress(ZqGI32(args, 1), ZqGI32(args, 2), &count);
    ResultFromBlock(result, buffer, block, count);
}

BUFFER_ROUTINE(F_BufferDecompress)
{
    SetNumber(result, -1);
    IBuffer* buffer = Buffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr) {
        RuntimeError("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t count = 0;
    // Takes no range, unlike compression: the source buffer is handed over whole.
    uint8_t* block = buffer->Decompress(&count);
    ResultFromBlock(result, buffer, block, count);
}
