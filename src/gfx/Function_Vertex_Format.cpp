// Built-in family: vertex formats, registered after the shader built-ins. The order fixes the ids.
#include "gfx/Function_Vertex_Format.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kVertexFormatBuiltins[] = {
    {"vertex_format_begin", 0}, {"vertex_format_delete", 1}, {"vertex_format_end", 0},
    {"vertex_format_add_position", 0}, {"vertex_format_add_position_3d", 0}, {"vertex_format_add_colour", 0},
    {"vertex_format_add_color", 0}, {"vertex_format_add_normal", 0}, {"vertex_format_add_textcoord", 0},
    {"vertex_format_add_texcoord", 0}, {"vertex_format_add_custom", 2},
};

} // namespace

void VertexFormat_Register()
{
    FUNCTION_ADD_TABLE(kVertexFormatBuiltins);
}
