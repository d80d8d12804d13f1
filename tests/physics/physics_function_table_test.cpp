// The physics functions' places in the built-in table: game code can name a
// built-in by its index, so the registrar adds these 100 names in this
// order with these argument counts. The soft-body particle functions refuse
// a call without a world, naming themselves.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

// One expected table entry. The row's position in the array is the index it checks, so the struct
// carries no index of its own.
struct Name {
    const char* name;
    // Used twice: compared with the registered count, then as the number of arguments passed when
    // the particle functions are called.
    int argc;
};

// Position is meaning here: physics_world_create is index 0 and physics_raycast index 99.
// Inserting, removing or swapping a row shifts the expected index of the rows after it, and with
// that what game code reaches by number. The two tests both read this array.
const Name kPhysicsFunctions[] = {
    {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
    {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
    {"physics_debug", 1}, {"physics_draw_debug", 0},
    {"physics_fixture_create", 0}, {"physics_fixture_delete", 1}, {"physics_fixture_set_kinematic", 1},
    {"physics_fixture_set_awake", 2}, {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2},
    {"physics_fixture_set_friction", 2}, {"physics_fixture_set_collision_group", 2},
    {"physics_fixture_set_sensor", 2}, {"physics_fixture_set_linear_damping", 2},
    {"physics_fixture_set_angular_damping", 2}, {"physics_fixture_set_circle_shape", 2},
    {"physics_fixture_set_box_shape", 3}, {"physics_fixture_set_edge_shape", 5},
    {"physics_fixture_set_polygon_shape", 1}, {"physics_fixture_set_chain_shape", 2},
    {"physics_fixture_add_point", 3}, {"physics_fixture_bind", 2}, {"physics_fixture_bind_ext", 4},
    {"physics_mass_properties", 4}, {"physics_apply_force", 4}, {"physics_apply_impulse", 4},
    {"physics_apply_local_force", 4}, {"physics_apply_local_impulse", 4}, {"physics_apply_torque", 1},
    {"physics_apply_angular_impulse", 1}, {"physics_test_overlap", 4}, {"physics_remove_fixture", 2},
    {"physics_get_friction", 1}, {"physics_get_density", 1}, {"physics_get_restitution", 1},
    {"physics_set_friction", 2}, {"physics_set_density", 2}, {"physics_set_restitution", 2},
    {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8}, {"physics_joint_revolute_create", 11},
    {"physics_joint_prismatic_create", 13}, {"physics_joint_pulley_create", 12}, {"physics_joint_wheel_create", 12},
    {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8}, {"physics_joint_friction_create", 7},
    {"physics_joint_enable_motor", 2}, {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3},
    {"physics_joint_delete", 1},
    {"physics_particle_create", 8}, {"physics_particle_delete", 1}, {"physics_particle_delete_region_circle", 3},
    {"physics_particle_delete_region_box", 4}, {"physics_particle_delete_region_poly", 1},
    {"physics_particle_set_flags", 2}, {"physics_particle_set_category_flags", 2},
    {"physics_particle_set_group_flags", 2}, {"physics_particle_get_group_flags", 1}, {"physics_particle_draw", 4},
    {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0}, {"physics_particle_get_data", 2},
    {"physics_particle_get_data_particle", 2}, {"physics_particle_group_begin", 12},
    {"physics_particle_group_circle", 2}, {"physics_particle_group_box", 3}, {"physics_particle_group_polygon", 1},
    {"physics_particle_group_add_point", 3}, {"physics_particle_group_end", 0}, {"physics_particle_group_join", 2},
    {"physics_particle_group_delete", 1}, {"physics_particle_group_count", 1},
    {"physics_particle_group_get_data", 3}, {"physics_particle_group_get_mass", 1},
    {"physics_particle_group_get_inertia", 1}, {"physics_particle_group_get_centre_x", 1},
    {"physics_particle_group_get_centre_y", 1}, {"physics_particle_group_get_vel_x", 1},
    {"physics_particle_group_get_vel_y", 1}, {"physics_particle_group_get_ang_vel", 1},
    {"physics_particle_group_get_x", 1}, {"physics_particle_group_get_y", 1},
    {"physics_particle_group_get_angle", 1}, {"physics_particle_get_max_count", 0},
    {"physics_particle_get_radius", 0}, {"physics_particle_get_density", 0}, {"physics_particle_get_damping", 0},
    {"physics_particle_get_gravity_scale", 0}, {"physics_particle_set_max_count", 1},
    {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1}, {"physics_particle_set_damping", 1},
    {"physics_particle_set_gravity_scale", 1},
    {"physics_raycast", 5},
};

class PhysicsFunctionTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registrar has to start from an empty table. Entries left by another test would move
        // physics_world_create away from index 0 and push g_FunctionCount past 100.
        FINALIZE_Code_Function();
        InitPhysicsFunctions();
    }
    // The table is global, so the physics entries are dropped again for whichever test runs next
    // in this process.
    void TearDown() override { FINALIZE_Code_Function(); }
};

TEST_F(PhysicsFunctionTable, HundredNamesInOrderWithTheirCounts)
{
    // Both sizes are asserted rather than expected, because the loop below runs to a fixed 100 and
    // would read past the end of a shorter array or table.
    ASSERT_EQ(std::size(kPhysicsFunctions), 100u);
    ASSERT_EQ(g_FunctionCount, 100);
    for (int i = 0; i < 100; ++i) {
        // Compared as text, since the two names are separate pointers. EXPECT lets the loop go on,
        // so a single swapped pair shows up as exactly two wrong indices.
        EXPECT_STREQ(g_pFunctions[i].f_name, kPhysicsFunctions[i].name) << "index " << i;
        EXPECT_EQ(g_pFunctions[i].f_argnumb, kPhysicsFunctions[i].argc) << kPhysicsFunctions[i].name;
    }
}

// Without a room each names itself in the no-world message; a few use
// another name there.
std::string NoWorldName(const std::string& name)
{
    // An exact match: physics_particle_get_data_particle is a different function and falls through
    // to the last return with its own name.
    if (name == "physics_particle_get_data") return "physics_particle_data";
    if (name == "physics_particle_draw" || name == "physics_particle_draw_ext") return "physics_particles_draw";
    // Only the five getters lose their "get_": physics_particle_get_radius reports itself as
    // physics_particle_radius, while physics_particle_set_radius matches nothing here and keeps
    // its full name.
    for (const char* setting : {"max_count", "radius", "density", "damping", "gravity_scale"})
        if (name == std::string("physics_particle_get_") + setting) return std::string("physics_particle_") + setting;
    return name;
}

// Runs every row with the particle prefix while no room has a world, and requires an undefined
// result and one message from each.
TEST_F(PhysicsFunctionTable, EverySoftBodyParticleFunctionWantsAWorld)
{
    testsupport::BuiltinCaller caller;
    int particles = 0;
    for (const Name& f : kPhysicsFunctions) {
        const std::string name = f.name;
        // rfind with start position 0 can only match at the very beginning, so this is a "starts
        // with" test. The physics_particle_group_ functions pass it too.
        if (name.rfind("physics_particle_", 0) != 0) continue;
        ++particles;
        std::vector<RValue> args;
        // Passes exactly the declared number of arguments, 0, 1, 2 and so on, so that
        // physics_particle_draw gets 0 to 3 and the missing world is left as the reason to refuse.
        for (int i = 0; i < f.argc; ++i) args.push_back(testsupport::Num(i));
        RValue result = caller.Call(f.name, args);
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << name;
        const std::vector<std::string> errors = caller.Errors();
        // Asserted because errors[0] is read next. One caller serves the whole loop, so a size of
        // 1 also requires that messages from earlier calls are not still in the list.
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_EQ(errors[0], NoWorldName(name) + "() The current room does not have a physics world representation");
    }
    // Guards the filter itself: if the prefix stopped matching, the loop would check nothing and
    // still pass. The 44 are 24 plain particle functions and 20 group functions.
    EXPECT_EQ(particles, 44);
}

} // namespace
