#pragma once
// Device shaders: a game shader's pair of compiled Direct3D 11 stages turned into one GL program,
// the CPU copies of its constant buffers with the uniforms that live in them, its samplers, its
// vertex inputs and the input layouts that join a vertex layout to those inputs.
#include "gfx/Builtin_Shaders.h"

#include <SDL_opengl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CShader;

// One compiled stage as the authoring tool stores it: reflection tables around the bytecode.
struct CompiledShaderBlob
{
    struct Buffer
    {
        std::string name;
        int32_t slot;
        int32_t size;
    };
    struct Variable
    {
        std::string name;
        int32_t buffer; // within this stage
        int32_t offset;
        int32_t size;
        int32_t classCode;
        int32_t columns;
        int32_t rows;
        int32_t elements;
    };
    struct Sampler
    {
        std::string name;
        int32_t slot;
    };
    struct Input
    {
        std::string name;
        int32_t index;
    };
    uint32_t word0 = 0;
    std::vector<Buffer> buffers;
    std::vector<Variable> variables;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::vector<uint8_t> bytecode;
};

// Reads a whole container of `size` bytes (the bytes may start unaligned). False when a table,
// a name or the bytecode leaves it, or a variable lies outside its buffer.
bool ReadCompiledShaderBlob(const uint8_t* data, size_t size, CompiledShaderBlob& out);

// The most attributes a game shader's layout feeds.
constexpr int MAX_SHADER_INPUTS = 16;

struct GR_ShaderLayout
{
    int32_t stride;
    int count;
    GR_InputElement elements[MAX_SHADER_INPUTS];
};

struct GR_ShaderConstantBuffer
{
    int32_t slot;
    int32_t size;
    int stage; // 0 vertex, 1 pixel
    std::vector<uint8_t> copy;
    GLuint buffer;
    bool dirty;
};

struct GR_ShaderSampler
{
    std::string name;
    int32_t slot;
    int stage;
};

struct GR_ShaderUniform
{
    std::string name;
    int32_t buffer; // pixel-stage buffers numbered after the vertex ones
    int32_t offset;
    int32_t size;
    int32_t classCode;
    int32_t columns;
    int32_t rows;
    int32_t elements;
};

struct GR_ShaderInput
{
    int32_t usage;
    int32_t index;
    GLuint location; // the input register
    bool system;     // a system value: fed by the device, never by a layout
    bool integer;    // declared as unsigned or signed integers
};

struct GR_Shader
{
    GLuint program = 0;
    CompiledShaderBlob vertexBlob, pixelBlob;
    // Translated once at load and kept, so that a device loss only compiles and links again.
    std::string vertexGlsl, pixelGlsl;
    // The pixel stage reads pixel positions or their rate of change down the rows, which depend
    // on whether the target counts its rows from the top or the bottom.
    bool readsPixelRows = false;
    std::vector<std::pair<std::string, int>> samplerUnits; // combined sampler name, texture unit
    // Further pairs on a texture already sampled: their own unit, fed at each draw with the
    // texture's stage and the sampler's stage state.
    struct ExtraUnit
    {
        int unit;
        int texture;
        int sampler;
    };
    std::vector<ExtraUnit> extraUnits;
    std::vector<GR_ShaderConstantBuffer> buffers;
    std::vector<GR_ShaderSampler> samplers;
    std::vector<GR_ShaderUniform> uniforms;
    std::vector<GR_ShaderInput> inputs;
    std::vector<std::pair<int32_t, GR_ShaderLayout*>> layouts; // null layouts are cached too
    int lastLayout = -1;
};

extern std::vector<GR_Shader*> g_Shaders;

// Usage code of a semantic name, compared without case; any other name is a texture coordinate.
int32_t ShaderSemanticUsage(const char* name);

// The new index into g_Shaders, -1 when the vertex stage cannot be made, -2 when the pixel stage
// or the program cannot.
int CreateShaderFromBytecode(const CompiledShaderBlob& vertex, const CompiledShaderBlob& pixel);
bool SetupShaderFromAsset(CShader* shader);
void ReportShaderError(CShader* shader);
GR_Shader* ShaderDevice(const CShader* shader);

// -1 for a null shader or name, a shader without a device shader, or no match.
int32_t GetShaderUniformIndex(CShader* shader, const char* name);
int32_t GetShaderSamplerIndex(CShader* shader, const char* name);

// Writers into the current shader's uniforms: 1 to 4 values (F4, I4), arrays, 4x4 matrices;
// false without a current device shader or with a handle out of range.
bool SetShaderUniformF4(int32_t uniform, const float* values, int32_t count);
bool SetShaderUniformI4(int32_t uniform, const int32_t* values, int32_t count);
bool SetShaderUniformF(int32_t uniform, const float* values, int32_t count);
bool SetShaderUniformI(int32_t uniform, const int32_t* values, int32_t count);
bool SetShaderUniformMatrix(int32_t uniform, const float* matrices, int32_t count);
void SetShaderUniformData(GR_Shader* device, int32_t shaderType, int uniform, const void* data, int32_t length);

// Before a draw with the shader: dirty buffers are uploaded, every buffer bound.
void UploadShaderConstants(GR_Shader* device);
// The layout for a layout key (a built-in stride or a vertex-format id), made once per key.
const GR_ShaderLayout* GetShaderInputLayout(GR_Shader* device, int32_t key);

void ReleaseShaderObjects();
void RestoreShaderObjects();
// Drops every device shader (the game data is read again).
void Shaders_FreeDevice();
