#pragma once
// Vertex formats: the byte layout of one vertex that a script builds itself, held in the format
// table by id. The id (0x1000000 | serial) is what vertex buffers, the vertex batch and input
// layouts hold; they never own a format.
#include <SDL_opengl.h>

#include <cstdint>

// Element type codes.
enum : int32_t
{
    VERTEX_TYPE_FLOAT1 = 1,
    VERTEX_TYPE_FLOAT2 = 2,
    VERTEX_TYPE_FLOAT3 = 3,
    VERTEX_TYPE_FLOAT4 = 4,
    VERTEX_TYPE_COLOUR = 5, // four bytes read as normalised values, red lowest
    VERTEX_TYPE_UBYTE4 = 6, // four bytes read as integers
};

// Element usage codes; 5 and 6 are accepted from scripts but stored as 4.
enum : int32_t
{
    VERTEX_USAGE_INVALID = 0,
    VERTEX_USAGE_POSITION = 1,
    VERTEX_USAGE_COLOUR = 2,
    VERTEX_USAGE_NORMAL = 3,
    VERTEX_USAGE_TEXCOORD = 4,
    VERTEX_USAGE_BLENDWEIGHT = 5,
    VERTEX_USAGE_BLENDINDICES = 6,
    VERTEX_USAGE_PSIZE = 7,
    VERTEX_USAGE_TANGENT = 8,
    VERTEX_USAGE_BINORMAL = 9,
    VERTEX_USAGE_TESSFACTOR = 10,
    VERTEX_USAGE_POSITIONT = 11,
    VERTEX_USAGE_FOG = 12,
    VERTEX_USAGE_DEPTH = 13,
    VERTEX_USAGE_SAMPLE = 14,
};

constexpr int MAX_VERTEX_ELEMENTS = 32;

struct VertexElement
{
    int32_t offset; // sum of the sizes of the elements declared before it
    int32_t type;
    int32_t usage;
    uint32_t bit; // 1 << declaration index
};
static_assert(sizeof(VertexElement) == 16);

// One device element description: where a shader input of (usage, semantic index) finds its
// data in a vertex, as a GL attribute source.
struct GR_VertexElementDesc
{
    int32_t usage;
    int32_t semanticIndex; // earlier elements of the same usage
    GLint components;
    GLenum type;           // GL_FLOAT or GL_UNSIGNED_BYTE
    GLboolean normalised;  // colour bytes read as 0..1
    GLboolean integer;     // bytes read as integers (glVertexAttribIPointer)
    int32_t offset;
};

struct VertexFormat
{
    int32_t id;
    int32_t elementCount;
    VertexElement* elements;
    GR_VertexElementDesc* deviceDescs; // one per element once the format is ended, else null
    uint32_t elementBits;              // a vertex is complete when its written mask equals this
    int32_t stride;                    // sum of the element sizes, packed without padding
    uint32_t usageMask;                // OR of (1 << usage)

    void AddElement(int32_t type, int32_t usage, uint32_t bit);
};

// The byte size of an element type; 0 for a code outside 1..6.
int32_t VertexElementSize(int32_t type);
// The semantic name of a usage code ("INVALID" outside 1..14).
const char* VertexUsageSemanticName(int32_t usage);

// The format of an id, or null, looked up past the format found last.
const VertexFormat* VertexFormat_Find(int32_t id);
// The format found last (null after it is deleted).
extern VertexFormat* g_LastFoundFormat;
// The format of an id, or null. The format found last is tested inline: the validating writers ask
// on every element.
inline const VertexFormat* VertexFormat_Get(int32_t id)
{
    if (g_LastFoundFormat != nullptr && g_LastFoundFormat->id == id)
        return g_LastFoundFormat;
    return VertexFormat_Find(id);
}

// The device element description of (usage, semantic index) in a format, or null.
const GR_VertexElementDesc* VertexFormat_FindDesc(const VertexFormat* format, int32_t usage, int32_t semanticIndex);

// Making a format: one is open at a time between begin and end.
enum class VertexFormatAdd
{
    Added,
    NotStarted, // no format is open
    TooMany,    // the open format holds MAX_VERTEX_ELEMENTS already
    NoMemory,
};
bool VertexFormat_Begin(); // false while another format is open
VertexFormatAdd VertexFormat_Add(int32_t type, int32_t usage);
int32_t VertexFormat_End(); // the new id, -1 when no format is open
// Unknown ids are ignored. Flushes the open batch first, which may hold vertices of the format.
void VertexFormat_Delete(int32_t id);
int32_t VertexFormat_Count();

void CreateVertexFormatDesc(VertexFormat* format);
void FreeVertexFormatDesc(VertexFormat* format);

// Runs in the shutdown sequence: destroys every format; ids are never reissued.
void VertexFormat_Shutdown();
