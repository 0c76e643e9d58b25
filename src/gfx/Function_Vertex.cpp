// Built-in family of vertex buffers, in its fixed registration order.
#include "vm/Function_Families.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kVertexBuilderBuiltins[] = {
    {"vertex_create_buffer", 0}, {"vertex_create_buffer_ext", 1}, {"vertex_delete_buffer", 1},
    {"vertex_begin", 2}, {"vertex_end", 1}, {"vertex_position", -1}, {"vertex_position_3d", -1},
    {"vertex_colour", -1}, {"vertex_argb", -1}, {"vertex_texcoord", -1}, {"vertex_normal", -1},
    {"vertex_float1", -1}, {"vertex_float2", -1}, {"vertex_float3", -1}, {"vertex_float4", -1},
    {"vertex_ubyte4", -1}, {"vertex_submit", -1}, {"vertex_freeze", -1}, {"vertex_get_number", 1},
    {"vertex_get_buffer_size", 1}, {"vertex_create_buffer_from_buffer", 2},
    {"vertex_create_buffer_from_buffer_ext", 4}, {"vertex_position", -1}, {"vertex_position_3d", -1},
    {"vertex_colour", -1}, {"vertex_argb", -1}, {"vertex_texcoord", -1}, {"vertex_normal", -1},
    {"vertex_float1", -1}, {"vertex_ubyte4", -1},
};

} // namespace

void VertexBuilder_Register()
{
    FUNCTION_ADD_TABLE(kVertexBuilderBuiltins);
}
