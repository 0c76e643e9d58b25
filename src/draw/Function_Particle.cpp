// Built-in family: particle types, systems and emitters. The order fixes the ids.
#include "vm/Function_Families.h"
#include "vm/Function_Table.h"

namespace {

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

} // namespace

void Function_Particle_Init()
{
    FUNCTION_ADD_TABLE(kParticleBuiltins);
}
