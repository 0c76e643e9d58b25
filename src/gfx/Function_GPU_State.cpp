// The gpu_* built-ins: scripts read and change the requested render and sampler states of the
// state block, which hands them to the device with the next batch; gpu_get_state and
// gpu_set_state move the whole block in and out of a ds_map. Also the two flush built-ins.
#include "gfx/Function_D3D.h"

#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "data/DS_Native.h"
#include "data/Support_Data_Structures.h"
#include "gfx/State_Block.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Remote_Debugger.h"
#include "vm/RuntimeError.h"

#include <cstdio>
#include <cstring>

namespace {

// The shared signature of the built-ins below. The two instance parameters stay unnamed because no
// routine here uses the calling instance. After a template line, the macro makes one function per
// table row.
#define GPU_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

void Real(RValue& result, double value)
{
    RValue_SetReal(&result, value);
}

// The key tables of gpu_get_state and gpu_set_state, in the order of the map and of the key
// comparisons. isFloat: the state holds the bits of a 32-bit float.
struct StateKey
{
    // A render state's key is the whole map key. A sampler state's key is only the start of it:
    // the sampler number follows, as in magfilter0.
    const char* key;
    int id;
    bool isFloat;
};

// Fog start and end are the only float rows. Without that mark a fog start of 1.0 would go into
// the map as 1065353216, the number its bits spell.
constexpr StateKey kRenderStateKeys[] = {
    {"blendenable", RS_ALPHABLENDENABLE, false},
    {"ztestenable", RS_ZTESTENABLE, false},
    {"zfunc", RS_ZFUNC, false},
    {"zwriteenable", RS_ZWRITEENABLE, false},
    {"fogenable", RS_FOGENABLE, false},
    {"fogcolor", RS_FOGCOLOR, false},
    {"fogstart", RS_FOGSTART, true},
    {"fogend", RS_FOGEND, true},
    {"cullmode", RS_CULLMODE, false},
    {"srcblend", RS_SRCBLEND, false},
    {"destblend", RS_DESTBLEND, false},
    {"srcblendalpha", RS_SRCBLENDALPHA, false},
    {"destblendalpha", RS_DESTBLENDALPHA, false},
    {"sepalphaenable", RS_SEPARATEALPHABLENDENABLE, false},
    {"colorwriteenable", RS_COLORWRITEENABLE, false},
    {"alphatestenable", RS_ALPHATESTENABLE, false},
    {"alphatestref", RS_ALPHAREF, false},
    {"alphatestfunc", RS_ALPHAFUNC, false},
};

// Keys are matched by their beginning and the first match wins, so no key here may be the start of
// another one.
constexpr StateKey kSamplerStateKeys[] = {
    {"magfilter", SS_MAGFILTER, false}, {"minfilter", SS_MINFILTER, false}, {"mipfilter", SS_MIPFILTER, false},
    {"addressu", SS_ADDRESSU, false},   {"addressv", SS_ADDRESSV, false},   {"mipmip", SS_MINMIP, true},
    {"maxmip", SS_MAXMIP, true},        {"mipbias", SS_MIPBIAS, true},      {"maxaniso", SS_MAXANISO, false},
    {"mipenable", SS_MIPENABLE, false},
};

// A state's value as a script sees it in a map: a float widened, anything else read unsigned.
double StateValue(uint32_t bits, bool isFloat)
{
    // A double holds every 32-bit unsigned number exactly, so a colour of 0xFFFFFFFF reads as
    // 4294967295 and not as -1.
    return isFloat ? static_cast<double>(BitsFloat(bits)) : static_cast<double>(bits);
}

// A map value converted for a state of that kind.
uint32_t StateBits(const RValue* value, bool isFloat)
{
    // The inverse of StateValue. The lone map value is treated as an argument list of one, hence
    // index 0.
    return isFloat ? FloatBits(ZqGF(value, 0)) : static_cast<uint32_t>(ZqGI32(value, 0));
}

// Stages are compared unsigned, so a negative stage is out of range too.
bool StageInRange(int32_t stage)
{
    return static_cast<uint32_t>(stage) < SAMPLER_COUNT;
}

// Render-state getters: no argument; a flag state reads as 1 or 0, any other unsigned.
struct RenderGetter
{
    const char* name;
    int id;
    bool isFlag;
};

// F_RenderGet picks its row by position, so the numbers in kGPUStateRoutines must change along
// with any row moved here. Row 9, for example, is gpu_get_alphatestenable.
constexpr RenderGetter kRenderGetters[] = {
    {"gpu_get_blendenable", RS_ALPHABLENDENABLE, true},   {"gpu_get_ztestenable", RS_ZTESTENABLE, true},
    {"gpu_get_zfunc", RS_ZFUNC, false},                    {"gpu_get_zwriteenable", RS_ZWRITEENABLE, true},
    {"gpu_get_cullmode", RS_CULLMODE, false},              {"gpu_get_blendmode_src", RS_SRCBLEND, false},
    {"gpu_get_blendmode_dest", RS_DESTBLEND, false},       {"gpu_get_blendmode_srcalpha", RS_SRCBLENDALPHA, false},
    {"gpu_get_blendmode_destalpha", RS_DESTBLENDALPHA, false},
    {"gpu_get_alphatestenable", RS_ALPHATESTENABLE, true}, {"gpu_get_alphatestref", RS_ALPHAREF, false},
};

// Raises the error itself; the caller only has to return on false, which leaves the result it
// preset.
bool NoArguments(int argc, const char* name)
{
    if (argc == 0)
        return true;
    RuntimeError("%s() - shouldn't take any arguments", name);
    return false;
}

template <int I>
GPU_ROUTINE(F_RenderGet)
{
    (void)args;
    constexpr RenderGetter g = kRenderGetters[I];
    Real(result, 0);
    if (!NoArguments(argc, g.name))
        return;
    const uint32_t value = StateBlockGetRenderState(g.id);
    // A flag state can hold any non-zero number, because gpu_set_blendenable stores its argument
    // as an integer: a stored 5 reads back as 1.
    Real(result, g.isFlag ? (value != 0 ? 1.0 : 0.0) : static_cast<double>(value));
}

// Render-state setters of one value.
struct RenderSetter
{
    const char* message;
    int id;
    // True sends the argument through the boolean conversion and stores 1 or 0; false stores the
    // integer as given.
    bool isFlag;
};

// Rows are chosen by position as well: F_RenderSet<0> to F_RenderSet<6> in kGPUStateRoutines
// follow this order.
constexpr RenderSetter kRenderSetters[] = {
    {"gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)",
     RS_ALPHABLENDENABLE, false},
    {"gpu_set_ztestenable() - wrong number of parameters (takes a single true\\false parameter)", RS_ZTESTENABLE,
     false},
    {"gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)", RS_ZWRITEENABLE,
     true},
    {"gpu_set_alphatestenable() - wrong number of parameters (takes a single true\\false parameter)",
     RS_ALPHATESTENABLE, true},
    {"gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)",
     RS_ALPHAREF, false},
    {"gpu_set_zfunc() - should be passed a single parameter", RS_ZFUNC, false},
    {"gpu_set_cullmode() - should be passed a single parameter", RS_CULLMODE, false},
};

template <int I>
GPU_ROUTINE(F_RenderSet)
{
    constexpr RenderSetter s = kRenderSetters[I];
    // The result stays -1 on success too, so a script cannot tell from it whether the state was
    // set.
    Real(result, -1);
    if (argc != 1) {
        // Passed as an argument to %s, so the message text is never read as a format.
        RuntimeError("%s", s.message);
        return;
    }
    // A negative integer wraps to its unsigned form, since the state block holds 32-bit unsigned
    // values.
    const uint32_t value = s.isFlag ? (ZqGB(args, 0) ? 1u : 0u) : static_cast<uint32_t>(ZqGI32(args, 0));
    StateBlockSetRenderState(s.id, value);
}

// The values of a setter that takes count arguments or one array of them: the argument list or
// the array's elements, or null after raising the message that fits. minimumOnly: a longer
// array is accepted too.
const RValue* ValuesOf(int argc, const RValue* args, int count, bool minimumOnly, const char* name,
                       const char* countMessage)
{
    // Each caller asks for 2 or 4 values, so a single argument can only be meant as an array and
    // the two forms never clash.
    if (argc == count)
        return args;
    if (argc == 1) {
        // The kind is checked before pArray is read. A lone number therefore gives null and gets
        // the invalid array message. With a count of 2 and minimumOnly set, an array of three
        // passes and its third element goes unread; with a count of 4 and minimumOnly clear, an
        // array of five is refused.
        const RefDynamicArrayOfRValue* array = RValue_Kind(&args[0]) == VALUE_ARRAY ? args[0].pArray : nullptr;
        const bool fits =
            array != nullptr && (minimumOnly ? array->m_length >= count : array->m_length == count);
        // These are the script array's own elements, not a copy. The callers convert them at once
        // and keep no pointer.
        if (fits)
            return array->m_elements;
        RuntimeError("%s() - invalid array (must be %d values)", name, count);
        return nullptr;
    }
    RuntimeError("%s() - %s", name, countMessage);
    return nullptr;
}

// Writes all five states every time, even when alpha is not separate. gpu_get_blendmode compares
// the alpha factors with the colour factors whatever the separate flag says, so stale alpha
// factors would make it answer -1.
void SetBlendFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate)
{
    StateBlockSetRenderState(RS_SRCBLEND, src);
    StateBlockSetRenderState(RS_DESTBLEND, dest);
    StateBlockSetRenderState(RS_SRCBLENDALPHA, srcAlpha);
    StateBlockSetRenderState(RS_DESTBLENDALPHA, destAlpha);
    StateBlockSetRenderState(RS_SEPARATEALPHABLENDENABLE, separate);
}

GPU_ROUTINE(F_GpuSetBlendMode)
{
    Real(result, -1);
    if (argc != 1) {
        RuntimeError("gpu_set_blendmode() - should be passed a single parameter");
        return;
    }
    SetBlendMode(ZqGI32(args, 0));
    // Ends any separate alpha blending that gpu_set_blendmode_ext_sepalpha switched on before.
    StateBlockSetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
}

GPU_ROUTINE(F_GpuSetBlendModeExt)
{
    Real(result, -1);
    const RValue* v = ValuesOf(argc, args, 2, true, "gpu_set_blendmode_ext", "should be passed two parameters");
    if (v == nullptr)
        return;
    const uint32_t src = static_cast<uint32_t>(ZqGI32(v, 0));
    const uint32_t dest = static_cast<uint32_t>(ZqGI32(v, 1));
    // The colour factors are used for alpha as well, with the separate flag off.
    SetBlendFactors(src, dest, src, dest, 0);
}

GPU_ROUTINE(F_GpuSetBlendModeExtSepAlpha)
{
    Real(result, -1);
    const RValue* v =
        ValuesOf(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha", "should be passed four parameters");
    if (v == nullptr)
        return;
    uint32_t f[4];
    for (int i = 0; i < 4; ++i)
        f[i] = static_cast<uint32_t>(ZqGI32(v, i));
    // The values come in the order source, destination, source alpha, destination alpha, and this
    // is the only setter here that turns the separate flag on.
    SetBlendFactors(f[0], f[1], f[2], f[3], 1);
}

GPU_ROUTINE(F_GpuSetColourWriteEnable)
{
    Real(result, -1);
    const RValue* v = ValuesOf(argc, args, 4, false, "gpu_set_colourwriteenable", "should be passed four parameters");
    if (v == nullptr)
        return;
    // The first value becomes bit 0 and the fourth bit 3, and any non-zero number counts as on: 1,
    // 0, 0, 1 gives 1 + 8 = 9.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (ZqGI32(v, i) != 0)
            mask |= 1u << i;
    StateBlockSetRenderState(RS_COLORWRITEENABLE, mask);
}

GPU_ROUTINE(F_GpuSetFog)
{
    Real(result, -1);
    const RValue* v = ValuesOf(argc, args, 4, false, "gpu_set_fog",
                               "wrong number of parameters (parameters are (enable, color, start, end))");
    if (v == nullptr)
        return;
    // All four values are converted before the first state changes, although start and end go
    // unused when fog is being switched off.
    const int32_t enable = ZqGI32(v, 0);
    const uint32_t colour = static_cast<uint32_t>(ZqGI32(v, 1));
    const float start = ZqGF(v, 2);
    const float end = ZqGF(v, 3);
    StateBlockSetRenderState(RS_FOGENABLE, static_cast<uint32_t>(enable));
    // Switching fog off keeps its colour and range for the next time it is switched on.
    if (enable == 0)
        return;
    // The top byte is forced to 255 whatever the script passed: colour 255 is stored as
    // 0xFF0000FF, and gpu_get_fog then reports 4278190335.
    StateBlockSetRenderState(RS_FOGCOLOR, (colour & 0xFFFFFFu) | 0xFF000000u);
    // Render states are 32-bit words, so the float's bits are stored rather than its rounded
    // value: 100.0 becomes 0x42C80000. The readers must turn the bits back.
    StateBlockSetRenderState(RS_FOGSTART, FloatBits(start));
    StateBlockSetRenderState(RS_FOGEND, FloatBits(end));
}

// Reads the states in the order of the list and returns them as a new script array. The buffer
// holds four values, so a longer list needs a bigger one; the callers pass two or four.
void FactorArray(RValue& result, std::initializer_list<int> ids)
{
    double values[4];
    int n = 0;
    for (int id : ids)
        values[n++] = static_cast<double>(StateBlockGetRenderState(id));
    RealArrayResult(result, values, n);
}

GPU_ROUTINE(F_GpuGetBlendModeExt)
{
    (void)args;
    // Stays as the result when arguments were passed; otherwise the array replaces it.
    Real(result, -1);
    if (NoArguments(argc, "gpu_get_blendmode_ext"))
        FactorArray(result, {RS_SRCBLEND, RS_DESTBLEND});
}

GPU_ROUTINE(F_GpuGetBlendModeExtSepAlpha)
{
    (void)args;
    Real(result, -1);
    // The order matches the arguments of gpu_set_blendmode_ext_sepalpha, so the array can be
    // passed straight back to it.
    if (NoArguments(argc, "gpu_get_blendmode_ext_sepalpha"))
        FactorArray(result, {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA});
}

GPU_ROUTINE(F_GpuGetColourWriteEnable)
{
    (void)args;
    Real(result, 0);
    if (!NoArguments(argc, "gpu_get_colorwriteenable_r"))
        return;
    const uint32_t mask = StateBlockGetRenderState(RS_COLORWRITEENABLE);
    double channels[4];
    // Undoes the packing of the setter: a mask of 9 gives the array 1, 0, 0, 1.
    for (int i = 0; i < 4; ++i)
        channels[i] = (mask & (1u << i)) != 0 ? 1.0 : 0.0;
    RealArrayResult(result, channels, 4);
}

// Works backwards from the stored factors to a mode number, because the mode itself is not kept
// here. Factors that match none of the four known pairs leave the preset -1.
GPU_ROUTINE(F_GpuGetBlendMode)
{
    (void)args;
    Real(result, -1);
    if (!NoArguments(argc, "gpu_get_blendmode"))
        return;
    const uint32_t src = StateBlockGetRenderState(RS_SRCBLEND);
    const uint32_t dest = StateBlockGetRenderState(RS_DESTBLEND);
    // Different alpha factors rule out a simple mode. The separate flag is not consulted, so
    // setting 5, 6, 5, 6 with gpu_set_blendmode_ext_sepalpha still reads as mode 0.
    if (src != StateBlockGetRenderState(RS_SRCBLENDALPHA) || dest != StateBlockGetRenderState(RS_DESTBLENDALPHA))
        return;
    // The source and destination pairs 5 and 6, 5 and 2, 5 and 4, 1 and 4 give modes 0, 1, 2 and
    // 3. After gpu_set_blendmode_ext(5, 2) the answer is therefore 1.
    if (src == 5 && dest == 6)
        Real(result, 0);
    else if (src == 5 && dest == 2)
        Real(result, 1);
    else if (src == 5 && dest == 4)
        Real(result, 2);
    else if (src == 1 && dest == 4)
        Real(result, 3);
}

GPU_ROUTINE(F_GpuGetFog)
{
    (void)argc;
    (void)args;
    // The order is that of the gpu_set_fog arguments. The enable state may hold any integer and is
    // folded to 1 or 0, while start and end are stored as float bits and need StateValue to become
    // numbers again.
    const double values[4] = {StateBlockGetRenderState(RS_FOGENABLE) != 0 ? 1.0 : 0.0,
                              static_cast<double>(StateBlockGetRenderState(RS_FOGCOLOR)),
                              StateValue(StateBlockGetRenderState(RS_FOGSTART), true),
                              StateValue(StateBlockGetRenderState(RS_FOGEND), true)};
    RealArrayResult(result, values, 4);
}

// Sampler states: how each is read and written by its plain and _ext built-ins.
enum class SamplerKind
{
    Filter, // states 0 and 1 from a flag; reads 1 for linear
    Repeat, // states 2 and 3 from a flag (0 repeat, 1 clamp); reads 1 for repeat
    Integer,
    Float,
    Aniso, // an integer 1..16
};

struct SamplerAccess
{
    SamplerKind kind;
    // For Filter and Repeat this is the first state of a pair; SamplerWrite reaches the second by
    // adding 1.
    int state;
    // What a getter returns when the argument count is wrong or the stage is out of range. For
    // Filter and Repeat it is 0, which is also an ordinary answer.
    double preset;
    const char* getMessage;
    const char* getExtMessage;
    const char* setMessage;
    const char* setExtMessage;
};

// One row serves four built-ins: the plain and _ext forms of the getter and the setter. The
// aliases share it too, so they raise the same messages.
constexpr SamplerAccess kSamplerAccess[] = {
    {SamplerKind::Filter, SS_MAGFILTER, 0, "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index",
     "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {SamplerKind::Repeat, SS_ADDRESSU, 0, "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index",
     "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {SamplerKind::Integer, SS_MIPFILTER, -1, "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index",
     "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {SamplerKind::Float, SS_MINMIP, -1, "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index",
     "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {SamplerKind::Float, SS_MAXMIP, -1, "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index", "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {SamplerKind::Float, SS_MIPBIAS, -1, "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index",
     "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {SamplerKind::Aniso, SS_MAXANISO, -1, "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index", "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {SamplerKind::Integer, SS_MIPENABLE, -1, "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index", "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};

// These are the row numbers of kSamplerAccess and serve as template arguments in
// kGPUStateRoutines. A row added or moved there needs the same change here.
enum : int
{
    SAMPLER_FILTER,
    SAMPLER_REPEAT,
    SAMPLER_MIP_FILTER,
    SAMPLER_MIN_MIP,
    SAMPLER_MAX_MIP,
    SAMPLER_MIP_BIAS,
    SAMPLER_MAX_ANISO,
    SAMPLER_MIP_ENABLE,
};

// Reads only the first state of a pair. If gpu_set_state gave magfilter0 and minfilter0 different
// values, the filter getter reports the magfilter one.
double SamplerRead(const SamplerAccess& a, int stage)
{
    const uint32_t value = StateBlockGetSamplerState(stage, a.state);
    switch (a.kind) {
    case SamplerKind::Filter: return value == 1 ? 1.0 : 0.0;
    // The stored number runs opposite to the script's flag: 0 means repeat and reads as 1.
    case SamplerKind::Repeat: return value == 0 ? 1.0 : 0.0;
    case SamplerKind::Float: return StateValue(value, true);
    default: return static_cast<double>(value);
    }
}

// Reads the value argument; false (after the console line) for an anisotropy out of range.
bool SamplerArgument(const SamplerAccess& a, const RValue* args, int index, uint32_t& bits)
{
    switch (a.kind) {
    case SamplerKind::Filter: bits = ZqGB(args, index) ? 1u : 0u; return true;
    // Inverted to match SamplerRead, so setting true stores 0 and reads back as 1.
    case SamplerKind::Repeat: bits = ZqGB(args, index) ? 0u : 1u; return true;
    case SamplerKind::Float: bits = FloatBits(ZqGF(args, index)); return true;
    case SamplerKind::Integer: bits = static_cast<uint32_t>(ZqGI32(args, index)); return true;
    // The one kind with a limited range leaves the switch for the check below; the other kinds
    // have already returned.
    case SamplerKind::Aniso: break;
    }
    const int32_t value = ZqGI32(args, index);
    // 1 and 16 pass, 0 and 17 do not. A refused value gets a console line instead of a runtime
    // error, and bits is left alone, so the callers must not write it.
    if (value < 1 || value > 16) {
        g_pDebugConsole->Printf("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        return false;
    }
    bits = static_cast<uint32_t>(value);
    return true;
}

// The second write takes the partner to be the next id, so the minification state must directly
// follow SS_MAGFILTER, and the v address state SS_ADDRESSU.
void SamplerWrite(const SamplerAccess& a, int stage, uint32_t bits)
{
    StateBlockSetSamplerState(stage, a.state, bits);
    // Filtering and addressing are set in pairs: magnification with minification, u with v.
    if (a.kind == SamplerKind::Filter || a.kind == SamplerKind::Repeat)
        StateBlockSetSamplerState(stage, a.state + 1, bits);
}

template <int I>
GPU_ROUTINE(F_SamplerGet)
{
    (void)args;
    constexpr const SamplerAccess& a = kSamplerAccess[I];
    Real(result, a.preset);
    if (argc != 0) {
        RuntimeError("%s", a.getMessage);
        return;
    }
    // Stage 0 speaks for all stages. That holds after the plain setter, which writes every stage,
    // but a change made to another stage through an _ext setter does not show here.
    Real(result, SamplerRead(a, 0));
}

template <int I>
GPU_ROUTINE(F_SamplerGetExt)
{
    constexpr const SamplerAccess& a = kSamplerAccess[I];
    Real(result, a.preset);
    if (argc != 1) {
        RuntimeError("%s", a.getExtMessage);
        return;
    }
    const int32_t stage = ZqGI32(args, 0);
    // A stage out of range raises no error; the script just gets the preset value.
    if (StageInRange(stage))
        Real(result, SamplerRead(a, stage));
}

template <int I>
GPU_ROUTINE(F_SamplerSet)
{
    constexpr const SamplerAccess& a = kSamplerAccess[I];
    Real(result, -1);
    if (argc != 1) {
        RuntimeError("%s", a.setMessage);
        return;
    }
    uint32_t bits = 0;
    // Checked once before the loop, so a refused value leaves every stage as it was.
    if (!SamplerArgument(a, args, 0, bits))
        return;
    for (int stage = 0; stage < SAMPLER_COUNT; ++stage)
        SamplerWrite(a, stage, bits);
}

template <int I>
GPU_ROUTINE(F_SamplerSetExt)
{
    constexpr const SamplerAccess& a = kSamplerAccess[I];
    Real(result, -1);
    if (argc != 2) {
        RuntimeError("%s", a.setExtMessage);
        return;
    }
    uint32_t bits = 0;
    // The value is read before the stage, so a bad anisotropy prints its console line even when
    // the stage is out of range as well.
    if (!SamplerArgument(a, args, 1, bits))
        return;
    const int32_t stage = ZqGI32(args, 0);
    // A stage out of range is ignored without a message, and the result is -1 in both cases.
    if (StageInRange(stage))
        SamplerWrite(a, stage, bits);
}

// Whole-block built-ins.
GPU_ROUTINE(F_GpuPushState)
{
    (void)result;
    (void)argc;
    (void)args;
    PushGPUState();
}

GPU_ROUTINE(F_GpuPopState)
{
    (void)result;
    (void)argc;
    (void)args;
    PopGPUState();
}

GPU_ROUTINE(F_GpuGetState)
{
    (void)argc;
    (void)args;
    // Held until the function returns, so the lock covers both creating the map and filling it.
    DsMutexScope lock;
    // Nothing here frees the map: its id goes to the script as the result.
    const int32_t map = DsMap_CreateFromPairs(0);
    for (const StateKey& k : kRenderStateKeys)
        DsMapAddDouble(map, k.key, StateValue(StateBlockGetRenderState(k.id), k.isFloat));
    for (const StateKey& k : kSamplerStateKeys) {
        for (int s = 0; s < SAMPLER_COUNT; ++s) {
            // Room to spare: the longest sampler key has nine characters, and even an int of
            // eleven characters with the closing zero brings it to 21.
            char key[32];
            std::snprintf(key, sizeof key, "%s%d", k.key, s);
            DsMapAddDouble(map, key, StateValue(StateBlockGetSamplerState(s, k.id), k.isFloat));
        }
    }
    Real(result, map);
}

// The sampler number after a key's name: its leading digits, 0 when there are none. Large
// numbers stop growing once they are out of range.
int SamplerIndexOf(const char* digits)
{
    int index = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        index = index * 10 + (*digits - '0');
        // Stopping here also keeps a long run of digits from overflowing the int. The value
        // returned is itself one past the last valid stage. A rest of "3" gives 3, while an empty
        // rest or "x" gives 0.
        if (index >= SAMPLER_COUNT)
            return SAMPLER_COUNT;
    }
    return index;
}

// Render keys must match in full and are tried first; sampler keys match by their beginning, and
// what follows is taken as the sampler number. The key magfilter without a number therefore sets
// sampler 0. A key that matches neither table is skipped without an error, so a map may carry
// other entries.
void ApplyStateEntry(const char* key, const RValue* value)
{
    for (const StateKey& k : kRenderStateKeys) {
        if (std::strcmp(key, k.key) == 0) {
            StateBlockSetRenderState(k.id, StateBits(value, k.isFloat));
            return;
        }
    }
    for (const StateKey& k : kSamplerStateKeys) {
        const size_t length = std::strlen(k.key);
        if (std::strncmp(key, k.key, length) == 0) {
            StateBlockSetSamplerState(SamplerIndexOf(key + length), k.id, StateBits(value, k.isFloat));
            return;
        }
    }
}

GPU_ROUTINE(F_GpuSetState)
{
    Real(result, -1);
    if (argc != 1) {
        RuntimeError("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    // Taken before the lookup and held through the loop, because the map pointer and its entries
    // are used all that time.
    DsMutexScope lock;
    const CDS_Map* map = DsMap_Find(ZqGI32(args, 0));
    if (map == nullptr) {
        RuntimeError("gpu_set_state() - ds_map index is invalid");
        return;
    }
    // Only states named in the map change, so a script can pass a map with a few entries and leave
    // the rest of the block as it is.
    for (const DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(&e->m_key)) {
        // Only text keys name states; a number key has no text to compare.
        const char* key = RValue_Kind(&e->m_key) == VALUE_STRING ? RValue_StringPtr(&e->m_key) : nullptr;
        if (key != nullptr)
            ApplyStateEntry(key, &e->m_value);
    }
}

GPU_ROUTINE(F_DrawFlush)
{
    (void)argc;
    (void)args;
    FlushVerts();
    Real(result, 0);
}

GPU_ROUTINE(F_DrawTextureFlush)
{
    (void)argc;
    (void)args;
    // The pending vertices go first, because they may still draw from the textures about to be
    // flushed.
    FlushVerts();
    FlushAllTextures(false);
    // The event is logged only for version-2 data whose header debug byte is 0.
    if (g_IsVersion2Data && g_HeaderDebugByte == 0)
        Debug_LogEvent(4, "Flushed all textures");
    Real(result, 0);
}

#undef GPU_ROUTINE

// Ties each script name to its function. Spelling variants share one function, so they cannot
// drift apart. The plain numbers are rows of kRenderSetters for the setters and of kRenderGetters
// for the getters, and the two tables are ordered differently: zfunc is row 5 in one and row 2 in
// the other.
constexpr BuiltinRoutine kGPUStateRoutines[] = {
    {"gpu_set_blendenable", F_RenderSet<0>},
    {"gpu_set_ztestenable", F_RenderSet<1>},
    {"gpu_set_zwriteenable", F_RenderSet<2>},
    {"gpu_set_alphatestenable", F_RenderSet<3>},
    {"gpu_set_alphatestref", F_RenderSet<4>},
    {"gpu_set_zfunc", F_RenderSet<5>},
    {"gpu_set_cullmode", F_RenderSet<6>},
    {"gpu_set_blendmode", F_GpuSetBlendMode},
    {"gpu_set_blendmode_ext", F_GpuSetBlendModeExt},
    {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendModeExtSepAlpha},
    {"gpu_set_colorwriteenable", F_GpuSetColourWriteEnable},
    {"gpu_set_colourwriteenable", F_GpuSetColourWriteEnable},
    {"gpu_set_fog", F_GpuSetFog},
    {"gpu_set_texfilter", F_SamplerSet<SAMPLER_FILTER>},
    {"gpu_set_tex_filter", F_SamplerSet<SAMPLER_FILTER>},
    {"gpu_set_texfilter_ext", F_SamplerSetExt<SAMPLER_FILTER>},
    {"gpu_set_tex_filter_ext", F_SamplerSetExt<SAMPLER_FILTER>},
    {"gpu_set_texrepeat", F_SamplerSet<SAMPLER_REPEAT>},
    {"gpu_set_tex_repeat", F_SamplerSet<SAMPLER_REPEAT>},
    {"gpu_set_texrepeat_ext", F_SamplerSetExt<SAMPLER_REPEAT>},
    {"gpu_set_tex_repeat_ext", F_SamplerSetExt<SAMPLER_REPEAT>},
    {"gpu_set_tex_mip_filter", F_SamplerSet<SAMPLER_MIP_FILTER>},
    {"gpu_set_tex_mip_filter_ext", F_SamplerSetExt<SAMPLER_MIP_FILTER>},
    {"gpu_set_tex_min_mip", F_SamplerSet<SAMPLER_MIN_MIP>},
    {"gpu_set_tex_min_mip_ext", F_SamplerSetExt<SAMPLER_MIN_MIP>},
    {"gpu_set_tex_max_mip", F_SamplerSet<SAMPLER_MAX_MIP>},
    {"gpu_set_tex_max_mip_ext", F_SamplerSetExt<SAMPLER_MAX_MIP>},
    {"gpu_set_tex_mip_bias", F_SamplerSet<SAMPLER_MIP_BIAS>},
    {"gpu_set_tex_mip_bias_ext", F_SamplerSetExt<SAMPLER_MIP_BIAS>},
    {"gpu_set_tex_max_aniso", F_SamplerSet<SAMPLER_MAX_ANISO>},
    {"gpu_set_tex_max_aniso_ext", F_SamplerSetExt<SAMPLER_MAX_ANISO>},
    {"gpu_set_tex_mip_enable", F_SamplerSet<SAMPLER_MIP_ENABLE>},
    {"gpu_set_tex_mip_enable_ext", F_SamplerSetExt<SAMPLER_MIP_ENABLE>},
    {"gpu_get_blendenable", F_RenderGet<0>},
    {"gpu_get_ztestenable", F_RenderGet<1>},
    {"gpu_get_zfunc", F_RenderGet<2>},
    {"gpu_get_zwriteenable", F_RenderGet<3>},
    {"gpu_get_cullmode", F_RenderGet<4>},
    {"gpu_get_blendmode_src", F_RenderGet<5>},
    {"gpu_get_blendmode_dest", F_RenderGet<6>},
    {"gpu_get_blendmode_srcalpha", F_RenderGet<7>},
    {"gpu_get_blendmode_destalpha", F_RenderGet<8>},
    {"gpu_get_alphatestenable", F_RenderGet<9>},
    {"gpu_get_alphatestref", F_RenderGet<10>},
    {"gpu_get_blendmode_ext", F_GpuGetBlendModeExt},
    {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendModeExtSepAlpha},
    {"gpu_get_colorwriteenable", F_GpuGetColourWriteEnable},
    {"gpu_get_colourwriteenable", F_GpuGetColourWriteEnable},
    {"gpu_get_blendmode", F_GpuGetBlendMode},
    {"gpu_get_fog", F_GpuGetFog},
    {"gpu_get_texfilter", F_SamplerGet<SAMPLER_FILTER>},
    {"gpu_get_tex_filter", F_SamplerGet<SAMPLER_FILTER>},
    {"gpu_get_texfilter_ext", F_SamplerGetExt<SAMPLER_FILTER>},
    {"gpu_get_tex_filter_ext", F_SamplerGetExt<SAMPLER_FILTER>},
    {"gpu_get_texrepeat", F_SamplerGet<SAMPLER_REPEAT>},
    {"gpu_get_tex_repeat", F_SamplerGet<SAMPLER_REPEAT>},
    {"gpu_get_texrepeat_ext", F_SamplerGetExt<SAMPLER_REPEAT>},
    {"gpu_get_tex_repeat_ext", F_SamplerGetExt<SAMPLER_REPEAT>},
    {"gpu_get_tex_mip_filter", F_SamplerGet<SAMPLER_MIP_FILTER>},
    {"gpu_get_tex_mip_filter_ext", F_SamplerGetExt<SAMPLER_MIP_FILTER>},
    {"gpu_get_tex_min_mip", F_SamplerGet<SAMPLER_MIN_MIP>},
    {"gpu_get_tex_min_mip_ext", F_SamplerGetExt<SAMPLER_MIN_MIP>},
    {"gpu_get_tex_max_mip", F_SamplerGet<SAMPLER_MAX_MIP>},
    {"gpu_get_tex_max_mip_ext", F_SamplerGetExt<SAMPLER_MAX_MIP>},
    {"gpu_get_tex_mip_bias", F_SamplerGet<SAMPLER_MIP_BIAS>},
    {"gpu_get_tex_mip_bias_ext", F_SamplerGetExt<SAMPLER_MIP_BIAS>},
    {"gpu_get_tex_max_aniso", F_SamplerGet<SAMPLER_MAX_ANISO>},
    {"gpu_get_tex_max_aniso_ext", F_SamplerGetExt<SAMPLER_MAX_ANISO>},
    {"gpu_get_tex_mip_enable", F_SamplerGet<SAMPLER_MIP_ENABLE>},
    {"gpu_get_tex_mip_enable_ext", F_SamplerGetExt<SAMPLER_MIP_ENABLE>},
    {"gpu_push_state", F_GpuPushState},
    {"gpu_pop_state", F_GpuPopState},
    {"gpu_get_state", F_GpuGetState},
    {"gpu_set_state", F_GpuSetState},
    {"draw_flush", F_DrawFlush},
    {"draw_texture_flush", F_DrawTextureFlush},
};

} // namespace

// The only name this code offers to the outside; Function_D3D_Init passes the list on for
// registration.
BuiltinRoutines GPUState_Routines()
{
    return kGPUStateRoutines;
}
