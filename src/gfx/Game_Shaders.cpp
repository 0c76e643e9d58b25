/*
 * Loads the game's shaders into one table and switches between them. Shader_Load empties the
 * table, parses each entry with ReadEntry, appends it and has it set up for the device; a shader
 * whose setup fails stays in the table with an error text. Switching takes two steps: a shader
 * becomes pending and the dirty flag is raised, then ShaderMakeCurrent flushes the batched
 * vertices, makes it current and sends it the matrices and lighting. The remaining functions look
 * shaders up by index or name.
 */
#include "gfx/Game_Shaders.h"

#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "gfx/Function_D3D.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Shader_Device.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "vm/RuntimeError.h"

#include <cstdlib>
#include <cstring>

// Owns its shaders; the current and pending pointers only borrow them. Growth may move the table
// but not the shaders, so those pointers survive it.
CShader** g_ShaderTable = nullptr;
int32_t g_ShaderCount = 0;
CShader* g_pCurrentShader = nullptr;
CShader* g_pPendingShader = nullptr;
bool g_ShaderDirty = false;

namespace {

// Shader_FreeAll resets the count but neither this nor the table's block, so the next load reuses
// the block.
int32_t g_ShaderCapacity = 0;

void AppendShader(CShader* shader)
{
    if (g_ShaderCount == g_ShaderCapacity) {
        g_ShaderCapacity = g_ShaderCapacity == 0 ? 8 : g_ShaderCapacity * 2;
        g_ShaderTable = static_cast<CShader**>(std::realloc(g_ShaderTable, sizeof(CShader*) * static_cast<size_t>(g_ShaderCapacity)));
    }
    g_ShaderTable[g_ShaderCount++] = shader;
}

// A pointer into the file at an absolute offset; null for 0 or an offset outside the file.
const uint8_t* FileAt(const ChunkReader& chunk, uint32_t offset)
{
    return offset != 0 && offset < chunk.fileSize ? chunk.base + offset : nullptr;
}

// Walks one variable-length entry, with p moving past each part as its size becomes known. On
// false the shader may be half filled, and the caller must release it with FreeShader.
bool ReadEntry(const ChunkReader& chunk, size_t at, CShader& s)
{
    uint32_t nameOffset = 0, type = 0;
    if (!chunk.Word(at, nameOffset, "shader name") || !chunk.Text(nameOffset, s.name, "shader name") ||
        !chunk.Word(at + 4, type, "shader type"))
        return false;
    // The top bit is a flag, not part of the type: 0x80000001 is type 1 followed by extension
    // data.
    s.type = static_cast<int32_t>(type & 0x7FFFFFFF);
    size_t p = at + 8;
    for (int i = 0; i < SHADER_PROGRAMS; ++i, p += 4) {
        uint32_t offset = 0;
        if (!chunk.Word(p, offset, "shader program"))
            return false;
        // FileAt answers null both for 0 and for an offset outside the file; this test fails the
        // load for the second, while 0 simply means no program.
        if (offset != 0 && offset >= chunk.fileSize)
            return chunk.Fail(p, "shader program at file offset %u lies outside the file", offset);
        s.programs[i] = FileAt(chunk, offset);
        // The entry stores no length, so the size is an upper bound reaching to the end of the
        // file: offset 900 in a file of 1000 bytes gives 100.
        s.programSizes[i] = offset != 0 ? chunk.fileSize - offset : 0;
    }
    uint32_t attributes = 0;
    const uint8_t* words = nullptr;
    if (!chunk.WordTable(p, attributes, words, "shader attributes"))
        return false;
    s.attributeCount = static_cast<int32_t>(attributes);
    if (attributes > 0)
        s.attributeNames = static_cast<const char**>(std::calloc(attributes, sizeof(const char*)));
    for (uint32_t i = 0; i < attributes; ++i) {
        uint32_t offset = 0;
        if (!chunk.Word(p + 4 + 4 * i, offset, "shader attribute") ||
            !chunk.Text(offset, s.attributeNames[i], "shader attribute name"))
            return false;
    }
    // Steps over the count word and the name offsets: 16 bytes for three attributes.
    p += 4 + 4 * static_cast<size_t>(attributes);
    if ((type & 0x80000000u) == 0)
        return true;
    uint32_t version = 0;
    if (!chunk.Word(p, version, "shader extension version"))
        return false;
    p += 4;
    // Versions add up: version 2 carries the four blobs and then the three words below, of which
    // the middle one is read but not kept.
    if (version >= 1) {
        for (int i = 0; i < 4; ++i, p += 8) {
            uint32_t offset = 0, size = 0;
            if (!chunk.Word(p, offset, "shader extension blob") || !chunk.Word(p + 4, size, "shader extension size"))
                return false;
            s.extensionBlobs[i] = FileAt(chunk, offset);
            s.extensionSizes[i] = size;
        }
    }
    if (version >= 2) {
        uint32_t first = 0, unused = 0, second = 0;
        if (!chunk.Word(p, first, "shader extension") || !chunk.Word(p + 4, unused, "shader extension") ||
            !chunk.Word(p + 8, second, "shader extension"))
            return false;
        s.extensionPointers[0] = FileAt(chunk, first);
        s.extensionPointers[1] = FileAt(chunk, second);
    }
    return true;
}

void FreeShader(CShader* shader)
{
    // Only the array of names is owned. Programs and extension data point into the loaded file,
    // which must therefore stay in memory as long as the shaders are used.
    std::free(shader->attributeNames);
    delete shader;
}

} // namespace

void Shader_FreeAll()
{
    for (int32_t i = 0; i < g_ShaderCount; ++i)
        FreeShader(g_ShaderTable[i]);
    g_ShaderCount = 0;
    // Both pointers would otherwise refer to deleted shaders.
    g_pCurrentShader = nullptr;
    g_pPendingShader = nullptr;
    g_ShaderDirty = false;
    Shaders_FreeDevice();
}

// On failure returns false and leaves the shaders read so far in the table.
bool Shader_Load(const ChunkReader& chunk)
{
    Shader_FreeAll();
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "shader"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!chunk.Word(chunk.start + 4 + 4 * static_cast<size_t>(i), at, "shader offset"))
            return false;
        // Empty offsets take no slot, so indices close up: offsets A, 0, B give B index 1.
        if (at == 0)
            continue;
        if (!chunk.Holds(at, 4))
            return chunk.Fail(chunk.start + 4 + 4 * static_cast<size_t>(i), "shader entry at %u lies outside the chunk", at);
        CShader* s = new CShader{};
        s->deviceIndex = -1;
        if (!ReadEntry(chunk, at, *s)) {
            FreeShader(s);
            return false;
        }
        s->index = g_ShaderCount;
        // Appended before setup, so that a shader that cannot be used still keeps its index and
        // can be found by name.
        AppendShader(s);
        // An error text left by the setup itself is kept; the general one fills in only when there
        // is none. ShaderMakeCurrent reports either.
        if (!SetupShaderFromAsset(s) && s->errorText == nullptr) {
            g_pDebugConsole->Printf("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                    s->name != nullptr ? s->name : "");
            s->errorText = "Invalid shader";
        }
    }
    return true;
}

void Shader_SetPending(CShader* shader)
{
    // Going back to the current shader does not lower the flag: with A current, setting B and then
    // A still leads to one more ShaderMakeCurrent.
    g_pPendingShader = shader;
    if (shader != g_pCurrentShader)
        g_ShaderDirty = true;
}

void Shader_UploadMatrices()
{
    if (g_pCurrentShader == nullptr)
        return;
    float matrices[MATRIX_SLOTS * 16];
    std::memcpy(matrices, g_Matrices, sizeof matrices);
    SetShaderUniformMatrix(g_pCurrentShader->builtinUniforms[SHADER_UNIFORM_MATRICES], matrices, MATRIX_SLOTS);
}

void ShaderMakeCurrent()
{
    // Must come before the current shader changes, so that vertices batched so far are flushed
    // under the old one.
    FlushVerts();
    g_ShaderDirty = false;
    g_pCurrentShader = g_pPendingShader;
    CShader* shader = g_pCurrentShader;
    if (shader != nullptr && shader->errorText != nullptr)
        ReportShaderError(shader);
    if (shader == nullptr) {
        g_BaseTextureStage = 0;
        return;
    }
    g_BaseTextureStage = shader->baseTextureStage;
    const int32_t* u = shader->builtinUniforms;
    Shader_UploadMatrices();
    const uint32_t ambient = g_LightAmbientColour;
    // The lowest byte goes first: 0xFF0080FF becomes 1.0, 0.502, 0.0, 1.0.
    const float ambientValues[4] = {(ambient & 0xFF) / 255.0f, ((ambient >> 8) & 0xFF) / 255.0f,
                                    ((ambient >> 16) & 0xFF) / 255.0f, ((ambient >> 24) & 0xFF) / 255.0f};
    SetShaderUniformF4(u[SHADER_UNIFORM_AMBIENT_COLOUR], ambientValues, 4);
    SetShaderUniformF(u[SHADER_UNIFORM_LIGHTS_DIRECTION], &g_LightDirection[0][0], LIGHT_COUNT * 4);
    float colours[LIGHT_COUNT][4];
    // A light whose enabled value is 0 is sent as black, so it adds nothing without a flag of its
    // own.
    for (int light = 0; light < LIGHT_COUNT; ++light)
        for (int c = 0; c < 4; ++c)
            colours[light][c] = g_LightColour[light][c] * g_LightEnabled[light];
    SetShaderUniformF(u[SHADER_UNIFORM_LIGHTS_COLOUR], &colours[0][0], LIGHT_COUNT * 4);
    SetShaderUniformF(u[SHADER_UNIFORM_LIGHTS_POSRANGE], &g_LightPosition[0][0], LIGHT_COUNT * 4);
    const int32_t lighting = g_LightingEnabled ? 1 : 0;
    SetShaderUniformI4(u[SHADER_UNIFORM_LIGHTING_ENABLED], &lighting, 1);
}

void Shader_Select(int32_t index)
{
    CShader* shader = nullptr;
    if (index != -1) {
        // -1 selects no shader and is handled apart, because Shader_Data returns null for it as
        // for an illegal index. An illegal index leaves the selection as it was.
        shader = Shader_Data(index);
        if (shader == nullptr) {
            RuntimeError("Illegal shader handle");
            return;
        }
    }
    if (shader != g_pPendingShader)
        Shader_SetPending(shader);
    // Tested apart from the comparison above: the requested shader may already be pending through
    // Shader_SetPending without being current yet.
    if (g_ShaderDirty)
        ShaderMakeCurrent();
}

// Flushes even when no shader is set, unlike Shader_Select with -1, which then does nothing unless
// the dirty flag is up.
void Shader_Reset()
{
    FlushVerts();
    if (g_pPendingShader != nullptr) {
        g_pPendingShader = nullptr;
        if (g_pCurrentShader != nullptr)
            g_ShaderDirty = true;
    }
    if (g_ShaderDirty)
        ShaderMakeCurrent();
}

bool Shader_Exists(int32_t index)
{
    return index >= 0 && index < g_ShaderCount && g_ShaderTable[index] != nullptr;
}

CShader* Shader_Data(int32_t index)
{
    return Shader_Exists(index) ? g_ShaderTable[index] : nullptr;
}

const char* Shader_GetName(int32_t index)
{
    const CShader* s = Shader_Data(index);
    return s != nullptr && s->name != nullptr ? s->name : "<undefined>";
}

int32_t Shader_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    // Unnamed shaders are skipped because strcmp cannot take null. The position returned equals
    // the shader's own index, which Shader_Load sets just before appending.
    for (int32_t i = 0; i < g_ShaderCount; ++i)
        if (g_ShaderTable[i]->name != nullptr && std::strcmp(g_ShaderTable[i]->name, name) == 0)
            return i;
    return -1;
}
