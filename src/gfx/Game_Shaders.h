#pragma once
// Game shaders: the shader table read from SHDR, which shader draws, and the built-in uniforms
// the engine feeds a shader when it becomes current.
#include <cstddef>
#include <cstdint>

struct ChunkReader;

constexpr int SHADER_PROGRAMS = 8; // the seventh and eighth are the Direct3D 11 vertex and pixel stages
constexpr int SHADER_BUILTIN_UNIFORMS = 6;

// Built-in uniform handles, in the order of CShader::builtinUniforms.
enum : int
{
    SHADER_UNIFORM_MATRICES = 0,
    SHADER_UNIFORM_LIGHTS_DIRECTION = 1,
    SHADER_UNIFORM_LIGHTS_POSRANGE = 2,
    SHADER_UNIFORM_LIGHTS_COLOUR = 3,
    SHADER_UNIFORM_AMBIENT_COLOUR = 4,
    SHADER_UNIFORM_LIGHTING_ENABLED = 5,
};

struct CShader
{
    int32_t index;
    const char* name; // in the game data
    int32_t type;
    const uint8_t* programs[SHADER_PROGRAMS]; // in the game data, null when absent
    size_t programSizes[SHADER_PROGRAMS];     // bytes from the program to the end of the file
    const uint8_t* extensionBlobs[4];
    uint32_t extensionSizes[4];
    const uint8_t* extensionPointers[2];
    const char* errorText; // null when the device shader was built
    int32_t errorStage;    // 0 vertex, 1 pixel
    int32_t attributeCount;
    const char** attributeNames;
    int32_t deviceIndex; // into g_Shaders, -1 without device shader
    int32_t baseTextureStage;
    int32_t builtinUniforms[SHADER_BUILTIN_UNIFORMS];
};

extern CShader** g_ShaderTable;
extern int32_t g_ShaderCount;

extern CShader* g_pCurrentShader;  // null: the vertex batch's built-in shaders draw
extern CShader* g_pPendingShader;  // what shader_set, shader_reset and the effects last asked for
extern bool g_ShaderDirty;

bool Shader_Load(const ChunkReader& chunk);
void Shader_FreeAll();
void Shader_SetPending(CShader* shader);
// Makes the pending shader current, first drawing what was batched under the previous one.
void ShaderMakeCurrent();
// shader_set: -1 selects none, any other index must name a shader ("Illegal shader handle").
void Shader_Select(int32_t index);
// shader_reset.
void Shader_Reset();
bool Shader_Exists(int32_t index);
const char* Shader_GetName(int32_t index);
int32_t Shader_Find(const char* name);
CShader* Shader_Data(int32_t index);
// Uploads all five device matrices to the current shader's tq_Matrices.
void Shader_UploadMatrices();
