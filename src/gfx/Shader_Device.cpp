/*
 * Turns pairs of compiled shader blobs into linked GL programs and feeds those programs with
 * constants, textures and vertex layouts. SetupShaderFromAsset parses the two blobs,
 * CreateShaderFromBytecode translates them to GLSL and appends a GR_Shader to g_Shaders, and the
 * CShader keeps just its index there. Uniform setters write to CPU copies of the constant buffers,
 * and UploadShaderConstants has to run before those values reach GL. Vertex layouts are built on
 * first request and cached per shader. When the device is lost, the GLSL and the CPU copies
 * survive, and the GL objects are rebuilt from them.
 */
#include "gfx/Shader_Device.h"
#include "gfx/Vertex_Format.h"

#include "core/Console.h"
#include "gfx/Builtin_Shaders.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Shader_Translate.h"
#include "gfx/State_Manager.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "vm/RuntimeError.h"

#include <strings.h>

#include <cstring>

// The position in this list is the handle a CShader keeps in deviceIndex. Shaders are appended and
// the list is emptied as a whole, because removing a single one would shift the handles after it.
std::vector<GR_Shader*> g_Shaders;

namespace {

// Buffer i of a shader sits at binding kFirstBinding + i. MakeDeviceObjects and
// UploadShaderConstants both rely on that sum and must change together.
constexpr GLuint kFirstBinding = UBO_COUNT; // the built-in programs use the bindings below
constexpr int kStageCount = 8;              // texture stages the state block keeps
constexpr int kExtraUnits = 8;              // GL 3.3 promises 16 units to a pixel stage

// Goes through memcpy because offsets taken from a blob need not be aligned for a 32-bit load.
uint32_t ReadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Subtracts instead of adding offset and length, so huge values cannot wrap round. With size 100,
// offset 90 and length 20, the test is 20 <= 10 and fails.
bool Holds(size_t size, uint64_t offset, uint64_t length)
{
    return offset <= size && length <= size - offset;
}

// Offset 0 counts as no name. The terminating zero must lie inside the data, and out is left alone
// on failure.
bool ReadName(const uint8_t* data, size_t size, uint32_t offset, std::string& out)
{
    if (offset == 0 || offset >= size)
        return false;
    const void* end = std::memchr(data + offset, 0, size - offset);
    if (end == nullptr)
        return false;
    out.assign(reinterpret_cast<const char*>(data + offset), static_cast<const uint8_t*>(end) - (data + offset));
    return true;
}

// A table of `count` entries of `entrySize` bytes at `offset`, inside the container.
bool Table(size_t size, uint32_t offset, uint32_t count, uint32_t entrySize)
{
    // An empty table passes whatever its offset. The product is taken in 64 bits: 134217728
    // entries of 32 bytes would come to 0 in 32 bits and pass.
    return count == 0 || Holds(size, offset, static_cast<uint64_t>(count) * entrySize);
}

// ---- the input signature of the vertex bytecode: which register each semantic reads ----

struct SignatureEntry
{
    std::string name;
    uint32_t index;
    // Non-zero marks an input the system supplies, which BuildLayout allows to go unfed.
    uint32_t systemValue;
    uint32_t componentType; // 1 unsigned, 2 signed integer, 3 float
    // Becomes the attribute location of the input in the GL program.
    uint32_t reg;
};

// Walks the container's chunk table to the ISGN chunk and reads its 24-byte entries. A damaged
// container gives an empty list, and CreateShaderFromBytecode then keeps its default locations; an
// entry with an unreadable name is skipped.
std::vector<SignatureEntry> InputSignature(const std::vector<uint8_t>& dxbc)
{
    std::vector<SignatureEntry> out;
    const size_t size = dxbc.size();
    if (size < 32 || std::memcmp(dxbc.data(), "DXBC", 4) != 0)
        return out;
    const uint32_t chunks = ReadWord(dxbc.data() + 28);
    if (!Holds(size, 32, static_cast<uint64_t>(chunks) * 4))
        return out;
    for (uint32_t c = 0; c < chunks; ++c) {
        const uint32_t at = ReadWord(dxbc.data() + 32 + 4 * c);
        if (!Holds(size, at, 8) || std::memcmp(dxbc.data() + at, "ISGN", 4) != 0)
            continue;
        const uint32_t length = ReadWord(dxbc.data() + at + 4);
        if (!Holds(size, at + 8ull, length) || length < 8)
            return out;
        // Offsets inside the chunk, for the entries and for their names, count from here and not
        // from the start of the container, so they are checked against length.
        const uint8_t* chunk = dxbc.data() + at + 8;
        const uint32_t count = ReadWord(chunk);
        const uint32_t first = ReadWord(chunk + 4);
        if (!Holds(length, first, static_cast<uint64_t>(count) * 24))
            return out;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = chunk + first + 24 * i;
            SignatureEntry entry;
            if (!ReadName(chunk, length, ReadWord(e), entry.name))
                continue;
            entry.index = ReadWord(e + 4);
            entry.systemValue = ReadWord(e + 8);
            entry.componentType = ReadWord(e + 12);
            entry.reg = ReadWord(e + 16);
            out.push_back(entry);
        }
        break;
    }
    return out;
}

// ---- GL objects ----

GLuint CompileStage(GLenum stage, const std::string& text)
{
    GLuint shader = g_GL.CreateShader(stage);
    const char* source = text.c_str();
    g_GL.ShaderSource(shader, 1, &source, nullptr);
    g_GL.CompileShader(shader);
    GLint ok = GL_FALSE;
    g_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        g_GL.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        g_pDebugConsole->Printf("%s shader did not compile: %s\n", stage == GL_VERTEX_SHADER ? "Vertex" : "Pixel", log);
        // The log has to be read before the shader is deleted. Answering 0 then leaves the caller
        // nothing to release.
        g_GL.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Drops what belongs to the device but keeps the GLSL, the reflected tables and the CPU copies, so
// MakeDeviceObjects can run again on the same shader. Once GL is unloaded the object names are
// just forgotten.
void ReleaseDeviceObjects(GR_Shader& s)
{
    if (s.program != 0 && GL_Loaded())
        g_GL.DeleteProgram(s.program);
    s.program = 0;
    for (GR_ShaderConstantBuffer& b : s.buffers) {
        if (b.buffer != 0 && GL_Loaded())
            g_GL.DeleteBuffers(1, &b.buffer);
        b.buffer = 0;
        b.dirty = true;
    }
    for (auto& entry : s.layouts)
        delete entry.second;
    s.layouts.clear();
    // lastLayout is an index into the list just emptied, so it has to be reset with it.
    s.lastLayout = -1;
}

// Compiles and links the kept GLSL and makes the device constant buffers: 0, -1 (vertex stage)
// or -2 (pixel stage or link).
int MakeDeviceObjects(GR_Shader& s)
{
    // Having no device counts as success: the shader is registered with program 0, and
    // RestoreShaderObjects picks it up later by that 0.
    if (!GraphicsHasDevice())
        return 0;
    const GLuint vs = CompileStage(GL_VERTEX_SHADER, s.vertexGlsl);
    if (vs == 0)
        return -1;
    const GLuint ps = CompileStage(GL_FRAGMENT_SHADER, s.pixelGlsl);
    if (ps == 0) {
        g_GL.DeleteShader(vs);
        return -2;
    }
    char log[2048] = {};
    const GLuint program = LinkShaderProgram(vs, ps, log, sizeof log);
    if (program == 0) {
        g_pDebugConsole->Printf("Shader program did not link: %s\n", log);
        return -2;
    }
    s.program = program;
    // Uniform1i below writes to the current program, so this one must be in use until the sampler
    // units are set.
    g_GL.UseProgram(program);
    for (size_t i = 0; i < s.buffers.size(); ++i) {
        GR_ShaderConstantBuffer& b = s.buffers[i];
        // Gives names such as vs_cb2 for vertex slot 2, which must match the block names in the
        // translated GLSL. A block the program does not have gives GL_INVALID_INDEX and is not
        // bound, though its buffer is still made.
        const std::string name = std::string(b.stage == 0 ? "vs_cb" : "ps_cb") + std::to_string(b.slot);
        const GLuint index = g_GL.GetUniformBlockIndex(program, name.c_str());
        if (index != GL_INVALID_INDEX)
            g_GL.UniformBlockBinding(program, index, kFirstBinding + static_cast<GLuint>(i));
        // The block may be declared larger than the reflected size: GL reads the whole block.
        GLint blockSize = 0;
        if (index != GL_INVALID_INDEX)
            g_GL.GetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize);
        // The larger size wins: 64 reflected bytes against a block of 80 gives 80. If both are 0
        // the buffer still gets 16 bytes.
        const GLsizeiptr deviceSize = blockSize > b.size ? blockSize : (b.size > 0 ? b.size : 16);
        g_GL.GenBuffers(1, &b.buffer);
        g_GL.BindBuffer(GL_UNIFORM_BUFFER, b.buffer);
        g_GL.BufferData(GL_UNIFORM_BUFFER, deviceSize, nullptr, GL_DYNAMIC_DRAW);
        // For a new shader the copy holds zeros; after a device loss it holds the values last set.
        // Either way the buffer now matches it, so dirty can be cleared.
        if (!b.copy.empty())
            g_GL.BufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(b.copy.size()), b.copy.data());
        b.dirty = false;
        // On failure the program and the buffers made so far are released, which also puts program
        // back to 0.
        if (!GR_CheckGLError("GR_D3D_Device->CreateBuffer", __LINE__, __FILE__)) {
            g_GL.UseProgram(0);
            ReleaseDeviceObjects(s);
            return -2;
        }
    }
    for (const auto& [name, unit] : s.samplerUnits) {
        const GLint location = g_GL.GetUniformLocation(program, name.c_str());
        // The location is -1 for a sampler the linker dropped as unused.
        if (location >= 0)
            g_GL.Uniform1i(location, unit);
    }
    g_GL.UseProgram(0);
    return 0;
}

// Combined samplers take the unit of their texture register; a texture sampled with several
// samplers keeps that unit for its first pair, and each further pair gets a unit of its own
// above the eight stages.
void AssignSamplerUnits(GR_Shader& s, const TranslatedStage& vertex, const TranslatedStage& pixel)
{
    // Shared by both stages, with the vertex stage served first: a texture it samples has its own
    // unit taken before the pixel stage asks.
    bool taken[16] = {};
    int next = kStageCount;
    for (const TranslatedStage* stage : {&vertex, &pixel})
        for (const ShaderCombinedSampler& c : stage->samplers) {
            if (c.texture < 0 || c.texture >= 16)
                continue;
            // If texture 3 is sampled with samplers 0 and 1, the first pair gets unit 3 and the
            // second gets unit 8, recorded in extraUnits as 8, 3, 1 so that UploadShaderConstants
            // can bind it.
            if (!taken[c.texture]) {
                taken[c.texture] = true;
                s.samplerUnits.emplace_back(c.name, c.texture);
            } else if (next < kStageCount + kExtraUnits) {
                s.samplerUnits.emplace_back(c.name, next);
                s.extraUnits.push_back({next++, c.texture, c.sampler});
            }
        }
}

// Accepts the plain or the prefixed spelling, so tq_Matrices with prefix _ also finds
// _tq_Matrices. Case matters here, unlike in the semantic names.
bool FirstNamed(const std::string& name, const char* wanted, const char* prefix)
{
    return name == wanted || name == std::string(prefix) + wanted;
}

} // namespace

// The number is the place in the list plus one, so POSITION is 1 and TEXCOORD is 4, in any case of
// letters. Null and unknown names give 4 as well. BuiltinElement's table uses the same numbers, so
// the order must not change.
int32_t ShaderSemanticUsage(const char* name)
{
    static const char* const kNames[] = {"POSITION", "COLOR", "NORMAL", "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES",
                                         "PSIZE", "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG"};
    for (int i = 0; i < 12; ++i)
        if (name != nullptr && strcasecmp(name, kNames[i]) == 0)
            return i + 1;
    return 4;
}

// Reads a header of thirteen words, then the tables it points to. On false, out may be partly
// filled and must not be used. Names and bytecode are copied, so out keeps no pointer into data.
bool ReadCompiledShaderBlob(const uint8_t* data, size_t size, CompiledShaderBlob& out)
{
    out = CompiledShaderBlob{};
    if (data == nullptr || size < 52)
        return false;
    uint32_t h[13];
    for (int i = 0; i < 13; ++i)
        h[i] = ReadWord(data + 4 * i);
    out.word0 = h[0];
    const uint32_t buffers = h[1], variables = h[2], samplers = h[3], inputs = h[5], codeSize = h[6];
    // The tables are checked whole before a row is read, so the loops below need no bounds test of
    // their own. Bytecode at offset 0 is refused unless it is empty, since the header lies there.
    if (!Table(size, h[7], buffers, 20) || !Table(size, h[8], variables, 32) || !Table(size, h[9], samplers, 12) ||
        !Table(size, h[11], inputs, 20) || !Holds(size, h[12], codeSize) || (codeSize > 0 && h[12] == 0))
        return false;
    for (uint32_t i = 0; i < buffers; ++i) {
        const uint8_t* e = data + h[7] + 20 * i;
        CompiledShaderBlob::Buffer b;
        if (!ReadName(data, size, ReadWord(e), b.name))
            return false;
        b.slot = static_cast<int32_t>(ReadWord(e + 4));
        b.size = static_cast<int32_t>(ReadWord(e + 16));
        // A word with its top bit set turns negative in the cast and is refused. The upper limit
        // also bounds the CPU copy, which CreateShaderFromBytecode allocates from this size.
        if (b.slot < 0 || b.slot >= 14 || b.size < 0 || b.size > 65536)
            return false;
        out.buffers.push_back(std::move(b));
    }
    for (uint32_t i = 0; i < variables; ++i) {
        const uint8_t* e = data + h[8] + 32 * i;
        CompiledShaderBlob::Variable v;
        if (!ReadName(data, size, ReadWord(e), v.name))
            return false;
        // Counts within this stage's own buffers; CreateShaderFromBytecode shifts it to the list
        // shared by both stages.
        v.buffer = static_cast<int32_t>(ReadWord(e + 4));
        v.offset = static_cast<int32_t>(ReadWord(e + 8));
        v.size = static_cast<int32_t>(ReadWord(e + 12));
        v.classCode = static_cast<int32_t>(ReadWord(e + 16));
        v.columns = static_cast<int32_t>(ReadWord(e + 20));
        v.rows = static_cast<int32_t>(ReadWord(e + 24));
        // A variable at offset 48 with size 32 ends at 80, so a buffer of 64 bytes makes the whole
        // blob fail below.
        v.elements = static_cast<int32_t>(ReadWord(e + 28));
        // Every write goes to the buffer's CPU copy: a variable must lie inside its buffer.
        if (v.buffer < 0 || static_cast<uint32_t>(v.buffer) >= buffers || v.offset < 0 || v.size < 0 ||
            static_cast<int64_t>(v.offset) + v.size > out.buffers[static_cast<size_t>(v.buffer)].size)
            return false;
        out.variables.push_back(std::move(v));
    }
    for (uint32_t i = 0; i < samplers; ++i) {
        const uint8_t* e = data + h[9] + 12 * i;
        CompiledShaderBlob::Sampler s;
        if (!ReadName(data, size, ReadWord(e), s.name))
            return false;
        s.slot = static_cast<int32_t>(ReadWord(e + 4));
        out.samplers.push_back(std::move(s));
    }
    for (uint32_t i = 0; i < inputs; ++i) {
        const uint8_t* e = data + h[11] + 20 * i;
        CompiledShaderBlob::Input in;
        if (!ReadName(data, size, ReadWord(e), in.name))
            return false;
        in.index = static_cast<int32_t>(ReadWord(e + 4));
        out.inputs.push_back(std::move(in));
    }
    out.bytecode.assign(data + h[12], data + h[12] + codeSize);
    return true;
}

// Answers the new index in g_Shaders, -1 for a vertex stage failure, or -2 for a pixel stage or
// link failure. SetupShaderFromAsset picks its error text by these codes.
int CreateShaderFromBytecode(const CompiledShaderBlob& vertex, const CompiledShaderBlob& pixel)
{
    TranslatedStage ps, vs;
    // The pixel stage is translated first because the vertex translation takes its result as an
    // argument.
    if (!TranslateShaderStage(pixel.bytecode.data(), pixel.bytecode.size(), true, nullptr, ps)) {
        g_pDebugConsole->Printf("Pixel shader translation failed: %s\n", ps.log.c_str());
        return -2;
    }
    if (!TranslateShaderStage(vertex.bytecode.data(), vertex.bytecode.size(), false, &ps, vs)) {
        g_pDebugConsole->Printf("Vertex shader translation failed: %s\n", vs.log.c_str());
        return -1;
    }
    GR_Shader* s = new GR_Shader;
    s->vertexBlob = vertex;
    s->pixelBlob = pixel;
    s->vertexGlsl = std::move(vs.glsl);
    s->pixelGlsl = std::move(ps.glsl);
    // Both words depend on which way the rows of the target run, so finding either in the GLSL
    // text sets the flag.
    s->readsPixelRows = s->pixelGlsl.find("gl_FragCoord") != std::string::npos ||
                        s->pixelGlsl.find("dFdy") != std::string::npos;
    AssignSamplerUnits(*s, vs, ps);
    const CompiledShaderBlob* stages[2] = {&vertex, &pixel};
    // Both stages share one buffer list, vertex buffers first. With two vertex buffers, a pixel
    // variable in its buffer 1 refers to entry 3.
    int32_t firstBuffer[2] = {0, static_cast<int32_t>(vertex.buffers.size())};
    for (int stage = 0; stage < 2; ++stage) {
        // The copy starts zero-filled, so a uniform that is not set reads as 0.
        for (const CompiledShaderBlob::Buffer& b : stages[stage]->buffers)
            s->buffers.push_back({b.slot, b.size, stage, std::vector<uint8_t>(static_cast<size_t>(b.size)), 0, true});
        for (const CompiledShaderBlob::Sampler& sampler : stages[stage]->samplers)
            s->samplers.push_back({sampler.name, sampler.slot, stage});
        for (const CompiledShaderBlob::Variable& v : stages[stage]->variables)
            s->uniforms.push_back({v.name, firstBuffer[stage] + v.buffer, v.offset, v.size, v.classCode, v.columns,
                                   v.rows, v.elements});
    }
    const std::vector<SignatureEntry> signature = InputSignature(vertex.bytecode);
    for (size_t i = 0; i < vertex.inputs.size(); ++i) {
        const CompiledShaderBlob::Input& in = vertex.inputs[i];
        // These are defaults: the location is the position in the input list, and an SV_ prefix
        // marks a system input. A signature entry with the same name and index replaces them
        // below.
        GR_ShaderInput input{ShaderSemanticUsage(in.name.c_str()), in.index, static_cast<GLuint>(i),
                             strncasecmp(in.name.c_str(), "SV_", 3) == 0, false};
        for (const SignatureEntry& e : signature)
            if (strcasecmp(e.name.c_str(), in.name.c_str()) == 0 && e.index == static_cast<uint32_t>(in.index)) {
                input.location = e.reg;
                input.system = e.systemValue != 0;
                input.integer = e.componentType == 1 || e.componentType == 2;
            }
        s->inputs.push_back(input);
    }
    const int made = MakeDeviceObjects(*s);
    // The shader is not in g_Shaders yet, so a failure can delete it without leaving a dead handle
    // behind.
    if (made != 0) {
        ReleaseDeviceObjects(*s);
        delete s;
        return made;
    }
    g_Shaders.push_back(s);
    return static_cast<int>(g_Shaders.size()) - 1;
}

// Null covers a null shader, one whose setup failed (index -1) and an index past the end of the
// list, so callers need a single test.
GR_Shader* ShaderDevice(const CShader* shader)
{
    if (shader == nullptr || shader->deviceIndex < 0 || static_cast<size_t>(shader->deviceIndex) >= g_Shaders.size())
        return nullptr;
    return g_Shaders[static_cast<size_t>(shader->deviceIndex)];
}

// Only programs 6 and 7 are used, as vertex and pixel blob. On false deviceIndex is -1; a failure
// that leaves a message is raised later by ReportShaderError. With both programs absent, errorText
// is not touched.
bool SetupShaderFromAsset(CShader* shader)
{
    const uint8_t* vertex = shader->programs[6];
    const uint8_t* pixel = shader->programs[7];
    shader->deviceIndex = -1;
    if (vertex == nullptr || pixel == nullptr) {
        // The one program present holds the authoring tool's compile error.
        if (vertex != nullptr || pixel != nullptr) {
            // Points into the program's own bytes, which must therefore outlive the message.
            shader->errorText = reinterpret_cast<const char*>(vertex != nullptr ? vertex : pixel);
            shader->errorStage = vertex != nullptr ? 0 : 1;
        }
        return false;
    }
    CompiledShaderBlob vs, ps;
    // Parse failures use the codes of CreateShaderFromBytecode, -1 for vertex and -2 for pixel, so
    // one block below reports both kinds.
    int index = -1;
    if (!ReadCompiledShaderBlob(vertex, shader->programSizes[6], vs))
        index = -1;
    else if (!ReadCompiledShaderBlob(pixel, shader->programSizes[7], ps))
        index = -2;
    else
        index = CreateShaderFromBytecode(vs, ps);
    if (index < 0) {
        shader->errorText = index == -1 ? "Vertex shader not compatible with this device" : "Pixel shader not compatible with this device";
        shader->errorStage = index == -1 ? 0 : 1;
        return false;
    }
    shader->deviceIndex = index;
    GR_Shader* s = g_Shaders[static_cast<size_t>(index)];
    shader->baseTextureStage = -1;
    // Vertex samplers come first in the list, so a match there wins over one in the pixel stage.
    // The stage stays -1 if neither has one.
    for (const GR_ShaderSampler& sampler : s->samplers)
        if (FirstNamed(sampler.name, "tq_BaseTexture", "sampler__")) {
            shader->baseTextureStage = sampler.slot;
            break;
        }
    static const char* const kBuiltins[SHADER_BUILTIN_UNIFORMS] = {"tq_Matrices",      "tq_Lights_Direction",
                                                                   "tq_Lights_PosRange", "tq_Lights_Colour",
                                                                   "tq_AmbientColour", "tq_LightingEnabled"};
    // The place in kBuiltins is the place in builtinUniforms, so the two orders must agree. A
    // value of -1 means the shader lacks that uniform, and the setters refuse it.
    for (int b = 0; b < SHADER_BUILTIN_UNIFORMS; ++b) {
        shader->builtinUniforms[b] = -1;
        for (size_t u = 0; u < s->uniforms.size(); ++u)
            if (FirstNamed(s->uniforms[u].name, kBuiltins[b], "_")) {
                shader->builtinUniforms[b] = static_cast<int>(u);
                break;
            }
    }
    return true;
}

void ReportShaderError(CShader* shader)
{
    if (shader == nullptr || shader->errorText == nullptr)
        return;
    // Filled before the error is raised, so it already describes this shader while the error is
    // handled.
    g_ErrorShader.name = shader->name;
    g_ErrorShader.stage = shader->errorStage;
    RuntimeError("%s", shader->errorText);
}

// Searches both stages, vertex first, and answers a position in the joint uniform list. A miss
// gives -1, which the setters refuse.
int32_t GetShaderUniformIndex(CShader* shader, const char* name)
{
    const GR_Shader* s = ShaderDevice(shader);
    if (s == nullptr || name == nullptr)
        return -1;
    for (size_t i = 0; i < s->uniforms.size(); ++i)
        if (FirstNamed(s->uniforms[i].name, name, "_"))
            return static_cast<int>(i);
    return -1;
}

// Answers the sampler's slot, not its position in the list as GetShaderUniformIndex does for
// uniforms.
int32_t GetShaderSamplerIndex(CShader* shader, const char* name)
{
    const GR_Shader* s = ShaderDevice(shader);
    if (s == nullptr || name == nullptr)
        return -1;
    for (const GR_ShaderSampler& sampler : s->samplers)
        if (FirstNamed(sampler.name, name, "sampler__"))
            return sampler.slot;
    return -1;
}

// Writes to the CPU copy and marks the buffer dirty; nothing reaches GL here. The caller must have
// checked the uniform index. Length is in bytes, and the refused cases return before anything
// changes.
void SetShaderUniformData(GR_Shader* s, int32_t shaderType, int uniform, const void* data, int32_t length)
{
    const GR_ShaderUniform& u = s->uniforms[static_cast<size_t>(uniform)];
    GR_ShaderConstantBuffer& b = s->buffers[static_cast<size_t>(u.buffer)];
    uint8_t* dest = b.copy.data() + u.offset;
    const uint8_t* source = static_cast<const uint8_t*>(data);
    if (length < 0)
        length = 0;
    // Array elements narrower than four components each start on a 16-byte boundary, while the
    // source is tightly packed. For two elements of three floats, source bytes 0 and 12 go to
    // offsets 0 and 16.
    if (u.elements != 0 && u.rows == 1 && u.columns < 4) {
        const int32_t element = u.columns * 4;
        const int32_t n = element > 0 ? length / element : 0;
        if (n == 0) {
            g_pErrorConsole->Printf("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        // The last element needs no padding: two elements of 12 bytes need 2 * 16 + 12 - 16 = 28
        // bytes, not 32.
        if (static_cast<int64_t>(n) * 16 + element - 16 > u.size) {
            g_pErrorConsole->Printf("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(dest + 16 * i, source + element * i, static_cast<size_t>(element));
        // What is left after the last element follows it, as far as the uniform reaches.
        const int32_t end = 16 * (n - 1) + element;
        // Bytes that do not fill an element: 14 bytes for 8-byte elements leave 6. The check above
        // makes end at most u.size, so the limit below cannot turn negative.
        int32_t rest = length - n * element;
        if (rest > u.size - end)
            rest = u.size - end;
        if (rest > 0)
            std::memcpy(dest + end, source + n * element, static_cast<size_t>(rest));
    } else if (shaderType == 1 && u.columns == 4 && u.rows == 4 && u.classCode == 5) {
        // Whole matrices only: 100 bytes give one, and under 64 give none. Extra matrices beyond
        // the uniform are dropped without a message.
        int32_t matrices = length / 64;
        if (matrices > u.size / 64)
            matrices = u.size / 64;
        for (int32_t m = 0; m < matrices; ++m) {
            // Rows and columns are swapped on the way, so in[1] lands in out[4].
            float in[16], out[16];
            std::memcpy(in, source + 64 * m, 64);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    out[c * 4 + r] = in[r * 4 + c];
            std::memcpy(dest + 64 * m, out, 64);
        }
    } else {
        // Longer data is cut at the uniform's end so it cannot run into its neighbour; shorter
        // data leaves the remaining bytes as they were.
        std::memcpy(dest, source, static_cast<size_t>(length < u.size ? length : u.size));
    }
    b.dirty = true;
}

namespace {

// A non-null answer also proves that g_pCurrentShader is set, which lets the setters read its type
// without a test.
GR_Shader* CurrentDeviceFor(int uniform)
{
    GR_Shader* s = ShaderDevice(g_pCurrentShader);
    if (uniform < 0 || s == nullptr || static_cast<size_t>(uniform) >= s->uniforms.size())
        return nullptr;
    return s;
}

} // namespace

bool SetShaderUniformF4(int32_t uniform, const float* values, int32_t count)
{
    GR_Shader* s = CurrentDeviceFor(uniform);
    if (s == nullptr)
        return false;
    // Only n * 4 bytes are passed on, so with count 2 the last two components of the uniform keep
    // their old values instead of becoming 0.
    float f[4] = {};
    const int n = count < 0 ? 0 : (count > 4 ? 4 : count);
    for (int i = 0; i < n; ++i)
        f[i] = values[i];
    SetShaderUniformData(s, g_pCurrentShader->type, uniform, f, n * 4);
    return true;
}

// The integers are copied bit for bit, with no conversion to float.
bool SetShaderUniformI4(int32_t uniform, const int32_t* values, int32_t count)
{
    GR_Shader* s = CurrentDeviceFor(uniform);
    if (s == nullptr)
        return false;
    int32_t v[4] = {};
    const int n = count < 0 ? 0 : (count > 4 ? 4 : count);
    for (int i = 0; i < n; ++i)
        v[i] = values[i];
    SetShaderUniformData(s, g_pCurrentShader->type, uniform, v, n * 4);
    return true;
}

// Count is in floats and is not capped at four; a negative one is refused. True means that the
// uniform exists, as SetShaderUniformData may still reject the length.
bool SetShaderUniformF(int32_t uniform, const float* values, int32_t count)
{
    GR_Shader* s = CurrentDeviceFor(uniform);
    if (s == nullptr || count < 0)
        return false;
    SetShaderUniformData(s, g_pCurrentShader->type, uniform, values, count * 4);
    return true;
}

bool SetShaderUniformI(int32_t uniform, const int32_t* values, int32_t count)
{
    GR_Shader* s = CurrentDeviceFor(uniform);
    if (s == nullptr || count < 0)
        return false;
    SetShaderUniformData(s, g_pCurrentShader->type, uniform, values, count * 4);
    return true;
}

// Count is in matrices of 16 floats, hence 64 bytes apiece.
bool SetShaderUniformMatrix(int32_t uniform, const float* matrices, int32_t count)
{
    GR_Shader* s = CurrentDeviceFor(uniform);
    if (s == nullptr || count < 0)
        return false;
    SetShaderUniformData(s, g_pCurrentShader->type, uniform, matrices, count * 64);
    return true;
}

// Sends changed buffers only, but binds clean ones too, because the game shaders share the same
// binding points and another may have used them since.
void UploadShaderConstants(GR_Shader* s)
{
    for (size_t i = 0; i < s->buffers.size(); ++i) {
        GR_ShaderConstantBuffer& b = s->buffers[i];
        if (b.buffer == 0)
            continue;
        if (b.dirty && !b.copy.empty()) {
            g_GL.BindBuffer(GL_UNIFORM_BUFFER, b.buffer);
            g_GL.BufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(b.copy.size()), b.copy.data());
        }
        b.dirty = false;
        g_GL.BindBufferBase(GL_UNIFORM_BUFFER, kFirstBinding + static_cast<GLuint>(i), b.buffer);
    }
    for (const GR_Shader::ExtraUnit& extra : s->extraUnits) {
        // The record 8, 3, 1 puts the texture of stage 3 on unit 8 with the sampler of stage 1. An
        // empty stage, or a register past the eight stages, gets the white texture.
        const GR_Texture* texture = extra.texture < kStageCount ? g_BoundTextures[extra.texture] : nullptr;
        if (texture == nullptr || texture->pObjects == nullptr)
            texture = g_pWhiteTexture;
        g_GL.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(extra.unit));
        g_GL.BindTexture(GL_TEXTURE_2D, texture != nullptr && texture->pObjects != nullptr ? texture->pObjects->texture : 0);
        g_GL.BindSampler(static_cast<GLuint>(extra.unit),
                         extra.sampler >= 0 && extra.sampler < kStageCount ? g_StateManager.samplers[extra.sampler] : 0);
    }
}

namespace {

// The element of a built-in stride that feeds (usage, index), or false.
bool BuiltinElement(int32_t key, int32_t usage, int32_t index, GR_InputElement& out)
{
    // The built-in strides carry one element of each usage, so a second texture coordinate, for
    // example, is not found.
    if (index != 0)
        return false;
    struct Place
    {
        // Here key is the vertex stride in bytes and usage is a ShaderSemanticUsage number. The
        // rows for 16 and 24 must follow GR_Vertex16 and GR_Vertex24: usage 4 at stride 24 is u, v
        // at offset 0.
        int32_t key, usage, offset;
        GLint components;
        GLenum type;
        GLboolean normalised;
    };
    static const Place kPlaces[] = {
        {16, 1, 0, 3, GL_FLOAT, GL_FALSE},  {16, 2, 12, 4, GL_UNSIGNED_BYTE, GL_TRUE},
        {24, 1, 12, 3, GL_FLOAT, GL_FALSE}, {24, 2, 8, 4, GL_UNSIGNED_BYTE, GL_TRUE},
        {24, 4, 0, 2, GL_FLOAT, GL_FALSE},  {36, 1, 0, 3, GL_FLOAT, GL_FALSE},
        {36, 3, 12, 3, GL_FLOAT, GL_FALSE}, {36, 2, 24, 4, GL_UNSIGNED_BYTE, GL_TRUE},
        {36, 4, 28, 2, GL_FLOAT, GL_FALSE},
    };
    for (const Place& p : kPlaces)
        if (p.key == key && p.usage == usage) {
            out = {0, p.components, p.type, p.normalised, p.offset, GL_FALSE};
            return true;
        }
    return false;
}

// Matches the shader's inputs to the elements of a custom format, if the key has
// VERTEX_FORMAT_BIT, or else of a built-in stride. The layout returned belongs to the shader's
// cache, and ReleaseDeviceObjects deletes it.
GR_ShaderLayout* BuildLayout(const GR_Shader& s, int32_t key)
{
    GR_ShaderLayout layout{};
    layout.stride = StrideOfKey(key);
    bool missing = false;
    for (const GR_ShaderInput& input : s.inputs) {
        GR_InputElement element{};
        bool found = false;
        if (key & VERTEX_FORMAT_BIT) {
            const GR_VertexElementDesc* d = VertexFormat_FindDesc(VertexFormat_Get(key), input.usage, input.index);
            if (d != nullptr) {
                // Integer bytes reach an integer input as they are; a float input gets their values.
                element = GR_InputElement{0, d->components, d->type, d->normalised, d->offset,
                                          static_cast<GLboolean>(d->integer && input.integer)};
                found = true;
            }
        } else {
            found = BuiltinElement(key, input.usage, input.index, element);
        }
        if (!found) {
            // An unfed system input is fine; an ordinary one condemns the layout, but the loop
            // goes on.
            missing = missing || !input.system;
            continue;
        }
        if (input.location >= MAX_SHADER_INPUTS || layout.count >= MAX_SHADER_INPUTS) {
            missing = true;
            continue;
        }
        element.location = input.location;
        layout.elements[layout.count++] = element;
    }
    // This comes before the message below, so a format that feeds none of the inputs gives null
    // silently.
    if (layout.count == 0)
        return nullptr;
    if (missing) {
        // As the device refuses a layout that leaves a shader input unfed.
        g_pDebugConsole->Printf("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
        return nullptr;
    }
    return new GR_ShaderLayout(layout);
}

} // namespace

// Tries the last key used, then the cached ones, then builds. A null layout is cached too, so a
// mismatch is reported once per key and not on every draw.
const GR_ShaderLayout* GetShaderInputLayout(GR_Shader* s, int32_t key)
{
    if (s->lastLayout >= 0 && s->layouts[static_cast<size_t>(s->lastLayout)].first == key)
        return s->layouts[static_cast<size_t>(s->lastLayout)].second;
    for (size_t i = 0; i < s->layouts.size(); ++i)
        if (s->layouts[i].first == key) {
            s->lastLayout = static_cast<int>(i);
            return s->layouts[i].second;
        }
    s->layouts.emplace_back(key, BuildLayout(*s, key));
    s->lastLayout = static_cast<int>(s->layouts.size()) - 1;
    return s->layouts.back().second;
}

// The GR_Shader records stay in place, so the handles held by CShader objects remain good for
// RestoreShaderObjects.
void ReleaseShaderObjects()
{
    for (GR_Shader* s : g_Shaders)
        ReleaseDeviceObjects(*s);
}

// Shaders that still have a program are skipped. One that fails stays at program 0 and is tried
// again on the next call.
void RestoreShaderObjects()
{
    // The CPU copies stay: uniform values written before the loss reach the new buffers.
    for (GR_Shader* s : g_Shaders)
        if (s->program == 0 && MakeDeviceObjects(*s) != 0)
            g_pDebugConsole->Printf("Could not restore a game shader after the device was lost\n");
}

// Unlike ReleaseShaderObjects, this deletes the records too. With the list empty, ShaderDevice
// answers null for the old handles.
void Shaders_FreeDevice()
{
    for (GR_Shader* s : g_Shaders) {
        ReleaseDeviceObjects(*s);
        delete s;
    }
    g_Shaders.clear();
}
