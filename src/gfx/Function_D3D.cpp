// Built-in family: matrices, then (version-2 data) the matrix stack, GPU state and lights. The order fixes the ids.
#include "gfx/Function_D3D.h"
#include "vm/Function_Table.h"

#include "core/Game_Data_Reader.h"
#include "gfx/Function_D3D.h"
#include "gfx/Graphics_Primitive.h"

namespace {

// Each row gives the script name, the argument count and, where present, the condition for having
// the built-in at all. The routines behind the rows with a count of -1 check argc themselves,
// because several accept more than one form: gpu_set_blendmode_ext takes two numbers or one array.
// Alternative spellings such as gpu_set_texfilter and gpu_set_tex_filter are rows of their own.
// Since position decides the id, adding, removing or moving a row in the middle shifts the ids of
// the rows after it. The first twelve rows carry no condition; the rest are for version-2 data.
constexpr BuiltinSpec kD3DBuiltins[] = {
    {"matrix_get", 1}, {"matrix_set", 2}, {"matrix_build_identity", 0}, {"matrix_build", 9},
    {"matrix_build_lookat", 9}, {"matrix_build_projection_ortho", 4},
    {"matrix_build_projection_perspective", 4}, {"matrix_build_projection_perspective_fov", 4},
    {"matrix_multiply", 2}, {"matrix_transform_vertex", 4}, {"draw_texture_flush", 0}, {"draw_flush", 0},
    {"matrix_stack_push", 0, BuiltinWhen::Version2Data}, {"matrix_stack_pop", 0, BuiltinWhen::Version2Data},
    {"matrix_stack_set", 1, BuiltinWhen::Version2Data}, {"matrix_stack_clear", 0, BuiltinWhen::Version2Data},
    {"matrix_stack_top", 0, BuiltinWhen::Version2Data},
    {"matrix_stack_is_empty", 0, BuiltinWhen::Version2Data},
    {"gpu_set_blendenable", 1, BuiltinWhen::Version2Data},
    {"gpu_set_ztestenable", 1, BuiltinWhen::Version2Data},
    {"gpu_set_zwriteenable", 1, BuiltinWhen::Version2Data},
    {"gpu_set_alphatestenable", 1, BuiltinWhen::Version2Data},
    {"gpu_set_alphatestref", 1, BuiltinWhen::Version2Data}, {"gpu_set_zfunc", 1, BuiltinWhen::Version2Data},
    {"gpu_set_cullmode", 1, BuiltinWhen::Version2Data}, {"gpu_set_blendmode", 1, BuiltinWhen::Version2Data},
    {"gpu_set_blendmode_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_blendmode_ext_sepalpha", -1, BuiltinWhen::Version2Data},
    {"gpu_set_colorwriteenable", -1, BuiltinWhen::Version2Data},
    {"gpu_set_colourwriteenable", -1, BuiltinWhen::Version2Data},
    {"gpu_set_fog", -1, BuiltinWhen::Version2Data}, {"gpu_set_texfilter", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_filter", -1, BuiltinWhen::Version2Data},
    {"gpu_set_texfilter_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_filter_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_texrepeat", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_repeat", -1, BuiltinWhen::Version2Data},
    {"gpu_set_texrepeat_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_repeat_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_mip_filter", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_mip_filter_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_min_mip", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_min_mip_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_max_mip", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_max_mip_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_mip_bias", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_mip_bias_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_max_aniso", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_max_aniso_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_mip_enable", -1, BuiltinWhen::Version2Data},
    {"gpu_set_tex_mip_enable_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_blendenable", 0, BuiltinWhen::Version2Data},
    {"gpu_get_ztestenable", 0, BuiltinWhen::Version2Data}, {"gpu_get_zfunc", 0, BuiltinWhen::Version2Data},
    {"gpu_get_zwriteenable", 0, BuiltinWhen::Version2Data},
    {"gpu_get_cullmode", 0, BuiltinWhen::Version2Data},
    {"gpu_get_blendmode_src", 0, BuiltinWhen::Version2Data},
    {"gpu_get_blendmode_dest", 0, BuiltinWhen::Version2Data},
    {"gpu_get_blendmode_srcalpha", 0, BuiltinWhen::Version2Data},
    {"gpu_get_blendmode_destalpha", 0, BuiltinWhen::Version2Data},
    {"gpu_get_alphatestenable", 0, BuiltinWhen::Version2Data},
    {"gpu_get_alphatestref", 0, BuiltinWhen::Version2Data},
    {"gpu_get_blendmode_ext", 0, BuiltinWhen::Version2Data},
    {"gpu_get_blendmode_ext_sepalpha", 0, BuiltinWhen::Version2Data},
    {"gpu_get_colorwriteenable", 0, BuiltinWhen::Version2Data},
    {"gpu_get_colourwriteenable", 0, BuiltinWhen::Version2Data},
    {"gpu_get_blendmode", 0, BuiltinWhen::Version2Data}, {"gpu_get_fog", 0, BuiltinWhen::Version2Data},
    {"gpu_get_texfilter", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_filter", -1, BuiltinWhen::Version2Data},
    {"gpu_get_texfilter_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_filter_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_texrepeat", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_repeat", -1, BuiltinWhen::Version2Data},
    {"gpu_get_texrepeat_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_repeat_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_mip_filter", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_mip_filter_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_min_mip", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_min_mip_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_max_mip", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_max_mip_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_mip_bias", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_mip_bias_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_max_aniso", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_max_aniso_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_mip_enable", -1, BuiltinWhen::Version2Data},
    {"gpu_get_tex_mip_enable_ext", -1, BuiltinWhen::Version2Data},
    {"gpu_push_state", 0, BuiltinWhen::Version2Data}, {"gpu_pop_state", 0, BuiltinWhen::Version2Data},
    {"gpu_get_state", 0, BuiltinWhen::Version2Data}, {"gpu_set_state", 1, BuiltinWhen::Version2Data},
    {"draw_light_define_direction", 5, BuiltinWhen::Version2Data},
    {"draw_light_define_point", 6, BuiltinWhen::Version2Data},
    {"draw_light_enable", 2, BuiltinWhen::Version2Data}, {"draw_light_get", 1, BuiltinWhen::Version2Data},
    {"draw_light_define_ambient", 1, BuiltinWhen::Version2Data},
    {"draw_light_get_ambient", 0, BuiltinWhen::Version2Data},
    {"draw_set_lighting", 1, BuiltinWhen::Version2Data}, {"draw_get_lighting", 0, BuiltinWhen::Version2Data},
};

} // namespace

// Sets the family up in three steps: the starting draw colour, the registration of the built-ins,
// then the script matrix stack. The colour is touched only for version-2 data; with other data
// g_DrawColour keeps the value it had. The stack reset runs for both kinds of data, although the
// matrix_stack built-ins are marked for version-2 data alone, so g_MatrixStack and its depth have
// a defined state either way. g_IsVersion2Data must already be settled when this is called,
// because the colour test reads it here.
void Function_D3D_Init()
{
    // Version-2 data starts drawing in opaque white.
    if (g_IsVersion2Data)
        g_DrawColour = 0xFFFFFFFFu;
    // The specs give names, counts and order, and the four routine lists give the functions. The
    // lists do not follow the order of the specs: draw_flush is the twelfth spec but stands next
    // to last in the list from GPUState_Routines. The name therefore ties a function to its row,
    // and a name must be spelled the same in both places. The two flush built-ins come from the
    // GPU state list, not from the matrix one, though their rows stand among the matrix rows.
    FUNCTION_ADD_TABLE(kD3DBuiltins, Matrix_Routines(), MatrixStack_Routines(), GPUState_Routines(), Light_Routines());
    MatrixStack_Reset();
}
