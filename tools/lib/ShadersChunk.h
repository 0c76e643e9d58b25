#pragma once
// The shaders chunk SHDR, and the compiled-stage container its Direct3D 11 programs use:
// reflection tables (constant buffers, variables, samplers, inputs) around the bytecode.
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <optional>

namespace tools {

struct ShaderBlobDef
{
    struct Buffer
    {
        std::string name;
        uint32_t slot = 0;
        uint32_t size = 0;
    };
    struct Variable
    {
        std::string name;
        uint32_t buffer = 0, offset = 0, size = 0, classCode = 0, columns = 0, rows = 0, elements = 0;
    };
    struct Sampler
    {
        std::string name;
        uint32_t slot = 0;
    };
    struct Input
    {
        std::string name;
        uint32_t index = 0;
    };
    uint32_t word0 = 0;
    std::vector<Buffer> buffers;
    std::vector<Variable> variables;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::vector<uint8_t> bytecode;
};

// The whole container: a 13-word header, the tables, their names, then the bytecode.
std::vector<uint8_t> WriteShaderBlob(const ShaderBlobDef& blob);

// The inputs an assembled shader text declares with "isgn" (see Dxbc.h), in order.
std::vector<ShaderBlobDef::Input> DxbcTextInputs(std::string_view text);

struct ShaderDef
{
    bool present = true; // false: the slot's offset is 0
    std::string name;
    uint32_t type = 1;
    // Eight programs in chunk order (the seventh and eighth: Direct3D 11 vertex and pixel);
    // absent ones are written as offset 0. An error text is a program holding that text.
    std::optional<std::vector<uint8_t>> programs[8];
    std::vector<std::string> attributes;
};

class ShadersChunk : public ChunkWriter
{
public:
    explicit ShadersChunk(std::vector<ShaderDef> shaders) : m_shaders(std::move(shaders)) {}
    std::string Tag() const override { return "SHDR"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<ShaderDef> m_shaders;
};

// JSON "shaders": an array of null or {name, type, attributes, vertex, pixel}; a stage is a text
// (the authoring tool's error) or {asm, buffers, variables, samplers, inputs}: asm is the shader
// text of Dxbc.h (one text or lines), buffers [[name, slot, size]], variables [[name, buffer,
// offset, size, class, columns, rows, elements]], samplers [[name, slot]], inputs [[name, index]]
// (by default the asm's isgn lines).
std::unique_ptr<ChunkWriter> ReadShadersChunk(const JsonField& value);

} // namespace tools
