// Built-in family: particle types, systems and emitters. The order fixes the ids.
#include "draw/Function_Particle.h"
#include "vm/Function_Table.h"

#include "draw/Particle_Draw.h"
#include "draw/Particle_Effects.h"
#include "draw/Particle_Main.h"
#include "draw/Particle_Simulation.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

namespace {

// Scripts create and steer particles by number: each routine turns its arguments into ints, floats
// and bools and calls the particle code, which holds the types, systems and emitters behind those
// numbers. This table gives each name its argument count and, for the layer built-ins, the
// condition under which it applies; kParticleRoutines gives the same names their code.
// Function_Particle_Init hands both over together. A script gets an index from a create call and
// passes it to the later ones, with emitters needing their system's index as well.
constexpr BuiltinSpec kParticleBuiltins[] = {
    {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
    {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
    {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
    {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
    {"part_type_color_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_color_hsv", 7},
    {"part_type_color1", 2}, {"part_type_color2", 3}, {"part_type_color3", 4},
    // The colour spellings name the same built-ins and come after the color spellings.
    {"part_type_colour_mix", 3}, {"part_type_colour_rgb", 7}, {"part_type_colour_hsv", 7},
    {"part_type_colour1", 2}, {"part_type_colour2", 3}, {"part_type_colour3", 4},
    {"part_type_alpha1", 2}, {"part_type_alpha2", 3}, {"part_type_alpha3", 4}, {"part_type_blend", 2},
    {"part_system_create", 0}, {"part_system_destroy", 1}, {"part_system_exists", 1},
    {"part_system_clear", 1}, {"part_system_draw_order", 2}, {"part_system_depth", 2},
    {"part_system_position", 3}, {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2},
    {"part_system_update", 1}, {"part_system_drawit", 1},
    {"part_system_create_layer", 2, BuiltinWhen::Version2Data},
    {"part_system_get_layer", 1, BuiltinWhen::Version2Data},
    {"part_system_layer", 2, BuiltinWhen::Version2Data}, {"part_particles_create", 5},
    {"part_particles_create_color", 6}, {"part_particles_create_colour", 6}, {"part_particles_clear", 1},
    {"part_particles_count", 1}, {"part_emitter_create", 1}, {"part_emitter_destroy", 2},
    {"part_emitter_destroy_all", 1}, {"part_emitter_exists", 2}, {"part_emitter_clear", 2},
    {"part_emitter_region", 8}, {"part_emitter_burst", 4}, {"part_emitter_stream", 4},
    {"effect_create_below", 5}, {"effect_create_above", 5}, {"effect_clear", 0},
};


// The common signature of the built-ins. It also works after a template header, which
// F_TypeColours and F_EffectCreate use to make several routines from one body.
#define PARTICLE_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Existence tests go through here as 1.0 or 0.0, since results are stored as reals.
void SetReal(RValue& result, double value) { RValue_SetReal(&result, value); }

// These three short readers fetch argument i as an int, a float or a bool, which keeps the
// one-line routines below readable. The choice of reader fixes the type of each parameter.
int32_t I(RValue* args, int i) { return ZqGI32(args, i); }
float F(RValue* args, int i) { return ZqGF(args, i); }
bool B(RValue* args, int i) { return ZqGB(args, i); }

// A layer argument of the layer built-ins' target room: a name (any case) or an id.
CLayer* LayerArg(RValue* args, int i)
{
    CRoom* room = GetLayerTargetRoom();
    // Without a target room there is nothing to search, so the argument isn't even read and
    // callers see the same null as for an unknown layer.
    if (!room)
        return nullptr;
    // The kind of the value decides, not its content: the string "3" is looked up as a layer named
    // 3, and the number 3 as an id.
    if (RValue_Kind(&args[i]) == VALUE_STRING)
        return GetLayerFromName(room, ZqGS(args, i));
    // Everything that isn't a string is read as an integer id.
    return GetLayerFromID(room, ZqGI32(args, i));
}

// ---- types ----

PARTICLE_ROUTINE(F_TypeCreate) { SetReal(result, ParticleType_Create()); }
PARTICLE_ROUTINE(F_TypeDestroy) { ParticleType_Destroy(I(args, 0)); }
// The bool is spelled out as a number here; part_system_exists and part_emitter_exists answer the
// same way.
PARTICLE_ROUTINE(F_TypeExists) { SetReal(result, ParticleType_Exists(I(args, 0)) ? 1.0 : 0.0); }
PARTICLE_ROUTINE(F_TypeClear) { ParticleType_Clear(I(args, 0)); }
PARTICLE_ROUTINE(F_TypeShape) { ParticleType_Shape(I(args, 0), I(args, 1)); }
PARTICLE_ROUTINE(F_TypeSprite) { ParticleType_Sprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4)); }
PARTICLE_ROUTINE(F_TypeSize) { ParticleType_Size(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
PARTICLE_ROUTINE(F_TypeScale) { ParticleType_Scale(I(args, 0), F(args, 1), F(args, 2)); }
// Life is read as whole numbers, unlike size, speed and direction, whose ranges are floats. Step
// and death also take integers.
PARTICLE_ROUTINE(F_TypeLife) { ParticleType_Life(I(args, 0), I(args, 1), I(args, 2)); }
PARTICLE_ROUTINE(F_TypeStep) { ParticleType_Step(I(args, 0), I(args, 1), I(args, 2)); }
PARTICLE_ROUTINE(F_TypeDeath) { ParticleType_Death(I(args, 0), I(args, 1), I(args, 2)); }
PARTICLE_ROUTINE(F_TypeSpeed) { ParticleType_Speed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
PARTICLE_ROUTINE(F_TypeDirection)
{
    ParticleType_Direction(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
PARTICLE_ROUTINE(F_TypeOrientation)
{
    // Four floats as for direction, then a flag at index 5, which is why this built-in is
    // registered with six arguments.
    ParticleType_Orientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
PARTICLE_ROUTINE(F_TypeGravity) { ParticleType_Gravity(I(args, 0), F(args, 1), F(args, 2)); }

// Colour mode m from the arguments after the type.
template <int Mode, int Count> PARTICLE_ROUTINE(F_TypeColours)
{
    // The type is read before the colour words, which follow it from index 1.
    const int32_t type = I(args, 0);
    // Count is known at compile time, so the words fit in a fixed local array. It must be one less
    // than the argument count in kParticleBuiltins: part_type_color_rgb is registered with 7 and
    // uses 6 words.
    int32_t words[Count];
    // Word i comes from argument i + 1, so with three words arguments 1, 2 and 3 fill places 0, 1
    // and 2.
    for (int i = 0; i < Count; ++i)
        words[i] = I(args, i + 1);
    // The mode tells the particle code how to take the words. Count alone wouldn't do, because
    // modes 3 and 4 both bring six and modes 1 and 5 both bring two.
    ParticleType_Colours(type, Mode, words, Count);
}

PARTICLE_ROUTINE(F_TypeAlpha1)
{
    // The particle code always takes three alphas, so a single one is read once and repeated,
    // giving a constant alpha.
    const float a = F(args, 1);
    ParticleType_Alpha(I(args, 0), a, a, a);
}
PARTICLE_ROUTINE(F_TypeAlpha2)
{
    const float a1 = F(args, 1);
    const float a2 = F(args, 2);
    // The missing middle value is the average of the two ends, so 1 and 0 become 1, 0.5, 0 and the
    // change stays even.
    ParticleType_Alpha(I(args, 0), a1, (a1 + a2) * 0.5f, a2);
}
PARTICLE_ROUTINE(F_TypeAlpha3) { ParticleType_Alpha(I(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
PARTICLE_ROUTINE(F_TypeBlend) { ParticleType_Blend(I(args, 0), B(args, 1)); }

// ---- systems ----

PARTICLE_ROUTINE(F_SystemCreate) { SetReal(result, ParticleSystem_Create(-1, true)); }
// Removes the system itself, whereas part_system_clear below leaves to ParticleSystem_Clear what
// is reset in a system that goes on existing.
PARTICLE_ROUTINE(F_SystemDestroy) { ParticleSystem_Destroy(I(args, 0)); }
PARTICLE_ROUTINE(F_SystemExists) { SetReal(result, ParticleSystem_Exists(I(args, 0)) ? 1.0 : 0.0); }
PARTICLE_ROUTINE(F_SystemClear) { ParticleSystem_Clear(I(args, 0), true); }
PARTICLE_ROUTINE(F_SystemDrawOrder) { ParticleSystem_SetDrawOrder(I(args, 0), B(args, 1)); }
// Depth is read as a float, so a fractional depth reaches the particle code without being rounded
// here.
PARTICLE_ROUTINE(F_SystemDepth) { ParticleSystem_SetDepth(I(args, 0), F(args, 1)); }
PARTICLE_ROUTINE(F_SystemPosition) { ParticleSystem_SetPosition(I(args, 0), F(args, 1), F(args, 2)); }
PARTICLE_ROUTINE(F_SystemAutomaticUpdate) { ParticleSystem_SetAutoUpdate(I(args, 0), B(args, 1)); }
PARTICLE_ROUTINE(F_SystemAutomaticDraw) { ParticleSystem_SetAutoDraw(I(args, 0), B(args, 1)); }
// Update and drawit act on one system when the script asks, without looking at the automatic
// switches here. They're the manual counterparts for a system whose automatic update or draw has
// been turned off.
PARTICLE_ROUTINE(F_SystemUpdate) { ParticleSystem_Update(I(args, 0)); }
PARTICLE_ROUTINE(F_SystemDrawit) { ParticleSystem_Draw(I(args, 0)); }

// Unlike part_system_create, which passes -1 for the layer and true for persistent, this one puts
// the system on a layer and lets the script choose.
PARTICLE_ROUTINE(F_SystemCreateLayer)
{
    CLayer* layer = LayerArg(args, 0);
    // Testing argc first keeps the read within the arguments given; a call with the layer alone
    // makes a system that isn't persistent.
    const bool persistent = argc > 1 ? B(args, 1) : false;
    // An unknown layer creates nothing and returns -1. The stored id is used, not the argument,
    // because the argument may have been a name.
    SetReal(result, layer ? ParticleSystem_Create(layer->m_id, persistent) : -1);
}

PARTICLE_ROUTINE(F_SystemGetLayer) { SetReal(result, ParticleSystem_GetLayer(I(args, 0))); }

PARTICLE_ROUTINE(F_SystemLayer)
{
    // The system is read before the layer lookup, in argument order.
    const int32_t system = I(args, 0);
    // When the layer isn't found the system stays on the layer it had.
    if (CLayer* layer = LayerArg(args, 1))
        ParticleSystem_SetLayer(system, layer->m_id);
    // The result is -1 whether or not the layer was found, so a script can't tell from it if the
    // move happened; part_system_get_layer can show that.
    SetReal(result, -1);
}

// ---- particles ----

PARTICLE_ROUTINE(F_ParticlesCreate) { ParticlesCreate(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
PARTICLE_ROUTINE(F_ParticlesCreateColour)
{
    // The colour sits at index 4, ahead of the number of particles, which moves to index 5; in the
    // plain version that number is at index 4.
    ParticlesCreateColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), I(args, 5));
}
// Calls a different function from part_system_clear, so the two built-ins aren't interchangeable.
PARTICLE_ROUTINE(F_ParticlesClear) { ParticleSystem_ClearParticles(I(args, 0)); }
PARTICLE_ROUTINE(F_ParticlesCount) { SetReal(result, ParticleSystem_ParticleCount(I(args, 0))); }

// ---- emitters ----

PARTICLE_ROUTINE(F_EmitterCreate) { SetReal(result, ParticleEmitter_Create(I(args, 0))); }
// An emitter is named by two numbers, the system first and then the emitter within it; the other
// emitter built-ins use the same order.
PARTICLE_ROUTINE(F_EmitterDestroy) { ParticleEmitter_Destroy(I(args, 0), I(args, 1)); }
PARTICLE_ROUTINE(F_EmitterDestroyAll) { ParticleEmitter_DestroyAll(I(args, 0)); }
PARTICLE_ROUTINE(F_EmitterExists) { SetReal(result, ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1.0 : 0.0); }
PARTICLE_ROUTINE(F_EmitterClear) { ParticleEmitter_Clear(I(args, 0), I(args, 1)); }
PARTICLE_ROUTINE(F_EmitterRegion)
{
    // The four bounds are floats and the last two arguments are integer codes, passed on
    // unchanged.
    ParticleEmitter_SetRegion(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                              I(args, 7));
}
PARTICLE_ROUTINE(F_EmitterBurst) { ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
// Takes the same four arguments as burst, but sets a stream on the emitter that lasts beyond this
// call instead of emitting once.
PARTICLE_ROUTINE(F_EmitterStream) { ParticleEmitter_SetStream(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }

// ---- simple effects ----

template <bool Below> PARTICLE_ROUTINE(F_EffectCreate)
{
    // The template flag is the sole difference between effect_create_below and
    // effect_create_above, so one body serves both and their arguments can't drift apart.
    EffectCreate(Below, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
// The same function is installed as the clearEffects hook of the frame loop, so scripts and the
// engine clear effects alike.
PARTICLE_ROUTINE(F_EffectClear) { Effect_Clear(); }

#undef PARTICLE_ROUTINE

// Names must match kParticleBuiltins exactly. Both spellings of a colour built-in point at one
// instantiation, written as mode then word count: F_TypeColours<5, 2> is the mix.
constexpr BuiltinRoutine kParticleRoutines[] = {
    {"part_type_create", F_TypeCreate},
    {"part_type_destroy", F_TypeDestroy},
    {"part_type_exists", F_TypeExists},
    {"part_type_clear", F_TypeClear},
    {"part_type_shape", F_TypeShape},
    {"part_type_sprite", F_TypeSprite},
    {"part_type_size", F_TypeSize},
    {"part_type_scale", F_TypeScale},
    {"part_type_life", F_TypeLife},
    {"part_type_step", F_TypeStep},
    {"part_type_death", F_TypeDeath},
    {"part_type_speed", F_TypeSpeed},
    {"part_type_direction", F_TypeDirection},
    {"part_type_orientation", F_TypeOrientation},
    {"part_type_gravity", F_TypeGravity},
    {"part_type_color_mix", F_TypeColours<5, 2>},
    {"part_type_color_rgb", F_TypeColours<3, 6>},
    {"part_type_color_hsv", F_TypeColours<4, 6>},
    {"part_type_color1", F_TypeColours<0, 1>},
    {"part_type_color2", F_TypeColours<1, 2>},
    {"part_type_color3", F_TypeColours<2, 3>},
    {"part_type_colour_mix", F_TypeColours<5, 2>},
    {"part_type_colour_rgb", F_TypeColours<3, 6>},
    {"part_type_colour_hsv", F_TypeColours<4, 6>},
    {"part_type_colour1", F_TypeColours<0, 1>},
    {"part_type_colour2", F_TypeColours<1, 2>},
    {"part_type_colour3", F_TypeColours<2, 3>},
    {"part_type_alpha1", F_TypeAlpha1},
    {"part_type_alpha2", F_TypeAlpha2},
    {"part_type_alpha3", F_TypeAlpha3},
    {"part_type_blend", F_TypeBlend},
    {"part_system_create", F_SystemCreate},
    {"part_system_destroy", F_SystemDestroy},
    {"part_system_exists", F_SystemExists},
    {"part_system_clear", F_SystemClear},
    {"part_system_draw_order", F_SystemDrawOrder},
    {"part_system_depth", F_SystemDepth},
    {"part_system_position", F_SystemPosition},
    {"part_system_automatic_update", F_SystemAutomaticUpdate},
    {"part_system_automatic_draw", F_SystemAutomaticDraw},
    {"part_system_update", F_SystemUpdate},
    {"part_system_drawit", F_SystemDrawit},
    {"part_system_create_layer", F_SystemCreateLayer},
    {"part_system_get_layer", F_SystemGetLayer},
    {"part_system_layer", F_SystemLayer},
    {"part_particles_create", F_ParticlesCreate},
    {"part_particles_create_color", F_ParticlesCreateColour},
    {"part_particles_create_colour", F_ParticlesCreateColour},
    {"part_particles_clear", F_ParticlesClear},
    {"part_particles_count", F_ParticlesCount},
    {"part_emitter_create", F_EmitterCreate},
    {"part_emitter_destroy", F_EmitterDestroy},
    {"part_emitter_destroy_all", F_EmitterDestroyAll},
    {"part_emitter_exists", F_EmitterExists},
    {"part_emitter_clear", F_EmitterClear},
    {"part_emitter_region", F_EmitterRegion},
    {"part_emitter_burst", F_EmitterBurst},
    {"part_emitter_stream", F_EmitterStream},
    {"effect_create_below", F_EffectCreate<true>},
    {"effect_create_above", F_EffectCreate<false>},
    {"effect_clear", F_EffectClear},
};

} // namespace

void Function_Particle_Init()
{
    // Registering the two tables in one call joins the argument counts to the routines. Reordering
    // the first table would change the ids.
    FUNCTION_ADD_TABLE(kParticleBuiltins, kParticleRoutines);
}
