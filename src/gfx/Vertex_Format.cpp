/*
 * Builds vertex formats element by element and keeps the finished ones in a hash table of 128
 * chained buckets, which owns them. One format is open at a time in g_Building: Begin makes it,
 * Add appends packed elements, and End gives it an id, links it into the table and derives its GL
 * attribute descriptions. Lookups by id go through FindNode, with the last result cached in
 * g_LastFoundFormat for the inline VertexFormat_Get. Deleting and shutting down flush the vertex
 * batch first, since queued vertices name a format by id.
 */
#include "gfx/Vertex_Format.h"

#include "core/Memory_Manager.h"
#include "gfx/Vertex_Builder.h"

#include <new>

namespace {

struct FormatNode
{
    FormatNode* previous;
    FormatNode* next;
    int32_t key;
    VertexFormat* format;
};

struct Bucket
{
    FormatNode* head;
    FormatNode* tail;
};

constexpr int kBucketCount = 128;
// Ids that differ by a multiple of 128 share a chain: 0x1000001 and 0x1000081 both mask to bucket
// 1.
Bucket g_Buckets[kBucketCount];
int32_t g_FormatCount = 0;

// Ids are never reissued within the process, not even across a game restart: vertex buffers may
// still hold the id of a deleted format.
uint32_t g_Serial = 0;

// The format between Begin and End. It is not yet in the table, so no lookup finds it and
// VertexFormat_Count leaves it out.
VertexFormat* g_Building = nullptr;
uint32_t g_NextBit = 0;

Bucket& BucketOf(int32_t id)
{
    return g_Buckets[static_cast<uint32_t>(id) & (kBucketCount - 1)];
}

FormatNode* FindNode(int32_t id)
{
    for (FormatNode* node = BucketOf(id).head; node != nullptr; node = node->next)
        if (node->key == id)
            return node;
    return nullptr;
}

void DestroyFormat(VertexFormat* format)
{
    FreeVertexFormatDesc(format);
    MM_FREE(format->elements);
    delete format;
}

} // namespace

VertexFormat* g_LastFoundFormat = nullptr;

int32_t VertexElementSize(int32_t type)
{
    switch (type) {
    case VERTEX_TYPE_FLOAT1: return 4;
    case VERTEX_TYPE_FLOAT2: return 8;
    case VERTEX_TYPE_FLOAT3: return 12;
    case VERTEX_TYPE_FLOAT4: return 16;
    case VERTEX_TYPE_COLOUR: return 4;
    case VERTEX_TYPE_UBYTE4: return 4;
    default: return 0;
    }
}

const char* VertexUsageSemanticName(int32_t usage)
{
    static constexpr const char* kNames[] = {"INVALID", "POSITION", "COLOR", "NORMAL", "TEXCOORD",
                                             "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                             "TESSFACTOR", "POSITIONT", "FOG", "DEPTH", "SAMPLE"};
    return usage >= 0 && usage <= VERTEX_USAGE_SAMPLE ? kNames[usage] : kNames[0];
}

// Offsets are summed afresh from the element sizes, so FLOAT3, COLOUR, FLOAT2 land at 0, 12 and 16
// with a stride of 24. When the array cannot grow, elementCount stays as it was, and
// VertexFormat_Add reads that as NoMemory.
void VertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit)
{
    if (MM_REALLOC_INTO(&elements, sizeof(VertexElement) * static_cast<size_t>(elementCount + 1)) == nullptr)
        return;
    int32_t offset = 0;
    for (int32_t i = 0; i < elementCount; ++i)
        offset += VertexElementSize(elements[i].type);
    elements[elementCount] = VertexElement{offset, type, usage, bit};
    ++elementCount;
    elementBits |= bit;
    stride = offset + VertexElementSize(type);
    usageMask |= 1u << usage;
}

// A miss stores null in the cache, so the next VertexFormat_Get walks the chain again.
const VertexFormat* VertexFormat_Find(int32_t id)
{
    FormatNode* node = FindNode(id);
    g_LastFoundFormat = node != nullptr ? node->format : nullptr;
    return g_LastFoundFormat;
}

const GR_VertexElementDesc* VertexFormat_FindDesc(const VertexFormat* format, int32_t usage, int32_t semanticIndex)
{
    if (format == nullptr || format->deviceDescs == nullptr)
        return nullptr;
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const GR_VertexElementDesc& desc = format->deviceDescs[i];
        if (desc.usage == usage && desc.semanticIndex == semanticIndex)
            return &desc;
    }
    return nullptr;
}

// Frees earlier descriptions first, so it can run again on the same format. With no elements or no
// memory deviceDescs stays null, and VertexFormat_FindDesc then finds nothing.
void CreateVertexFormatDesc(VertexFormat* format)
{
    FreeVertexFormatDesc(format);
    if (format->elementCount == 0)
        return;
    auto* descs = static_cast<GR_VertexElementDesc*>(
        MM_ALLOC(sizeof(GR_VertexElementDesc) * static_cast<size_t>(format->elementCount), true));
    if (descs == nullptr)
        return;
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const VertexElement& e = format->elements[i];
        GR_VertexElementDesc& d = descs[i];
        d.usage = e.usage;
        d.semanticIndex = 0;
        // Counts the earlier elements of the same usage: usages 4, 2, 4 get the semantic indices
        // 0, 0, 1.
        for (int32_t j = 0; j < i; ++j)
            if (format->elements[j].usage == e.usage)
                ++d.semanticIndex;
        d.type = GL_FLOAT;
        d.normalised = GL_FALSE;
        d.integer = GL_FALSE;
        switch (e.type) {
        case VERTEX_TYPE_FLOAT1: d.components = 1; break;
        case VERTEX_TYPE_FLOAT2: d.components = 2; break;
        case VERTEX_TYPE_FLOAT3: d.components = 3; break;
        case VERTEX_TYPE_COLOUR:
            d.components = 4;
            d.type = GL_UNSIGNED_BYTE;
            d.normalised = GL_TRUE;
            break;
        case VERTEX_TYPE_UBYTE4:
            d.components = 4;
            d.type = GL_UNSIGNED_BYTE;
            d.integer = GL_TRUE;
            break;
        // FLOAT4 takes this branch, as four plain floats.
        default: d.components = 4; break;
        }
        d.offset = e.offset;
    }
    format->deviceDescs = descs;
}

void FreeVertexFormatDesc(VertexFormat* format)
{
    MM_FREE(format->deviceDescs);
    format->deviceDescs = nullptr;
}

bool VertexFormat_Begin()
{
    if (g_Building != nullptr)
        return false;
    g_Building = new VertexFormat{};
    g_NextBit = 1;
    return true;
}

VertexFormatAdd VertexFormat_Add(int32_t type, int32_t usage)
{
    if (g_Building == nullptr)
        return VertexFormatAdd::NotStarted;
    // After the 32nd element the bit has been shifted out of its 32 bits (1 << 31 becomes 0), so
    // zero here means that the format is full.
    if (g_NextBit == 0)
        return VertexFormatAdd::TooMany;
    // Folded before storing, so these elements count as further texture coordinates: a TEXCOORD
    // followed by a BLENDWEIGHT gets the semantic indices 0 and 1.
    if (usage == VERTEX_USAGE_BLENDWEIGHT || usage == VERTEX_USAGE_BLENDINDICES)
        usage = VERTEX_USAGE_TEXCOORD;
    const int32_t before = g_Building->elementCount;
    g_Building->AddElement(type, usage, g_NextBit);
    if (g_Building->elementCount == before)
        return VertexFormatAdd::NoMemory;
    g_NextBit <<= 1;
    return VertexFormatAdd::Added;
}

int32_t VertexFormat_End()
{
    if (g_Building == nullptr)
        return -1;
    VertexFormat* format = g_Building;
    format->id = static_cast<int32_t>(g_Serial | VERTEX_FORMAT_BIT);
    ++g_Serial;
    Bucket& bucket = BucketOf(format->id);
    FormatNode* node = new FormatNode{bucket.tail, nullptr, format->id, format};
    if (bucket.tail != nullptr)
        bucket.tail->next = node;
    else
        bucket.head = node;
    bucket.tail = node;
    ++g_FormatCount;
    // If memory runs out here the format still gets its id, only without descriptions.
    CreateVertexFormatDesc(format);
    g_Building = nullptr;
    g_NextBit = 0;
    return format->id;
}

void VertexFormat_Delete(int32_t id)
{
    // Queued vertices may still refer to the format.
    FlushVerts();
    FormatNode* node = FindNode(id);
    if (node == nullptr)
        return;
    // The inline VertexFormat_Get dereferences this pointer, so it must not outlive the format.
    if (g_LastFoundFormat == node->format)
        g_LastFoundFormat = nullptr;
    Bucket& bucket = BucketOf(id);
    (node->previous != nullptr ? node->previous->next : bucket.head) = node->next;
    (node->next != nullptr ? node->next->previous : bucket.tail) = node->previous;
    DestroyFormat(node->format);
    delete node;
    --g_FormatCount;
}

int32_t VertexFormat_Count()
{
    return g_FormatCount;
}

void VertexFormat_Shutdown()
{
    FlushVerts();
    for (Bucket& bucket : g_Buckets) {
        for (FormatNode* node = bucket.head; node != nullptr;) {
            FormatNode* next = node->next;
            DestroyFormat(node->format);
            delete node;
            node = next;
        }
        // The nodes are gone, so head and tail must both be null again before a later
        // VertexFormat_End appends to this chain.
        bucket = Bucket{};
    }
    g_FormatCount = 0;
    g_LastFoundFormat = nullptr;
    // A format left open would refuse every vertex_format_begin of a restarted game.
    if (g_Building != nullptr)
        DestroyFormat(g_Building);
    g_Building = nullptr;
    g_NextBit = 0;
}
