// Joints between instance bodies: their creators, their values by number, and their end with a
// body, an object change, a rebuilt body or the joint they gear.
#include "Physics_Fixture.h"

#include "game/Instance_Commands.h"
#include "game/Physics_Joints.h"

#include <cfloat>
#include <cmath>

namespace {

// Gives each test three bodies to join: the dynamic box 100001, the static ground 100002 and a
// second dynamic one on 100003. Instance 100004 stays without a body, for the refusal of such an
// instance.
class PhysicsJointsTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        LoadGame(PhysicsPlayground());
        Run_StartGame();
        // These pointers belong to the game just loaded, so they are fetched anew whenever a test
        // runs SetUp again.
        box = Inst(100001);
        ground = Inst(100002);
        // The first plain instance gets a dynamic body of its own.
        const double id = Call(ground, "physics_fixture_create", {});
        Call(ground, "physics_fixture_set_box_shape", {id, 8, 8});
        // The playground's static ground has density 0. A density above 0 makes this body dynamic,
        // which the gears below need.
        Call(ground, "physics_fixture_set_density", {id, 1});
        // The target is named by id, so the body goes to 100003 although the ground is the caller.
        Call(ground, "physics_fixture_bind", {id, 100003});
    }

    double Distance(double ax, double ay, double bx, double by)
    {
        return Call(box, "physics_joint_distance_create", {100001, 100002, ax, ay, bx, by, 0});
    }
    // The limits are in degrees. The 1 behind them switches the limits on and reads back as value
    // 21.
    double Revolute(int a, int b, double lower, double upper)
    {
        return Call(box, "physics_joint_revolute_create", {a, b, 100, 200, lower, upper, 1, 0, 0, 0, 0});
    }
    double Value(double joint, int field) { return Call(box, "physics_joint_get_value", {joint, field}); }
    void SetValue(double joint, int field, double value) { Call(box, "physics_joint_set_value", {joint, field, value}); }
    // The field asked for does not matter here: an empty text means the joint is still in the
    // table.
    std::string ValueError(double joint) { return ErrorOf(box, "physics_joint_get_value", {joint, 0}); }

    CInstance* box = nullptr;
    CInstance* ground = nullptr;
};

} // namespace

TEST_F(PhysicsJointsTest, JointValuesReadBackInRoomUnitsAndDegrees)
{
    const double distance = Distance(100, 200, 200, 200);
    ASSERT_GT(distance, 0.0);
    EXPECT_NEAR(Value(distance, 15), 100.0, 1e-3);
    // Lengths are written in metres but read in room units: 5 goes to the kit as it is and comes
    // back as 5 / 0.1 = 50.
    SetValue(distance, 15, 5);
    EXPECT_FLOAT_EQ(static_cast<b2DistanceJoint*>(PhysicsJoint_Find(int32_t(distance))->m_pJoint)->GetLength(), 5.0f);
    EXPECT_NEAR(Value(distance, 15), 50.0, 1e-3);
    EXPECT_NEAR(Value(distance, 0), 100.0, 1e-3);
    // Value 19 is the lower limit of a revolute joint. A distance joint has none and answers 0
    // without an error.
    EXPECT_EQ(Value(distance, 19), 0.0);
    // A motor on a distance joint is nothing and raises nothing.
    EXPECT_EQ(ErrorOf(box, "physics_joint_enable_motor", {distance, 1}), "");

    const double revolute = Revolute(100001, 100002, -45, 45);
    EXPECT_EQ(revolute, distance + 1);
    EXPECT_NEAR(Value(revolute, 19), -45.0, 1e-4);
    EXPECT_NEAR(Value(revolute, 20), 45.0, 1e-4);
    EXPECT_EQ(Value(revolute, 21), 1.0);
    SetValue(revolute, 19, -90);
    EXPECT_NEAR(Value(revolute, 19), -90.0, 1e-4);

    const double weld = Call(box, "physics_joint_weld_create", {100001, 100002, 100, 200, 90, 0, 0, 0});
    // The weld's angle reads back in radians with its sign turned, so 90 degrees gives -pi/2,
    // unlike the revolute limits, which keep degrees and sign.
    EXPECT_NEAR(Value(weld, 8), -M_PI / 2, 1e-6);

    // A gear couples only revolute and prismatic joints.
    EXPECT_EQ(Call(box, "physics_joint_gear_create", {100001, 100003, distance, revolute, 1}), -1.0);
    EXPECT_EQ(ErrorOf(box, "physics_joint_gear_create", {100001, 100003, 999, revolute, 1}), "A joint does not exist");

    Call(box, "physics_joint_delete", {distance});
    EXPECT_EQ(ValueError(distance), "A joint does not exist");
    // The weld was the last joint made, so the next id also shows that the two refused gears used
    // none up.
    EXPECT_EQ(Distance(100, 200, 200, 200), weld + 1) << "ids are not reused";
}

TEST_F(PhysicsJointsTest, TheJoinedInstancesAreFoundBySelfOtherIdOrObject)
{
    CInstance* plain = Inst(100003);
    // -1 stands for self and -2 for other, so the call needs the plain instance passed as other.
    const double joint = Call(box, "physics_joint_distance_create", {-1, -2, 0, 0, 10, 10, 0}, plain);
    ASSERT_GT(joint, 0.0);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(joint))->m_pJoint->GetBodyB(), Body(100003));
    // An object index names its first instance.
    const double byObject = Call(box, "physics_joint_distance_create", {0, 1, 0, 0, 10, 10, 0});
    EXPECT_EQ(PhysicsJoint_Find(int32_t(byObject))->m_pJoint->GetBodyB(), Body(100002));
    EXPECT_EQ(ErrorOf(box, "physics_joint_distance_create", {0, 7, 0, 0, 10, 10, 0}), "Unable to find instance: 7");
    EXPECT_EQ(ErrorOf(box, "physics_joint_rope_create", {0, 100004, 0, 0, 10, 10, 50, 0}),
              "physics_rope_distance_create: An instance does not have an associated physics representation");
}

TEST_F(PhysicsJointsTest, ARopeHoldsItsLengthAndASoftDistanceJointStiffensAgain)
{
    // The box has nothing under it: it falls until the rope from the ground holds it.
    const double rope = Call(box, "physics_joint_rope_create", {100002, 100001, 16, 316, 116, 216, 150, 0});
    // The anchors start about 141.4 apart (100 across and 100 up), so the rope of 150 is slack at
    // first and the box has room to fall.
    ASSERT_GT(rope, 0.0);
    EXPECT_NEAR(Value(rope, 22), 150.0, 1e-3);
    EXPECT_EQ(Value(rope, 15), 0.0) << "a rope has no length of its own";
    b2Joint* kit = PhysicsJoint_Find(int32_t(rope))->m_pJoint;
    double longest = 0.0;
    for (int frame = 0; frame < 240; ++frame) {
        RunFrames(1);
        // The kit's anchors are in metres, and dividing by the scale of 0.1 gives room units.
        longest = std::max(longest, double(b2Distance(kit->GetAnchorA(), kit->GetAnchorB())) / 0.1);
    }
    // The bound works both ways: the rope must have been pulled tight at some time in the 240
    // frames, and must not have stretched by more than 1.
    EXPECT_NEAR(longest, 150.0, 1.0);

    // The rope goes first, so that the distance joint alone ties the two bodies.
    Call(box, "physics_joint_delete", {rope});
    const double spring = Distance(116, 216, 16, 316);
    auto* joint = static_cast<b2DistanceJoint*>(PhysicsJoint_Find(int32_t(spring))->m_pJoint);
    const float length = joint->GetLength();
    EXPECT_EQ(joint->GetMinLength(), joint->GetMaxLength()) << "made rigid";
    // Box2D applies a distance joint's stiffness only while its minimum length is below its
    // maximum, so making the joint soft must also part the two limits. Setting value 18 back to 0
    // must close them again at the old length.
    SetValue(spring, 18, 2);
    SetValue(spring, 17, 0.5);
    EXPECT_NEAR(Value(spring, 18), 2.0, 1e-6);
    EXPECT_LT(joint->GetMinLength(), joint->GetMaxLength());
    EXPECT_GT(joint->GetStiffness(), 0.0f);
    SetValue(spring, 18, 0);
    EXPECT_EQ(joint->GetMinLength(), length);
    EXPECT_EQ(joint->GetMaxLength(), length);
    EXPECT_EQ(joint->GetStiffness(), 0.0f);
    // A rigid joint given a new length holds the new one.
    SetValue(spring, 15, 20);
    EXPECT_EQ(joint->GetMinLength(), 20.0f);
    EXPECT_EQ(joint->GetMaxLength(), 20.0f);
}

// Every way a body goes takes its joints out of the table first (the kit would free them under
// the records), and a gear goes before the joints it couples.
TEST_F(PhysicsJointsTest, AJointEndsWithItsBodyWhicheverWayTheBodyGoes)
{
    struct Case
    {
        const char* how;
        void (*end)(CInstance* box);
    };
    const Case cases[] = {
        {"destroyed", [](CInstance* b) { Command_DestroyInstance(b); }},
        {"changed to an object without physics", [](CInstance* b) { b->ChangeObject(2); }},
        {"rebuilt at room start", [](CInstance* b) { RebuildPhysicsBody(b, g_pCurrentRoom); }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // The ground comes first and the dynamic body second in both joints, because a gear drives
        // the second body of each joint it couples.
        const double joint = Revolute(100002, 100001, 0, 0);
        const double other = Call(box, "physics_joint_prismatic_create",
                                  {100002, 100003, 300, 100, 1, 0, -10, 10, 1, 0, 0, 0, 0});
        const double gear = Call(box, "physics_joint_gear_create", {100001, 100003, joint, other, 2});
        ASSERT_GT(gear, 0.0) << c.how;
        c.end(box);
        // Stepping the world after the end would bring out a joint still tied to a body that is
        // gone.
        RunFrames(2);
        EXPECT_EQ(ValueError(joint), "A joint does not exist") << c.how;
        EXPECT_EQ(ValueError(gear), "A joint does not exist") << c.how;
        // The prismatic joint ties the ground to 100003 and has no part in the box, so it must
        // outlive both the box's body and the gear.
        EXPECT_EQ(ValueError(other), "") << c.how;
    }
    TearDown();
    SetUp();
    const double joint = Revolute(100002, 100001, 0, 0);
    const double other = Call(box, "physics_joint_prismatic_create", {100002, 100003, 300, 100, 1, 0, -10, 10, 1, 0, 0, 0, 0});
    const double gear = Call(box, "physics_joint_gear_create", {100001, 100003, joint, other, 2});
    // Here all bodies stay and only one coupled joint is deleted, which must be enough to end the
    // gear.
    Call(box, "physics_joint_delete", {joint});
    EXPECT_EQ(ValueError(gear), "A joint does not exist");
    // The kit's own count is checked besides the table: of the three joints just the prismatic one
    // is left.
    EXPECT_EQ(Physics_CurrentWorld()->Kit().GetJointCount(), 1);
    RunFrames(2);
}
