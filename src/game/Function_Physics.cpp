// Built-in family: physics. The order fixes the ids.
#include "game/Function_Physics.h"
#include "game/Function_Physics_Routines.h"

namespace {

// Declares the physics built-ins as one compile-time table of script names and argument counts,
// and registers it in a single call together with the routines that four other functions supply.
// No physics work happens here; the table only fixes what scripts can call and with how many
// arguments. Since position decides the id, inserting, removing or moving an entry shifts those
// after it: a new name between physics_world_create and physics_world_gravity would push
// physics_world_gravity and everything below it up by one. The count covers script arguments only,
// not the calling instance: physics_apply_force has 4, a position and a force as x and y pairs.
constexpr BuiltinSpec kPhysicsBuiltins[] = {
    {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
    {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
    {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
    {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2},
    {"physics_fixture_set_friction", 2}, {"physics_fixture_set_collision_group", 2},
    {"physics_fixture_set_sensor", 2}, {"physics_fixture_set_linear_damping", 2},
    {"physics_fixture_set_angular_damping", 2}, {"physics_fixture_set_circle_shape", 2},
    {"physics_fixture_set_box_shape", 3}, {"physics_fixture_set_edge_shape", 5},
    {"physics_fixture_set_polygon_shape", 1}, {"physics_fixture_set_chain_shape", 2},
    {"physics_fixture_add_point", 3}, {"physics_fixture_bind", 2}, {"physics_fixture_bind_ext", 4},
    {"physics_fixture_delete", 1}, {"physics_apply_force", 4}, {"physics_apply_impulse", 4},
    {"physics_apply_angular_impulse", 1}, {"physics_apply_local_force", 4},
    {"physics_apply_local_impulse", 4}, {"physics_apply_torque", 1}, {"physics_mass_properties", 4},
    {"physics_draw_debug", 0}, {"physics_test_overlap", 4}, {"physics_remove_fixture", 2},
    {"physics_get_friction", 1}, {"physics_get_density", 1}, {"physics_get_restitution", 1},
    {"physics_set_friction", 2}, {"physics_set_density", 2}, {"physics_set_restitution", 2},
    {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8},
    {"physics_joint_revolute_create", 11}, {"physics_joint_prismatic_create", 13},
    {"physics_joint_pulley_create", 12}, {"physics_joint_wheel_create", 12}, {"physics_joint_gear_create", 5},
    {"physics_joint_weld_create", 8}, {"physics_joint_friction_create", 7}, {"physics_joint_enable_motor", 2},
    {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3}, {"physics_joint_delete", 1},
    {"physics_particle_create", 8}, {"physics_particle_delete", 1},
    {"physics_particle_delete_region_circle", 3}, {"physics_particle_delete_region_box", 4},
    {"physics_particle_delete_region_poly", 1}, {"physics_particle_set_flags", 2},
    {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4},
    {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0}, {"physics_particle_get_data", 2},
    {"physics_particle_get_data_particle", 2}, {"physics_particle_group_begin", 12},
    {"physics_particle_group_circle", 2}, {"physics_particle_group_box", 3},
    {"physics_particle_group_polygon", 1}, {"physics_particle_group_add_point", 3},
    {"physics_particle_group_end", 0}, {"physics_particle_group_join", 2},
    {"physics_particle_group_delete", 1}, {"physics_particle_group_count", 1},
    {"physics_particle_group_get_data", 3}, {"physics_particle_group_get_mass", 1},
    {"physics_particle_group_get_inertia", 1}, {"physics_particle_group_get_centre_x", 1},
    {"physics_particle_group_get_centre_y", 1}, {"physics_particle_group_get_vel_x", 1},
    {"physics_particle_group_get_vel_y", 1}, {"physics_particle_group_get_ang_vel", 1},
    {"physics_particle_group_get_x", 1}, {"physics_particle_group_get_y", 1},
    {"physics_particle_group_get_angle", 1}, {"physics_particle_set_group_flags", 2},
    {"physics_particle_get_group_flags", 1}, {"physics_particle_get_max_count", 0},
    {"physics_particle_get_radius", 0}, {"physics_particle_get_density", 0},
    {"physics_particle_get_damping", 0}, {"physics_particle_get_gravity_scale", 0},
    {"physics_particle_set_max_count", 1}, {"physics_particle_set_radius", 1},
    {"physics_particle_set_density", 1}, {"physics_particle_set_damping", 1},
    {"physics_particle_set_gravity_scale", 1},
};

} // namespace

// Takes its place in the fixed order of family registration, so moving the call relative to the
// other families can change ids just as reordering the table can. It reads no game data and keeps
// no state of its own; the table is constexpr, so it is ready before any run-time initialisation.
void Function_Physics_Init()
{
    // Names and counts come from the table, code from the four routine lists, split into world,
    // body, joint and particle work. The ids follow the table and not this grouping, so a routine
    // can move from one list to another without changing the order above. A renamed built-in needs
    // the same spelling in both places.
    FUNCTION_ADD_TABLE(kPhysicsBuiltins, PhysicsWorldRoutines(), PhysicsBodyRoutines(), PhysicsJointRoutines(),
                       PhysicsParticleRoutines());
}
