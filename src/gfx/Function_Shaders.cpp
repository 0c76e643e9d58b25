// Built-in family: shaders (the vertex-format built-ins follow). The order fixes the ids.
#include "gfx/Function_Shaders.h"
#include "gfx/Function_Vertex_Format.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kShadersBuiltins[] = {
    {"shader_set", 1}, {"shader_get_name", 1}, {"shader_reset", 1}, {"shader_current", 0},
    {"shader_get_uniform", 2}, {"shader_get_sampler_index", 2}, {"shader_set_uniform_i", -1},
    {"shader_set_uniform_i_array", 2}, {"shader_set_uniform_f", -1}, {"shader_set_uniform_f_array", 2},
    {"shader_set_uniform_matrix", 1}, {"shader_set_uniform_matrix_array", 2}, {"shader_is_compiled", 1},
    {"shaders_are_supported", 0}, {"texture_set_stage", 2}, {"texture_get_texel_width", 1},
    {"texture_get_texel_height", 1},
};

} // namespace

void Function_Shaders_Init()
{
    FUNCTION_ADD_TABLE(kShadersBuiltins);
    VertexFormat_Register();
}
