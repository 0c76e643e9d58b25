// Built-in family: shaders (the vertex-format built-ins follow). The order fixes the ids.
#include "gfx/Function_Shaders.h"

#include "gfx/Function_Vertex_Format.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Shader_Device.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"

#include <cmath>
#include <vector>

namespace {

// The number beside each name is its argument count. The two entries with -1 take a varying
// number, and their routines work it out from argc.
constexpr BuiltinSpec kShadersBuiltins[] = {
    {"shader_set", 1}, {"shader_get_name", 1}, {"shader_reset", 1}, {"shader_current", 0},
    {"shader_get_uniform", 2}, {"shader_get_sampler_index", 2}, {"shader_set_uniform_i", -1},
    {"shader_set_uniform_i_array", 2}, {"shader_set_uniform_f", -1}, {"shader_set_uniform_f_array", 2},
    {"shader_set_uniform_matrix", 1}, {"shader_set_uniform_matrix_array", 2}, {"shader_is_compiled", 1},
    {"shaders_are_supported", 0}, {"texture_set_stage", 2}, {"texture_get_texel_width", 1},
    {"texture_get_texel_height", 1},
};

#define SHADER_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Numbers become 32-bit integers by truncation toward zero; what no integer holds becomes 0.
int32_t TruncatedInt(double value)
{
    // The limits lie one beyond the int32 range because the fraction is dropped afterwards:
    // -2147483648.5 still truncates to a valid value. Converting anything outside them would be
    // undefined behaviour, hence the early 0. So 2.9 gives 2, -2.9 gives -2 and 3000000000 gives
    // 0.
    if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0)
        return 0;
    return static_cast<int32_t>(value);
}

// The shader a script index names, raising "Illegal shader handle" otherwise.
CShader* ShaderArgument(const RValue* args, int index)
{
    // The null is still returned after the error is raised, so callers must test for it.
    CShader* shader = Shader_Data(ZqGI32(args, index));
    if (shader == nullptr)
        RuntimeError("Illegal shader handle");
    return shader;
}

// Uniform writes go to the shader that draws next: the batch so far is drawn first.
void PrepareUniformWrite()
{
    // This has to come before the shader switch and the write, or vertices already queued would be
    // drawn with the new shader or the new value.
    FlushVerts();
    // A selected shader may not be in force yet. Making it current now lets the handle that
    // follows apply to it and not to the shader before it.
    if (g_ShaderDirty)
        ShaderMakeCurrent();
}

// Refuses an array value with a null pointer as well. The returned array still belongs to the
// argument, so callers only read it and do not release it.
const RefDynamicArrayOfRValue* ArrayArgument(const RValue* args, int index)
{
    if (RValue_Kind(&args[index]) != VALUE_ARRAY || args[index].pArray == nullptr) {
        RuntimeError("Illegal argument type");
        return nullptr;
    }
    return args[index].pArray;
}

SHADER_ROUTINE(F_ShaderSet)
{
    (void)argc;
    RValue_SetUndefined(&result);
    Shader_Select(ZqGI32(args, 0));
}

SHADER_ROUTINE(F_ShaderGetName)
{
    (void)argc;
    const int32_t index = ZqGI32(args, 0);
    // The name is only asked for once the index is known to exist; otherwise the result is left
    // unset.
    if (!Shader_Exists(index)) {
        RuntimeError("Illegal shader index %d", index);
        return;
    }
    RValue_InitString(&result, Shader_GetName(index));
}

SHADER_ROUTINE(F_ShaderReset)
{
    (void)argc;
    (void)args;
    RValue_SetUndefined(&result);
    Shader_Reset();
}

SHADER_ROUTINE(F_ShaderCurrent)
{
    (void)argc;
    (void)args;
    // Reports the pending shader, so the answer is right straight after shader_set(), even before
    // anything has made that shader current; -1 means none is selected.
    RValue_SetReal(&result, g_pPendingShader != nullptr ? g_pPendingShader->index : -1);
}

SHADER_ROUTINE(F_ShaderGetUniform)
{
    (void)argc;
    // Set before the lookup, so an illegal handle leaves the script with -1.
    RValue_SetReal(&result, -1);
    CShader* shader = ShaderArgument(args, 0);
    if (shader != nullptr)
        RValue_SetReal(&result, GetShaderUniformIndex(shader, ZqGS(args, 1)));
}

SHADER_ROUTINE(F_ShaderGetSamplerIndex)
{
    (void)argc;
    // The same -1 default as shader_get_uniform() covers an illegal handle here.
    RValue_SetReal(&result, -1);
    CShader* shader = ShaderArgument(args, 0);
    if (shader != nullptr)
        RValue_SetReal(&result, GetShaderSamplerIndex(shader, ZqGS(args, 1)));
}

SHADER_ROUTINE(F_ShaderSetUniformF)
{
    RValue_SetUndefined(&result);
    PrepareUniformWrite();
    float values[4] = {};
    // The first argument is the uniform handle and the rest are values: a call with four arguments
    // has a count of 3, and the unused fourth float stays 0.
    const int count = argc - 1;
    for (int i = 0; i < count && i < 4; ++i)
        values[i] = static_cast<float>(RValue_ToReal(&args[i + 1]));
    SetShaderUniformF4(ZqGI32(args, 0), values, count);
}

SHADER_ROUTINE(F_ShaderSetUniformI)
{
    RValue_SetUndefined(&result);
    PrepareUniformWrite();
    int32_t values[4] = {};
    const int count = argc - 1;
    // Each value passes through TruncatedInt(), so a script's 2.9 is written as 2 and a NaN as 0.
    for (int i = 0; i < count && i < 4; ++i)
        values[i] = TruncatedInt(RValue_ToReal(&args[i + 1]));
    SetShaderUniformI4(ZqGI32(args, 0), values, count);
}

// The array writers: the array checked, the batch drawn, every element converted, all written.
template <typename T>
void SetUniformArray(RValue& result, const RValue* args, T (*convert)(double), bool (*write)(int32_t, const T*, int32_t))
{
    RValue_SetUndefined(&result);
    // A wrong argument type returns before the batch is drawn, while an empty array is only
    // refused after it.
    const RefDynamicArrayOfRValue* array = ArrayArgument(args, 1);
    if (array == nullptr)
        return;
    PrepareUniformWrite();
    if (array->m_length <= 0) {
        RuntimeError("Illegal array count");
        return;
    }
    // Script elements are tagged values, so they are copied into one plain block for the writer.
    // The length is known to be positive here, which keeps the cast to size_t from wrapping.
    std::vector<T> values(static_cast<size_t>(array->m_length));
    for (int32_t i = 0; i < array->m_length; ++i)
        values[static_cast<size_t>(i)] = convert(RValue_ToReal(&array->m_elements[i]));
    write(ZqGI32(args, 0), values.data(), array->m_length);
}

// A plain function, because SetUniformArray() takes its conversion as a function pointer.
float AsFloat(double value)
{
    return static_cast<float>(value);
}

SHADER_ROUTINE(F_ShaderSetUniformFArray)
{
    (void)argc;
    SetUniformArray<float>(result, args, AsFloat, SetShaderUniformF);
}

SHADER_ROUTINE(F_ShaderSetUniformIArray)
{
    (void)argc;
    SetUniformArray<int32_t>(result, args, TruncatedInt, SetShaderUniformI);
}

SHADER_ROUTINE(F_ShaderSetUniformMatrix)
{
    (void)argc;
    RValue_SetUndefined(&result);
    PrepareUniformWrite();
    // Sends the renderer's current world matrix; the script passes only the handle.
    SetShaderUniformMatrix(ZqGI32(args, 0), g_Matrices[MATRIX_WORLD], 1);
}

SHADER_ROUTINE(F_ShaderSetUniformMatrixArray)
{
    (void)argc;
    RValue_SetUndefined(&result);
    const RefDynamicArrayOfRValue* array = ArrayArgument(args, 1);
    if (array == nullptr)
        return;
    PrepareUniformWrite();
    // At least one whole matrix is needed, so the division below never gives zero.
    if (array->m_length < 16) {
        RuntimeError("Illegal array count");
        return;
    }
    // Only whole matrices are sent: 40 elements make 2 matrices, 32 floats are copied and the last
    // 8 elements are ignored.
    const int32_t matrices = array->m_length / 16;
    std::vector<float> values(static_cast<size_t>(matrices) * 16);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(RValue_ToReal(&array->m_elements[i]));
    SetShaderUniformMatrix(ZqGI32(args, 0), values.data(), matrices);
}

SHADER_ROUTINE(F_ShaderIsCompiled)
{
    (void)argc;
    RValue_SetReal(&result, 0);
    CShader* shader = ShaderArgument(args, 0);
    // No error text on the shader counts as compiled. An illegal handle raises its error and
    // leaves the 0 set above.
    if (shader != nullptr)
        RValue_SetReal(&result, shader->errorText == nullptr ? 1 : 0);
}

SHADER_ROUTINE(F_ShadersAreSupported)
{
    (void)argc;
    (void)args;
    RValue_SetReal(&result, 1);
}

// What a texture argument selects: false when it names nothing bindable (the call then does
// nothing); `texture` null selects no texture.
bool ResolveTexture(int64_t value, GR_Texture*& texture)
{
    // Cleared first, so a path that returns true without finding a texture means that none is
    // selected.
    texture = nullptr;
    if (value == -1)
        return true;
    // Small numbers are direct indices into the texture table. An index in range whose texture
    // does not exist still returns true with a null texture.
    if (value >= 0 && value < g_TextureTableCount) {
        if (TextureExists(static_cast<int>(value)))
            texture = TextureGet(static_cast<int>(value));
        return true;
    }
    // Everything else, including numbers below -1, is tried as a texture page entry, and the
    // texture comes from the page that entry names.
    const TexturePageEntry* entry = TexturePageEntry_FromScriptValue(value);
    if (entry == nullptr || !TextureExists(entry->tp))
        return false;
    texture = TextureGet(entry->tp);
    return true;
}

SHADER_ROUTINE(F_TextureSetStage)
{
    (void)argc;
    RValue_SetUndefined(&result);
    const int32_t slot = ZqGI32(args, 0);
    const int64_t value = ArgAsPointerOrNumber(args, 1);
    // Queued vertices must be drawn with the texture the stage has now. The batch is drawn before
    // the argument is resolved, so this happens even when the call then does nothing.
    FlushVerts();
    GR_Texture* texture = nullptr;
    if (!ResolveTexture(value, texture))
        return;
    SetTextureStage(slot, texture);
}

void TexelSize(RValue& result, const RValue* args, bool width)
{
    // 1 stays the answer whenever there is no texture to measure: an unknown value, -1, a missing
    // texture or a size that is not positive.
    RValue_SetReal(&result, 1);
    GR_Texture* texture = nullptr;
    if (!ResolveTexture(ArgAsPointerOrNumber(args, 0), texture) || texture == nullptr)
        return;
    const int size = width ? texture->width : texture->height;
    // Guards the division; a 256 pixel side gives 0.00390625.
    if (size > 0)
        RValue_SetReal(&result, 1.0 / size);
}

SHADER_ROUTINE(F_TextureGetTexelWidth)
{
    (void)argc;
    TexelSize(result, args, true);
}

SHADER_ROUTINE(F_TextureGetTexelHeight)
{
    (void)argc;
    TexelSize(result, args, false);
}

#undef SHADER_ROUTINE

// Holds the same names as kShadersBuiltins in the same order; a built-in added to one table needs
// its partner in the other.
constexpr BuiltinRoutine kShaderRoutines[] = {
    {"shader_set", F_ShaderSet},
    {"shader_get_name", F_ShaderGetName},
    {"shader_reset", F_ShaderReset},
    {"shader_current", F_ShaderCurrent},
    {"shader_get_uniform", F_ShaderGetUniform},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex},
    {"shader_set_uniform_i", F_ShaderSetUniformI},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray},
    {"shader_set_uniform_f", F_ShaderSetUniformF},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray},
    {"shader_is_compiled", F_ShaderIsCompiled},
    {"shaders_are_supported", F_ShadersAreSupported},
    {"texture_set_stage", F_TextureSetStage},
    {"texture_get_texel_width", F_TextureGetTexelWidth},
    {"texture_get_texel_height", F_TextureGetTexelHeight},
};

} // namespace

void Function_Shaders_Init()
{
    // This must stay ahead of the vertex-format registration, because swapping the two calls would
    // change the ids.
    FUNCTION_ADD_TABLE(kShadersBuiltins, kShaderRoutines);
    VertexFormat_Register();
}
