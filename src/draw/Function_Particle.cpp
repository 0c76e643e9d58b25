// Built-in family of particle types, systems and emitters, in its fixed registration order.
#include "vm/Function_Families.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kParticleBuiltins[] = {
    {"part_type_create", -1}, {"part_type_destroy", -1}, {"part_type_exists", -1}, {"part_type_clear", -1},
    {"part_type_shape", -1}, {"part_type_sprite", -1}, {"part_type_size", -1}, {"part_type_scale", -1},
    {"part_type_life", -1}, {"part_type_step", -1}, {"part_type_death", -1}, {"part_type_speed", -1},
    {"part_type_direction", -1}, {"part_type_orientation", -1}, {"part_type_gravity", -1},
    {"part_type_color_mix", -1}, {"part_type_color_rgb", -1}, {"part_type_color_hsv", -1},
    {"part_type_color1", -1}, {"part_type_color2", -1}, {"part_type_color3", -1}, {"part_type_alpha1", -1},
    {"part_type_alpha2", -1}, {"part_type_alpha3", -1}, {"part_type_blend", -1}, {"part_system_create", -1},
    {"part_system_destroy", -1}, {"part_system_exists", -1}, {"part_system_clear", -1},
    {"part_system_draw_order", -1}, {"part_system_depth", -1}, {"part_system_position", -1},
    {"part_system_automatic_update", -1}, {"part_system_automatic_draw", -1}, {"part_system_update", -1},
    {"part_system_drawit", -1}, {"part_particles_create", -1}, {"part_particles_create_color", -1},
    {"part_particles_create_colour", -1}, {"part_particles_clear", -1}, {"part_particles_count", -1},
    {"part_emitter_create", -1}, {"part_emitter_destroy", -1}, {"part_emitter_destroy_all", -1},
    {"part_emitter_exists", -1}, {"part_emitter_clear", -1}, {"part_emitter_region", -1},
    {"part_emitter_burst", -1}, {"part_emitter_stream", -1}, {"effect_create_below", -1},
    {"effect_create_above", -1}, {"effect_clear", -1},
};

} // namespace

void Function_Particle_Init()
{
    FUNCTION_ADD_TABLE(kParticleBuiltins);
}
