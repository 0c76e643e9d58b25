// Built-in family: vertex buffers, registered after the buffer built-ins. The order fixes the ids.
#include "gfx/Function_Vertex.h"

#include "data/Buffer_Class.h"
#include "data/Buffer_Table.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Buffer.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Vertex_Format.h"
#include "vm/Builtin_Args.h"
#include "vm/Code_Function.h"
#include "vm/Function_Table.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Number_Ops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <emmintrin.h>

namespace {

#define VERTEX_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// The writers run once per element of every vertex a script builds, and script numbers are nearly
// always reals: those are read inline, anything else through the argument getters.
// `plain`: the caller has seen that every argument is a number, and every word one in range.
inline float ArgFloat(const RValue* args, int index, bool plain)
{
    const RValue& a = args[index];
    return plain || RValue_Kind(&a) == VALUE_REAL ? static_cast<float>(a.val) : ZqGF(args, index);
}

// The reals whose word is the low 32 bits of their truncation, as the argument getter converts
// them: negative ones that truncate into 32 bits, and those below 2^32. One integer compare on
// the truncation (one instruction, which the word shares) instead of two real ones: it lands in [-2^31, 2^32) exactly for those reals.
inline bool WordInRange(double value)
{
    return static_cast<uint64_t>(VM_TruncateAny(value)) + 2147483648u < 6442450944u;
}

inline uint32_t ArgWord(const RValue* args, int index, bool plain)
{
    const RValue& a = args[index];
    if (plain || (RValue_Kind(&a) == VALUE_REAL && WordInRange(a.val)))
        return static_cast<uint32_t>(VM_TruncateAny(a.val));
    return ZqGU32(args, index);
}

inline void StoreFloats(uint8_t* place, const RValue* args, int count, bool plain)
{
    float values[4];
    for (int i = 0; i < count; ++i)
        values[i] = ArgFloat(args, 1 + i, plain);
    std::memcpy(place, values, sizeof(float) * static_cast<size_t>(count));
}

inline void StoreWord(uint8_t* place, uint32_t word)
{
    std::memcpy(place, &word, 4);
}

// Alpha 0..1 on top of the engine's 0xBBGGRR colour: in memory red, green, blue, alpha.
inline uint32_t ColourWord(uint32_t colour, float alpha)
{
    // Clamped without branches: maxss takes its second operand for a NaN, so a NaN gives 0.
    const __m128 scaled = _mm_mul_ss(_mm_set_ss(alpha), _mm_set_ss(255.0f));
    const __m128 clamped = _mm_min_ss(_mm_max_ss(scaled, _mm_setzero_ps()), _mm_set_ss(255.0f));
    return static_cast<uint32_t>(_mm_cvttss_si32(clamped)) << 24 | (colour & 0xFFFFFF);
}

// Each writer: its element, how its arguments become bytes, and how many of them (after the
// handle) are read as words.
struct Writer
{
    VertexWriter element;
    void (*store)(uint8_t* place, const RValue* args, bool plain);
    int words = 0;
};

[[gnu::always_inline]] inline void StoreFloat1(uint8_t* place, const RValue* args, bool plain) { StoreFloats(place, args, 1, plain); }
[[gnu::always_inline]] inline void StoreFloat2(uint8_t* place, const RValue* args, bool plain) { StoreFloats(place, args, 2, plain); }
[[gnu::always_inline]] inline void StoreFloat3(uint8_t* place, const RValue* args, bool plain) { StoreFloats(place, args, 3, plain); }
[[gnu::always_inline]] inline void StoreFloat4(uint8_t* place, const RValue* args, bool plain) { StoreFloats(place, args, 4, plain); }
[[gnu::always_inline]] inline void StoreColour(uint8_t* place, const RValue* args, bool plain)
{
    StoreWord(place, ColourWord(ArgWord(args, 1, plain), ArgFloat(args, 2, plain)));
}
[[gnu::always_inline]] inline void StoreArgb(uint8_t* place, const RValue* args, bool plain)
{
    StoreWord(place, ArgWord(args, 1, plain));
}
[[gnu::always_inline]] inline void StoreUbyte4(uint8_t* place, const RValue* args, bool plain)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(ArgWord(args, 1, plain)), static_cast<uint8_t>(ArgWord(args, 2, plain)),
                              static_cast<uint8_t>(ArgWord(args, 3, plain)), static_cast<uint8_t>(ArgWord(args, 4, plain))};
    std::memcpy(place, bytes, 4);
}

constexpr Writer kPosition = {{"vertex_position", 3, VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION, 8}, StoreFloat2};
constexpr Writer kPosition3d = {{"vertex_position_3d", 4, VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION, 12}, StoreFloat3};
constexpr Writer kColour = {{"vertex_colour", 3, VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, 4}, StoreColour, 1};
constexpr Writer kArgb = {{"vertex_argb", 2, VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, 4}, StoreArgb, 1};
constexpr Writer kTexcoord = {{"vertex_texcoord", 3, VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD, 8}, StoreFloat2};
constexpr Writer kNormal = {{"vertex_normal", 4, VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL, 12}, StoreFloat3};
constexpr Writer kFloat1 = {{"vertex_float1", 2, VERTEX_TYPE_FLOAT1, 0, 4}, StoreFloat1};
constexpr Writer kFloat2 = {{"vertex_float2", 3, VERTEX_TYPE_FLOAT2, 0, 8}, StoreFloat2};
constexpr Writer kFloat3 = {{"vertex_float3", 4, VERTEX_TYPE_FLOAT3, 0, 12}, StoreFloat3};
constexpr Writer kFloat4 = {{"vertex_float4", 5, VERTEX_TYPE_FLOAT4, 0, 16}, StoreFloat4};
constexpr Writer kUbyte4 = {{"vertex_ubyte4", 5, VERTEX_TYPE_UBYTE4, 0, 4}, StoreUbyte4, 4};

template <const Writer& W>
VERTEX_ROUTINE(F_Validating)
{
    RValue_SetReal(&result, 0);
    if (uint8_t* place = VertexBuilder_CheckedPlace(W.element, argc, args))
        W.store(place, args, false);
}

template <const Writer& W>
[[gnu::noinline]] void ReleaseWrite(const RValue* args)
{
    if (uint8_t* place = VertexBuilder_ReleasePlace(args[0], W.element.size))
        W.store(place, args, false);
}

// Zero when the arguments, handle included, are all numbers, and the words among them in range:
// the store needs no getter, and the writer stays free of calls. A mask rather than a bool, so
// that it joins the handle check in one branch.
template <const Writer& W>
[[gnu::always_inline]] inline uint64_t NotPlain(const RValue* args)
{
    uint32_t kinds = 0;
    for (int i = 0; i < W.element.argumentCount; ++i)
        kinds |= RValue_Kind(&args[i]);
    bool words = true;
    for (int i = 1; i <= W.words; ++i)
        words &= WordInRange(args[i].val);
    return kinds | static_cast<uint32_t>(!words);
}

// The usual call, numbers into the buffer just named with room, stays free of further calls; any
// other goes the whole way.
template <const Writer& W>
VERTEX_ROUTINE(F_Release)
{
    static_assert(W.element.size <= kLargestVertexElement, "the quick limit leaves room for every element");
    (void)result;
    (void)argc;
    if ((NotPlain<W>(args) | VertexBuilder_ReleaseHandleMismatch(args[0])) == 0 &&
        VertexBuilder_ReleaseHasRoom(g_ReleaseHandleCache.buffer))
        W.store(VertexBuilder_ReleaseAdvance(g_ReleaseHandleCache.buffer, W.element.size), args, true);
    else
        ReleaseWrite<W>(args);
}

// The device texture a submit draws with: a live texture index, -1 for none, or a page entry's
// page; anything that names nothing draws untextured.
GR_Texture* SubmitTexture(const RValue* args, int index)
{
    const int32_t value = ArgAsPointerOrNumber(args, index);
    if (value == -1)
        return nullptr;
    if (value >= 0 && value < TPE_SCRIPT_VALUE_BASE && TextureExists(value))
        return TextureGet(value);
    const TexturePageEntry* entry = TexturePageEntry_FromScriptValue(value);
    return entry != nullptr ? TextureGet(entry->tp) : nullptr;
}

VERTEX_ROUTINE(F_VertexSubmit)
{
    RValue_SetReal(&result, -1);
    if (argc != 3) {
        RuntimeError("vertex_submit: Illegal argument count");
        return;
    }
    VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr) {
        RuntimeError("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    if (buffer->contentsFormatId == -1) {
        RuntimeError("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    const int32_t type = ZqGI32(args, 1);
    if (type < PRIM_POINTLIST || type > (buffer->frozen ? PRIM_TRIANGLESTRIP : PRIM_TRIANGLEFAN)) {
        RuntimeError("vertex_submit: Primitive type error.");
        return;
    }
    VertexBuffer_Submit(buffer, type, SubmitTexture(args, 2));
}

// Without the checks, but never outside a buffer: a bad handle, a type the batch does not know
// or a fan from a frozen buffer draws nothing.
VERTEX_ROUTINE(F_VertexSubmitRelease)
{
    (void)result;
    (void)argc;
    VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(args, 0));
    const int32_t type = ZqGI32(args, 1);
    if (buffer == nullptr || type < PRIM_POINTLIST || type > PRIM_TRIANGLEFAN)
        return;
    VertexBuffer_Submit(buffer, type, SubmitTexture(args, 2));
}

VERTEX_ROUTINE(F_VertexFreeze)
{
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("vertex_freeze: Illegal argument count");
        return;
    }
    VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr || buffer->frozen) {
        RuntimeError("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    if (buffer->buildingFormatId != -1) {
        RuntimeError("vertex_freeze: must end the vertex builder first");
        return;
    }
    VertexBuffer_Freeze(buffer);
    RValue_SetReal(&result, 0);
}

VERTEX_ROUTINE(F_VertexFreezeRelease)
{
    (void)result;
    (void)argc;
    VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(args, 0));
    if (buffer != nullptr && !buffer->frozen)
        VertexBuffer_Freeze(buffer);
}

VERTEX_ROUTINE(F_VertexCreateBuffer)
{
    (void)args;
    RValue_SetReal(&result, -1);
    if (argc != 0) {
        RuntimeError("vertex_create_buffer: Illegal argument count");
        return;
    }
    RValue_SetReal(&result, VertexBuffer_Create(32768));
}

VERTEX_ROUTINE(F_VertexCreateBufferExt)
{
    (void)argc;
    RValue_SetReal(&result, VertexBuffer_Create(std::max(ZqGU32(args, 0), 256u)));
}

VERTEX_ROUTINE(F_VertexDeleteBuffer)
{
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("vertex_delete_buffer: Illegal argument count");
        return;
    }
    const int32_t index = static_cast<int32_t>(ZqGU32(args, 0));
    if (VertexBuffer_Get(index) == nullptr) {
        RuntimeError("vertex_delete_buffer: Invalid vertex buffer specified");
        return;
    }
    VertexBuffer_Delete(index);
}

VERTEX_ROUTINE(F_VertexBegin)
{
    (void)result;
    (void)argc;
    VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr || buffer->frozen) {
        RuntimeError("Illegal vertex buffer specified");
        return;
    }
    const VertexFormat* format = VertexFormat_Get(ZqGI32(args, 1));
    if (format == nullptr) {
        RuntimeError("Illegal vertex format specified");
        return;
    }
    VertexBuffer_Begin(buffer, format);
}

VERTEX_ROUTINE(F_VertexEnd)
{
    (void)result;
    (void)argc;
    VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr || buffer->frozen) {
        RuntimeError("Illegal vertex buffer specified.");
        return;
    }
    if (buffer->writtenMask != 0) {
        RuntimeError("Must finish writing vertex before end.");
        return;
    }
    buffer->contentsFormatId = buffer->buildingFormatId;
    VertexBuffer_EndBuilding(buffer);
}

VERTEX_ROUTINE(F_VertexGetNumber)
{
    RValue_SetReal(&result, 0);
    if (argc != 1) {
        RuntimeError("vertex_get_number: Illegal argument count");
        return;
    }
    const VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr) {
        RuntimeError("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    RValue_SetReal(&result, buffer->vertexCount);
}

VERTEX_ROUTINE(F_VertexGetBufferSize)
{
    (void)argc;
    const VertexBuffer* buffer = VertexBuffer_Get(ZqGI32(args, 0));
    if (buffer == nullptr) {
        RValue_SetReal(&result, -1);
        RuntimeError("Vertex Buffer index is out of range");
        return;
    }
    RValue_SetReal(&result, buffer->capacity);
}

// The shared start of the two from-buffer constructors: the byte buffer and the format, or false
// once an error is raised.
bool FromBufferSources(const char* prefix, const RValue* args, IBuffer** source, const VertexFormat** format)
{
    *source = Buffer_Get(ZqGI32(args, 0));
    if (*source == nullptr) {
        RuntimeError("%sspecified buffer doesn't exists", prefix);
        return false;
    }
    *format = VertexFormat_Get(ZqGI32(args, 1));
    if (*format == nullptr) {
        RuntimeError("%sspecified vertex format doesn't exist", prefix);
        return false;
    }
    return true;
}

// A new buffer holding finished contents of a format: its handle, or -1 once an error is raised.
VertexBuffer* CreateFinished(const char* prefix, uint32_t size, int32_t* handle)
{
    *handle = VertexBuffer_Create(size);
    VertexBuffer* buffer = VertexBuffer_Get(*handle);
    if (buffer == nullptr || (size > 0 && buffer->data == nullptr)) {
        RuntimeError("%scould not create vertex buffer", prefix);
        return nullptr;
    }
    return buffer;
}

void SetFinished(VertexBuffer* buffer, const VertexFormat* format, int32_t used, int32_t vertexCount)
{
    buffer->used = used;
    buffer->vertexCount = vertexCount;
    buffer->contentsFormatId = format->id;
    VertexBuffer_EndBuilding(buffer);
    buffer->writtenMask = 0;
    buffer->elementCount = format->elementCount;
    buffer->elementsLeft = format->elementCount;
}

VERTEX_ROUTINE(F_VertexCreateBufferFromBuffer)
{
    const char* prefix = "vertex_create_buffer_from_buffer: ";
    RValue_SetReal(&result, -1);
    if (argc != 2) {
        RuntimeError("%sIllegal argument count", prefix);
        return;
    }
    IBuffer* source;
    const VertexFormat* format;
    if (!FromBufferSources(prefix, args, &source, &format))
        return;
    const int32_t n = std::max(source->m_UsedSize, 0);
    int32_t handle;
    VertexBuffer* buffer = CreateFinished(prefix, std::max(static_cast<uint32_t>(n), 256u), &handle);
    if (buffer == nullptr)
        return;
    if (n > 0)
        std::memcpy(buffer->data, source->m_pData, static_cast<size_t>(n));
    // A format without elements has no vertices to count.
    SetFinished(buffer, format, n, format->stride > 0 ? n / format->stride : 0);
    RValue_SetReal(&result, handle);
}

VERTEX_ROUTINE(F_VertexCreateBufferFromBufferExt)
{
    const char* prefix = "vertex_create_buffer_from_buffer_ext: ";
    RValue_SetReal(&result, -1);
    if (argc != 4) {
        RuntimeError("%sIllegal argument count", prefix);
        return;
    }
    IBuffer* source;
    const VertexFormat* format;
    if (!FromBufferSources(prefix, args, &source, &format))
        return;
    const int32_t offset = ZqGI32(args, 2);
    const int32_t count = ZqGI32(args, 3);
    // The used size is a signed 32-bit count of bytes.
    const int64_t bytes = int64_t{format->stride} * count;
    if (count < 0 || bytes > INT32_MAX) {
        RuntimeError("%scould not create vertex buffer", prefix);
        return;
    }
    int32_t handle;
    VertexBuffer* buffer = CreateFinished(prefix, static_cast<uint32_t>(bytes), &handle);
    if (buffer == nullptr)
        return;
    if (bytes > 0)
        Buffer_CopyMemory(buffer->data, static_cast<int32_t>(bytes), source->m_pData, source->m_Size, offset,
                          static_cast<int32_t>(bytes), 0, false, source->m_Type == eBuffer_Wrap);
    SetFinished(buffer, format, static_cast<int32_t>(bytes), count);
    RValue_SetReal(&result, handle);
}

#undef VERTEX_ROUTINE

constexpr BuiltinSpec kVertexBuilderBuiltins[] = {
    {"vertex_create_buffer", 0}, {"vertex_create_buffer_ext", 1}, {"vertex_delete_buffer", 1},
    {"vertex_begin", 2}, {"vertex_end", 1}, {"vertex_position", 3}, {"vertex_position_3d", 4},
    {"vertex_colour", 3}, {"vertex_color", 3}, {"vertex_argb", 2}, {"vertex_texcoord", 3},
    {"vertex_normal", 4}, {"vertex_float1", 2}, {"vertex_float2", 3}, {"vertex_float3", 4},
    {"vertex_float4", 5}, {"vertex_ubyte4", 5}, {"vertex_submit", 3}, {"vertex_freeze", 1},
    {"vertex_get_number", 1}, {"vertex_get_buffer_size", 1}, {"vertex_create_buffer_from_buffer", 2},
    {"vertex_create_buffer_from_buffer_ext", 4},
};

// The built-ins whose function the release mode swaps, with both of their functions.
struct Swapped
{
    const char* name;
    TRoutine validating;
    TRoutine release;
    BuiltinCall call = BuiltinCall::Full;
};

constexpr Swapped kSwapped[] = {
    {"vertex_position", F_Validating<kPosition>, F_Release<kPosition>, kInPlace},
    {"vertex_position_3d", F_Validating<kPosition3d>, F_Release<kPosition3d>, kInPlace},
    {"vertex_colour", F_Validating<kColour>, F_Release<kColour>, kInPlace},
    {"vertex_color", F_Validating<kColour>, F_Release<kColour>, kInPlace},
    {"vertex_argb", F_Validating<kArgb>, F_Release<kArgb>, kInPlace},
    {"vertex_texcoord", F_Validating<kTexcoord>, F_Release<kTexcoord>, kInPlace},
    {"vertex_normal", F_Validating<kNormal>, F_Release<kNormal>, kInPlace},
    {"vertex_float1", F_Validating<kFloat1>, F_Release<kFloat1>, kInPlace},
    {"vertex_float2", F_Validating<kFloat2>, F_Release<kFloat2>, kInPlace},
    {"vertex_float3", F_Validating<kFloat3>, F_Release<kFloat3>, kInPlace},
    {"vertex_float4", F_Validating<kFloat4>, F_Release<kFloat4>, kInPlace},
    {"vertex_ubyte4", F_Validating<kUbyte4>, F_Release<kUbyte4>, kInPlace},
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitRelease},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeRelease},
};

constexpr BuiltinRoutine kVertexBuilderRoutines[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt},
    {"vertex_delete_buffer", F_VertexDeleteBuffer},
    {"vertex_begin", F_VertexBegin},
    {"vertex_end", F_VertexEnd},
    {"vertex_get_number", F_VertexGetNumber},
    {"vertex_get_buffer_size", F_VertexGetBufferSize},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt},
};

constexpr auto kValidatingRoutines = [] {
    std::array<BuiltinRoutine, std::size(kSwapped)> routines{};
    for (size_t i = 0; i < std::size(kSwapped); ++i)
        routines[i] = BuiltinRoutine{kSwapped[i].name, kSwapped[i].validating, kSwapped[i].call};
    return routines;
}();

} // namespace

void VertexBuilder_Register()
{
    FUNCTION_ADD_TABLE(kVertexBuilderBuiltins, kVertexBuilderRoutines, kValidatingRoutines);
}

void VertexBuilder_SelectWriters(bool release)
{
    for (const Swapped& s : kSwapped)
        Function_Replace(s.name, release ? s.release : s.validating, s.call == BuiltinCall::InPlace);
}
