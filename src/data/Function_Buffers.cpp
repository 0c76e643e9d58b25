// Built-in family: buffers (the vertex built-ins follow, registered with them by the shell). The
// order fixes the ids.
#include "data/Function_Buffers.h"
#include "vm/Function_Table.h"

#include "data/Function_Buffer_Routines.h"

namespace {

// Each number is how many arguments the built-in takes, and the routines index args without
// checking argc, so it must cover the highest index they read: buffer_fill reads args[4] and has
// 5. A new name put in the middle would shift the ids of those after it.
constexpr BuiltinSpec kBuffersBuiltins[] = {
    {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2}, {"buffer_poke", 4},
    {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2}, {"buffer_save_ext", 4}, {"buffer_load", 1},
    {"buffer_load_ext", 3}, {"buffer_load_partial", 5}, {"buffer_save_async", 4}, {"buffer_load_async", 4},
    {"buffer_async_group_begin", 1}, {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
    {"buffer_copy", 5}, {"buffer_exists", 1}, {"buffer_get_type", 1}, {"buffer_get_alignment", 1},
    {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1}, {"buffer_resize", 2}, {"buffer_md5", 3},
    {"buffer_sha1", 3}, {"buffer_crc32", 3}, {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1},
    {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1}, {"buffer_get_address", 1},
    {"buffer_get_surface", 3}, {"buffer_set_surface", 3}, {"buffer_set_used_size", 2},
    {"buffer_create_from_vertex_buffer", 3}, {"buffer_create_from_vertex_buffer_ext", 5},
    {"buffer_copy_from_vertex_buffer", 5}, {"buffer_compress", 3}, {"buffer_decompress", 1},
};

// Entries are tied to the list above by name, not by position: the five asynchronous names have no
// entry here, so the two tables do not run in step. A name has to be spelled the same in both.
constexpr BuiltinRoutine kBufferRoutines[] = {
    {"buffer_create", F_BufferCreate}, {"buffer_delete", F_BufferDelete}, {"buffer_write", F_BufferWrite},
    {"buffer_read", F_BufferRead}, {"buffer_poke", F_BufferPoke}, {"buffer_peek", F_BufferPeek},
    {"buffer_seek", F_BufferSeek}, {"buffer_save", F_BufferSave}, {"buffer_save_ext", F_BufferSaveExt},
    {"buffer_load", F_BufferLoad}, {"buffer_load_ext", F_BufferLoadExt},
    {"buffer_load_partial", F_BufferLoadPartial}, {"buffer_copy", F_BufferCopy}, {"buffer_exists", F_BufferExists},
    {"buffer_get_type", F_BufferGetType}, {"buffer_get_alignment", F_BufferGetAlignment},
    {"buffer_fill", F_BufferFill}, {"buffer_get_size", F_BufferGetSize}, {"buffer_tell", F_BufferTell},
    {"buffer_resize", F_BufferResize}, {"buffer_md5", F_BufferMd5}, {"buffer_sha1", F_BufferSha1},
    {"buffer_crc32", F_BufferCrc32}, {"buffer_base64_encode", F_BufferBase64Encode},
    {"buffer_base64_decode", F_BufferBase64Decode}, {"buffer_base64_decode_ext", F_BufferBase64DecodeExt},
    {"buffer_sizeof", F_BufferSizeof}, {"buffer_get_address", F_BufferGetAddress},
    {"buffer_get_surface", F_BufferGetSurface}, {"buffer_set_surface", F_BufferSetSurface},
    {"buffer_set_used_size", F_BufferSetUsedSize},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer}, {"buffer_compress", F_BufferCompress},
    {"buffer_decompress", F_BufferDecompress},
};

} // namespace

// Starts out null, which is a valid state and means that no asynchronous routines are linked in.
BuiltinRoutines (*g_pBufferAsyncRoutines)() = nullptr;

// Reads the pointer once, when it runs, so whoever supplies the asynchronous routines has to set
// it before this call. Setting it later has no effect on what was registered.
void Function_Buffers_Init()
{
    // An empty set stands in when the pointer is null, so the names and their ids stay the same
    // with or without networking.
    FUNCTION_ADD_TABLE(kBuffersBuiltins, kBufferRoutines,
                       g_pBufferAsyncRoutines ? g_pBufferAsyncRoutines() : BuiltinRoutines{});
}
