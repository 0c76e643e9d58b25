// Values the kit would abort the process on never reach it: each bad value a script can hand the
// physics built-ins is refused (the call keeps its preset), and in debug mode the refusal raises
// the check's text.
#include "Physics_Fixture.h"

#include "core/CommandLine_Switches.h"
#include "data/DS_Native.h"

#include <cmath>
#include <functional>

namespace {

// Every test here starts with the playground game loaded and running, since the physics built-ins
// work on a live world with the box 100001, the static ground 100002 and the body-less instance
// 100003.
class PhysicsChecksTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        LoadGame(PhysicsPlayground());
        Run_StartGame();
    }

    void TearDown() override
    {
        // The flag is a global, so it has to be put back here or the debug mode of one case would
        // leak into the tests that follow.
        g_PhysicsChecksToErrorReport = false;
        PhysicsTest::TearDown();
    }

    // A fixture of the given shape built-in and points, bound to the plain instance 100003.
    static std::string BindShape(const char* setShape, std::vector<Arg> shapeArgs, std::vector<std::pair<double, double>> points)
    {
        // The whole sequence runs inside one catch, because the error may be raised by the shape
        // call, by a point or only by the bind, depending on the case.
        return RuntimeErrorOf([&] {
            CInstance* plain = Inst(100003);
            const double id = Call(plain, "physics_fixture_create", {});
            // The fixture id exists only now, so it is put in front here and the cases list just
            // the shape's own values.
            shapeArgs.insert(shapeArgs.begin(), Arg(id));
            Call(plain, setShape, shapeArgs);
            for (const auto& [x, y] : points)
                Call(plain, "physics_fixture_add_point", {id, x, y});
            // The -1 names the calling instance, which is why the quiet errors of the shape cases
            // speak of "plain".
            Call(plain, "physics_fixture_bind", {id, -1});
        });
    }

    static std::string Joint(const char* name, std::vector<Arg> args)
    {
        return ErrorOf(Inst(100001), name, std::move(args));
    }
};

// One bad value and the error it gives in each mode. The call is a function and not a result, so
// it can run twice, each time against a fresh world.
struct CheckCase
{
    const char* what;
    std::function<std::string()> call;
    std::string quiet; // the error without debug mode ("" none)
    std::string debug; // the start of the error in debug mode
};

} // namespace

TEST_F(PhysicsChecksTest, EveryValueTheKitWouldAbortOnIsRefused)
{
    // The values are in room units, and the kit works in metres at the playground's scale of 0.1.
    // The close chain points, 0.01 apart, are thus 0.001 metres apart, under Box2D's slop of
    // 0.005.
    const std::vector<CheckCase> cases = {
        {"a polygon of three points in a row",
         [] { return BindShape("physics_fixture_set_polygon_shape", {}, {{0, 0}, {5, 0}, {10, 0}}); },
         "Too few vertices in polygon shape fixture for plain", "hull has fewer than 3 points"},
        {"a box without area", [] { return BindShape("physics_fixture_set_box_shape", {0, 5}, {}); },
         "No fixture shape data present for plain\n", "hull has fewer than 3 points"},
        {"a chain of one point", [] { return BindShape("physics_fixture_set_chain_shape", {0}, {{0, 0}}); },
         "No fixture shape data present for plain\n", "count >= 2"},
        {"a loop of two points", [] { return BindShape("physics_fixture_set_chain_shape", {1}, {{0, 0}, {10, 0}}); },
         "No fixture shape data present for plain\n", "count >= 3"},
        {"chain neighbours closer than the slop",
         [] { return BindShape("physics_fixture_set_chain_shape", {0}, {{0, 0}, {0.01, 0}, {10, 0}}); },
         "No fixture shape data present for plain\n", "b2DistanceSquared(v1, v2)"},
        {"a body of negative damping",
         [] {
             CInstance* plain = Inst(100003);
             const double id = Call(plain, "physics_fixture_create", {});
             // The circle is a good shape, so the damping is the one bad value and the quiet bind
             // raises nothing.
             Call(plain, "physics_fixture_set_circle_shape", {id, 4});
             Call(plain, "physics_fixture_set_linear_damping", {id, -1});
             return ErrorOf(plain, "physics_fixture_bind", {id, -1});
         },
         "", "bd->linearDamping >= 0.0f"},
        {"a position that is not a number", [] { return RuntimeErrorOf([] { Set(Inst(100001), "phy_position_x", NAN); }); },
         "", "v.IsValid()"},
        {"negative damping of a body", [] { return RuntimeErrorOf([] { Set(Inst(100001), "phy_linear_damping", -1); }); },
         "", "damping >= 0.0f"},
        {"a force that is not a number", [] { return Joint("physics_apply_force", {0, 0, NAN, 1}); }, "", "b2IsValid(value)"},
        {"an inertia below the mass at its centre",
         [] { return Joint("physics_mass_properties", {1, 100, 100, 0.5}); }, "", "m_I > 0.0f"},
        {"a joint of one body to itself",
         [] { return Joint("physics_joint_distance_create", {100001, 100001, 0, 0, 10, 10, 0}); }, "",
         "def->bodyA != def->bodyB"},
        {"revolute limits the wrong way round",
         [] { return Joint("physics_joint_revolute_create", {100001, 100002, 0, 0, 45, -45, 1, 0, 0, 0, 0}); }, "",
         "lower <= upper"},
        {"prismatic limits the wrong way round",
         [] { return Joint("physics_joint_prismatic_create", {100001, 100002, 0, 0, 1, 0, 10, -10, 1, 0, 0, 0, 0}); },
         "", "m_lowerTranslation <= m_upperTranslation"},
        {"a pulley of ratio 0",
         [] { return Joint("physics_joint_pulley_create", {100001, 100002, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0}); }, "",
         "ratio > b2_epsilon"},
        {"a friction joint of negative force",
         [] { return Joint("physics_joint_friction_create", {100001, 100002, 0, 0, -1, 0, 0}); }, "",
         "force >= 0.0f && torque >= 0.0f"},
        {"a gear whose coupled body is static",
         [] {
             // Both joints have the ground as their second body. Box2D gears the second body of
             // each joint and wants it dynamic, so the static ground trips the check although the
             // joints themselves are fine.
             const double a = Call(Inst(100001), "physics_joint_revolute_create", {100001, 100002, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             const double b = Call(Inst(100001), "physics_joint_revolute_create", {100001, 100002, 9, 9, 0, 0, 0, 0, 0, 0, 0});
             return Joint("physics_joint_gear_create", {100001, 100002, a, b, 1});
         },
         "", "m_bodyA->m_type == b2_dynamicBody"},
        {"a group polygon of two points",
         [] {
             // The points are only collected by these calls. The count is checked when the group
             // ends, so just that last call is watched for an error.
             CInstance* self = Inst(100001);
             Call(self, "physics_particle_group_polygon", {});
             Call(self, "physics_particle_group_add_point", {0, 0});
             Call(self, "physics_particle_group_add_point", {10, 0});
             return ErrorOf(self, "physics_particle_group_end", {});
         },
         "", "3 <= count && count <= b2_maxPolygonVertices"},
        {"a region polygon of two points",
         [] {
             // The list holds x and y in turn: 0, 0, 10, 0 makes the two points (0, 0) and (10,
             // 0), one short of a polygon.
             const int32_t list = DsListCreate();
             for (int v : {0, 0, 10, 0})
                 DsListAddInt64(list, v);
             return ErrorOf(Inst(100001), "physics_particle_delete_region_poly", {list});
         },
         "", "3 <= count && count <= b2_maxPolygonVertices"},
    };
    for (const CheckCase& c : cases) {
        for (bool debug : {false, true}) {
            // Each run gets a new game, so that nothing a former case made is left in the world.
            // Calling these by hand stays balanced with the test framework: the first TearDown
            // undoes its SetUp, and its own TearDown undoes the last SetUp.
            TearDown();
            SetUp();
            // This must come after TearDown, which clears the flag.
            g_PhysicsChecksToErrorReport = debug;
            const std::string error = c.call();
            // Debug text is compared by its start only, as more may follow the condition. The
            // quiet text must match in full, so an empty one demands that no error is raised at
            // all.
            if (debug)
                EXPECT_EQ(error.substr(0, c.debug.size()), c.debug) << c.what << " (debug)";
            else
                EXPECT_EQ(error, c.quiet) << c.what;
            // The world still runs: no abort, no half-made body or joint.
            RunFrames(2);
        }
    }
}
