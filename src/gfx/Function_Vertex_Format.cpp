// Built-in family: vertex formats, registered after the shader built-ins. The order fixes the ids.
#include "gfx/Function_Vertex_Format.h"

#include "gfx/Vertex_Format.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"

namespace {

// Script routines that build a vertex format one element at a time: begin opens it, each add
// appends a type and usage pair, and end closes it and returns its id. The format under
// construction is kept behind the VertexFormat_ functions, not here, so these routines turn their
// outcomes into script errors. The named adds carry a fixed pair, add_custom takes its pair from
// the script, and both go through AddElement.
#define FORMAT_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// The named adds and add_custom share their two refusals; name is the one the messages quote.
void AddElement(const char* name, int32_t type, int32_t usage)
{
    // There is no default case, so an outcome added to VertexFormatAdd without a case here would
    // raise no error. The messages append "()" themselves, so name is passed without it.
    switch (VertexFormat_Add(type, usage)) {
    case VertexFormatAdd::NotStarted: RuntimeError("%s(): haven't started a new format.", name); return;
    case VertexFormatAdd::TooMany: RuntimeError("%s(): Too many elements", name); return;
    case VertexFormatAdd::NoMemory: RuntimeError("%s(): out of memory", name); return;
    case VertexFormatAdd::Added: return;
    }
}

FORMAT_ROUTINE(F_VertexFormatBegin)
{
    (void)args;
    // Nothing later overwrites this, so the script gets -1 after a successful begin as well as
    // after a refused one.
    RValue_SetReal(&result, -1);
    if (argc != 0) {
        RuntimeError("vertex_format_begin(): Illegal argument count");
        return;
    }
    if (!VertexFormat_Begin())
        RuntimeError("vertex_format_begin(): Can't start a new format, still creating another one.");
}

FORMAT_ROUTINE(F_VertexFormatEnd)
{
    (void)argc;
    (void)args;
    const int32_t id = VertexFormat_End();
    // The result is left untouched on this path; the script gets an id just when a format was
    // really closed.
    if (id == -1) {
        RuntimeError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    RValue_SetReal(&result, id);
}

FORMAT_ROUTINE(F_VertexFormatDelete)
{
    (void)result;
    (void)argc;
    // The handle is read as unsigned and then cast, so 4294967295 arrives as -1. No error is
    // raised here.
    VertexFormat_Delete(static_cast<int32_t>(ZqGU32(args, 0)));
}

// Defines a whole routine around one fixed type and usage; script arguments are ignored, and name
// serves just for the error text.
#define NAMED_ADD(routine, name, type, usage)                                                                          \
    FORMAT_ROUTINE(routine)                                                                                            \
    {                                                                                                                  \
        (void)result;                                                                                                  \
        (void)argc;                                                                                                    \
        (void)args;                                                                                                    \
        AddElement(name, type, usage);                                                                                 \
    }

NAMED_ADD(F_VertexFormatAddPosition, "vertex_format_add_position", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION)
NAMED_ADD(F_VertexFormatAddPosition3d, "vertex_format_add_position_3d", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION)
NAMED_ADD(F_VertexFormatAddColour, "vertex_format_add_colour", VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR)
NAMED_ADD(F_VertexFormatAddNormal, "vertex_format_add_normal", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL)
NAMED_ADD(F_VertexFormatAddTexcoord, "vertex_format_add_textcoord", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD)

#undef NAMED_ADD

FORMAT_ROUTINE(F_VertexFormatAddCustom)
{
    (void)result;
    (void)argc;
    const int32_t type = ZqGI32(args, 0);
    const int32_t usage = ZqGI32(args, 1);
    // The type is tested before the usage, so a call with both wrong reports the type. Both range
    // checks rely on the constants between their two ends being valid values.
    if (type < VERTEX_TYPE_FLOAT1 || type > VERTEX_TYPE_UBYTE4) {
        RuntimeError("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < VERTEX_USAGE_POSITION || usage > VERTEX_USAGE_SAMPLE) {
        RuntimeError("vertex_format_add_custom(): illegal usage");
        return;
    }
    AddElement("vertex_format_add_custom", type, usage);
}

#undef FORMAT_ROUTINE

// Each entry is a name and its argument count. Both spellings of colour and of texcoord have their
// own entry, and inserting a name midway shifts the ids after it.
constexpr BuiltinSpec kVertexFormatBuiltins[] = {
    {"vertex_format_begin", 0}, {"vertex_format_delete", 1}, {"vertex_format_end", 0},
    {"vertex_format_add_position", 0}, {"vertex_format_add_position_3d", 0}, {"vertex_format_add_colour", 0},
    {"vertex_format_add_color", 0}, {"vertex_format_add_normal", 0}, {"vertex_format_add_textcoord", 0},
    {"vertex_format_add_texcoord", 0}, {"vertex_format_add_custom", 2},
};

// The alternative spellings share one routine, so an error from vertex_format_add_texcoord quotes
// vertex_format_add_textcoord.
constexpr BuiltinRoutine kVertexFormatRoutines[] = {
    {"vertex_format_begin", F_VertexFormatBegin},
    {"vertex_format_delete", F_VertexFormatDelete},
    {"vertex_format_end", F_VertexFormatEnd},
    {"vertex_format_add_position", F_VertexFormatAddPosition},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3d},
    {"vertex_format_add_colour", F_VertexFormatAddColour},
    {"vertex_format_add_color", F_VertexFormatAddColour},
    {"vertex_format_add_normal", F_VertexFormatAddNormal},
    {"vertex_format_add_textcoord", F_VertexFormatAddTexcoord},
    {"vertex_format_add_texcoord", F_VertexFormatAddTexcoord},
    {"vertex_format_add_custom", F_VertexFormatAddCustom},
};

} // namespace

void VertexFormat_Register()
{
    // The first table supplies order and argument counts, the second the functions, so a new
    // built-in needs a row in both, spelled the same.
    FUNCTION_ADD_TABLE(kVertexFormatBuiltins, kVertexFormatRoutines);
}
