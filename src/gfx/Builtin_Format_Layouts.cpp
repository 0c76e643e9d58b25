// Input layouts that feed a script's vertex format to the built-in programs: each input of the
// program takes the format's element of the same usage and semantic index 0; inputs the format
// lacks stay unbound and read the attribute defaults.
#include "gfx/Builtin_Shaders.h"

#include "gfx/Vertex_Format.h"

#include <deque>

namespace {

struct CachedLayout
{
    int program;
    int32_t key;
    GR_InputLayout layout;
};

// A deque keeps each layout where it is: the draw code compares layouts by address.
std::deque<CachedLayout> g_Cache;
const CachedLayout* g_LastUsed = nullptr;

struct ProgramInput
{
    GLuint location;
    int32_t usage;
};

constexpr ProgramInput kInputs[] = {
    {ATTRIB_POSITION, VERTEX_USAGE_POSITION},
    {ATTRIB_COLOR, VERTEX_USAGE_COLOUR},
    {ATTRIB_TEXCOORD, VERTEX_USAGE_TEXCOORD},
    {ATTRIB_NORMAL, VERTEX_USAGE_NORMAL},
};

// How many of kInputs a program reads.
int InputCount(int program)
{
    switch (program) {
    case PROGRAM_UNTEXTURED:
    case PROGRAM_UNTEXTURED_PLAIN: return 2;
    case PROGRAM_TEXTURED:
    case PROGRAM_TEXTURED_PLAIN: return 3;
    default: return 4;
    }
}

} // namespace

const GR_InputLayout* BuiltinFormatLayout(int program, int32_t key)
{
    if (g_LastUsed != nullptr && g_LastUsed->program == program && g_LastUsed->key == key)
        return &g_LastUsed->layout;
    for (const CachedLayout& cached : g_Cache) {
        if (cached.program == program && cached.key == key) {
            g_LastUsed = &cached;
            return &cached.layout;
        }
    }
    const VertexFormat* format = VertexFormat_Get(key);
    if (format == nullptr)
        return nullptr;
    GR_InputLayout layout{format->stride, 0, {}};
    for (int i = 0; i < InputCount(program); ++i) {
        const GR_VertexElementDesc* desc = VertexFormat_FindDesc(format, kInputs[i].usage, 0);
        if (desc == nullptr)
            continue;
        layout.elements[layout.count++] =
            GR_InputElement{kInputs[i].location, desc->components, desc->type, desc->normalised, desc->offset,
                            GL_FALSE};
    }
    // A format with none of the program's inputs has nothing to draw with.
    if (layout.count == 0)
        return nullptr;
    g_Cache.push_back(CachedLayout{program, key, layout});
    g_LastUsed = &g_Cache.back();
    return &g_LastUsed->layout;
}

void ReleaseBuiltinFormatLayouts()
{
    g_Cache.clear();
    g_LastUsed = nullptr;
}
