#include "gfx/Game_Shader_Access.h"

// STAND-IN: the shader table comes with the shader assets; no shader has a name yet.
int32_t Shader_Find(const char* name)
{
    (void)name;
    return -1;
}

// STAND-IN: see Shader_Find.
CShader* Shader_Data(int32_t index)
{
    (void)index;
    return nullptr;
}

// STAND-IN: the device shaders answer their uniform and sampler handles.
int32_t GetShaderUniformIndex(CShader* shader, const char* name)
{
    (void)shader;
    (void)name;
    return -1;
}

// STAND-IN: see GetShaderUniformIndex.
int32_t GetShaderSamplerIndex(CShader* shader, const char* name)
{
    (void)shader;
    (void)name;
    return -1;
}

// STAND-IN: the device shaders take uniform values; without one nothing is written.
bool SetShaderUniformF4(int32_t, const float*, int32_t) { return false; }

// STAND-IN: see SetShaderUniformF4.
bool SetShaderUniformI4(int32_t, const int32_t*, int32_t) { return false; }

// STAND-IN: see SetShaderUniformF4.
bool SetShaderUniformF(int32_t, const float*, int32_t) { return false; }

// STAND-IN: see SetShaderUniformF4.
bool SetShaderUniformI(int32_t, const int32_t*, int32_t) { return false; }
