#pragma once
// What layer effects use of game shaders: a shader by name, the handles of its uniforms and
// samplers, and the uniform writers.
#include <cstdint>

struct CShader;

// The index of the first shader of exactly that name, -1 when none has it.
int32_t Shader_Find(const char* name);
// The shader of a table index, null for none.
CShader* Shader_Data(int32_t index);
// -1 for a null shader or name, a shader without a device shader, or no match.
int32_t GetShaderUniformIndex(CShader* shader, const char* name);
int32_t GetShaderSamplerIndex(CShader* shader, const char* name);
// Writers to the active shader: 1 to 4 values, and arrays; false without an active device shader
// or with a handle out of range.
bool SetShaderUniformF4(int32_t handle, const float* values, int32_t count);
bool SetShaderUniformI4(int32_t handle, const int32_t* values, int32_t count);
bool SetShaderUniformF(int32_t handle, const float* values, int32_t count);
bool SetShaderUniformI(int32_t handle, const int32_t* values, int32_t count);
