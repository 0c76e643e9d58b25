// The eight lights and the ambient colour: scripts define them here, the built-ins keep what was
// asked for so it can be read back, and every change goes on to the renderer.
#include "gfx/Function_D3D.h"

#include "gfx/Graphics_Functions.h"
#include "gfx/State_Block.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"

#include <cmath>

// The five arrays run in parallel, one entry per light index. Static storage starts them at zero,
// so a light that was never defined reads back as a disabled type 0 light with no direction and no
// colour. The enabled flag is a float holding 1 or 0, since draw_light_get() returns it among its
// reals.
float g_LightEnabled[LIGHT_COUNT];
// 0 for a directional light, 1 for a point light; draw_light_get() uses it to choose which of the
// two vector arrays to return.
int32_t g_LightType[LIGHT_COUNT];
float g_LightDirection[LIGHT_COUNT][4];
float g_LightPosition[LIGHT_COUNT][4];
float g_LightColour[LIGHT_COUNT][4];
// Kept exactly as the script passed it, top byte included, unlike the light colours, whose top
// byte is dropped.
uint32_t g_LightAmbientColour = 0xFFFFFFFFu;
bool g_LightingEnabled = false;

namespace {

#define LIGHT_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Light indices are compared unsigned, so a negative index is out of range too.
bool LightInRange(int32_t index)
{
    if (static_cast<uint32_t>(index) < LIGHT_COUNT)
        return true;
    // The limits in this text are typed by hand and do not follow LIGHT_COUNT.
    RuntimeError("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

// The engine colour with alpha 255, as 0..1 floats.
void StoreColour(int light, uint32_t colour)
{
    // The lowest byte goes into element 0: 0x0000FF is stored as (1, 0, 0, 1). The top byte of the
    // argument is ignored.
    g_LightColour[light][0] = static_cast<float>(colour & 0xFF) / 255.0f;
    g_LightColour[light][1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    g_LightColour[light][2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    g_LightColour[light][3] = 1.0f;
}

void SetEntry(float* entry, float a, float b, float c, float d)
{
    entry[0] = a;
    entry[1] = b;
    entry[2] = c;
    entry[3] = d;
}

uint32_t ColourByte(float channel)
{
    // Truncates instead of rounding: 1.0 gives 255 and 0.5 gives 127.
    return static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int>(channel * 255.0f)));
}

LIGHT_ROUTINE(F_DrawLightDefineDirection)
{
    (void)result;
    (void)argc;
    const int32_t index = ZqGI32(args, 0);
    float dx = ZqGF(args, 1), dy = ZqGF(args, 2), dz = ZqGF(args, 3);
    const uint32_t colour = static_cast<uint32_t>(ZqGI32(args, 4));
    // The check stands before the first store, so a refused index changes neither the arrays nor
    // the renderer.
    if (!LightInRange(index))
        return;
    // A zero vector has no direction: it stays (0, 0, 0) rather than dividing by zero.
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length != 0.0f) {
        dx /= length;
        dy /= length;
        dz /= length;
    }
    g_LightType[index] = 0;
    // The kept direction is the negated unit vector, while the renderer gets it unnegated. For an
    // argument of (0, 0, 2) the renderer is sent (0, 0, 1) and (0, 0, -1, 1) is stored for reading
    // back.
    SetEntry(g_LightDirection[index], -dx, -dy, -dz, 1.0f);
    // Wipes what an earlier point definition of the same light left behind.
    SetEntry(g_LightPosition[index], 0.0f, 0.0f, 0.0f, 0.0f);
    StoreColour(index, colour);
    SetLightDirectional(index, dx, dy, dz, colour | 0xFF000000u);
}

LIGHT_ROUTINE(F_DrawLightDefinePoint)
{
    (void)result;
    (void)argc;
    const int32_t index = ZqGI32(args, 0);
    const float x = ZqGF(args, 1), y = ZqGF(args, 2), z = ZqGF(args, 3), range = ZqGF(args, 4);
    const uint32_t colour = static_cast<uint32_t>(ZqGI32(args, 5));
    if (!LightInRange(index))
        return;
    g_LightType[index] = 1;
    SetEntry(g_LightDirection[index], 0.0f, 0.0f, 0.0f, 0.0f);
    // The range travels as the fourth component, so draw_light_get() returns it right after the
    // position.
    SetEntry(g_LightPosition[index], x, y, z, range);
    StoreColour(index, colour);
    // The top byte is cleared here, whereas the directional call sets it to 255.
    SetLightPoint(index, x, y, z, range, colour & 0xFFFFFFu);
}

LIGHT_ROUTINE(F_DrawLightEnable)
{
    (void)result;
    (void)argc;
    const int32_t index = ZqGI32(args, 0);
    const bool enable = ZqGB(args, 1);
    if (!LightInRange(index))
        return;
    // Defining a light never touches this flag, so a light can be redefined without switching it
    // on or off.
    g_LightEnabled[index] = enable ? 1.0f : 0.0f;
    SetLightEnable(index, enable);
}

LIGHT_ROUTINE(F_DrawLightGet)
{
    if (argc != 1) {
        RuntimeError("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int32_t index = ZqGI32(args, 0);
    // Tests the index itself rather than through LightInRange(), so the error names this built-in.
    if (static_cast<uint32_t>(index) >= LIGHT_COUNT) {
        RuntimeError("draw_light_get() - light index out of range");
        return;
    }
    const float* entry = g_LightType[index] == 0 ? g_LightDirection[index] : g_LightPosition[index];
    const float* c = g_LightColour[index];
    // Reverses StoreColour(). Alpha was stored as 1.0, so a light defined with 0x0000FF reads back
    // as 0xFF0000FF, which is 4278190335.
    const uint32_t colour = ColourByte(c[0]) | (ColourByte(c[1]) << 8) | (ColourByte(c[2]) << 16) | (ColourByte(c[3]) << 24);
    const double values[7] = {g_LightEnabled[index], static_cast<double>(g_LightType[index]), entry[0], entry[1],
                              entry[2], entry[3], static_cast<double>(colour)};
    RealArrayResult(result, values, 7);
}

LIGHT_ROUTINE(F_DrawLightDefineAmbient)
{
    (void)result;
    (void)argc;
    g_LightAmbientColour = static_cast<uint32_t>(ZqGI32(args, 0));
    SetAmbientColour(g_LightAmbientColour);
}

LIGHT_ROUTINE(F_DrawLightGetAmbient)
{
    (void)argc;
    (void)args;
    // Goes out as an unsigned number: an ambient colour stored from the integer -1 reads back as
    // 4294967295.
    RValue_SetReal(&result, static_cast<double>(g_LightAmbientColour));
}

LIGHT_ROUTINE(F_DrawSetLighting)
{
    (void)result;
    (void)argc;
    g_LightingEnabled = ZqGB(args, 0);
    SetLightingEnable(g_LightingEnabled ? 1 : 0);
}

LIGHT_ROUTINE(F_DrawGetLighting)
{
    (void)argc;
    (void)args;
    RValue_SetReal(&result, g_LightingEnabled ? 1.0 : 0.0);
}

#undef LIGHT_ROUTINE

constexpr BuiltinRoutine kLightRoutines[] = {
    {"draw_light_define_direction", F_DrawLightDefineDirection},
    {"draw_light_define_point", F_DrawLightDefinePoint},
    {"draw_light_enable", F_DrawLightEnable},
    {"draw_light_get", F_DrawLightGet},
    {"draw_light_define_ambient", F_DrawLightDefineAmbient},
    {"draw_light_get_ambient", F_DrawLightGetAmbient},
    {"draw_set_lighting", F_DrawSetLighting},
    {"draw_get_lighting", F_DrawGetLighting},
};

} // namespace

BuiltinRoutines Light_Routines()
{
    return kLightRoutines;
}
