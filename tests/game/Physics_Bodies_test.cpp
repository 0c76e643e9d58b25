// Fixture definitions, binding them to instances, the body built-ins, the bodies that physics
// objects get from their own shapes, and the phy_ variables.
#include "Physics_Fixture.h"

#include "game/Physics_Fixture.h"

#include <cmath>

namespace {

// Gives the tests two instances to which they bind fixtures by hand. Both pointers are null until
// StartPlayground has run, so a test calls it before using them.
class PhysicsBodiesTest : public PhysicsTest {
protected:
    // The header can be replaced so that a test can load data of an older version. The instances
    // are looked up after the game has started.
    void StartPlayground(const std::string& header = R"({"room_order": [0], "game_speed": 60})")
    {
        LoadGame(PhysicsPlayground(header));
        Run_StartGame();
        plain = Inst(100003);
        other = Inst(100004);
    }

    // A box fixture of half size (8, 8) with the density.
    double BoxFixture(double density)
    {
        // The id names a definition only. No body changes until physics_fixture_bind is called
        // with it, and one definition can be bound several times.
        const double id = Call(plain, "physics_fixture_create", {});
        Call(plain, "physics_fixture_set_box_shape", {id, 8, 8});
        Call(plain, "physics_fixture_set_density", {id, density});
        return id;
    }

    CInstance* plain = nullptr;
    CInstance* other = nullptr;
};

} // namespace

TEST_F(PhysicsBodiesTest, FixtureIdsCountUpAndAreNeverHandedOutAgain)
{
    StartPlayground();
    const double first = Call(plain, "physics_fixture_create", {});
    Call(plain, "physics_fixture_delete", {first});
    // If the id were handed out again, the deleted one would silently refer to the new fixture. As
    // it is, using it raises an error.
    EXPECT_EQ(Call(plain, "physics_fixture_create", {}), first + 1);
    EXPECT_EQ(ErrorOf(plain, "physics_fixture_set_density", {first, 1}), "The physics fixture does not exist");
}

TEST_F(PhysicsBodiesTest, PolygonPointsMustRunClockwiseAndStayConvexUpToEight)
{
    StartPlayground();
    struct Case
    {
        std::vector<std::pair<int, int>> points;
        std::string lastError; // of the last point
    };
    const std::string refused = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
    // With y growing downwards, (0, 0), (10, 0), (10, 10) runs clockwise, and swapping the last
    // two points turns it round. The %d is a place for the fixture's id, which is known only once
    // the fixture exists and is filled in below.
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}}, ""},
        {{{0, 0}, {10, 10}, {10, 0}}, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise"},
        // Collinear points pass.
        {{{0, 0}, {5, 0}, {10, 0}, {10, 10}}, ""},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}, refused},
    };
    for (const Case& c : cases) {
        const double id = Call(plain, "physics_fixture_create", {});
        Call(plain, "physics_fixture_set_polygon_shape", {id});
        std::string error;
        // Each call overwrites the error of the one before, so what remains is the answer to the
        // last point.
        for (const auto& [x, y] : c.points)
            error = ErrorOf(plain, "physics_fixture_add_point", {id, x, y});
        std::string expected = c.lastError;
        if (const size_t at = expected.find("%d"); at != std::string::npos)
            expected.replace(at, 2, std::to_string(int(id)));
        EXPECT_EQ(error, expected) << c.points.size() << " points";
        // A refused point of a concave polygon stays in the list; a ninth does not.
        EXPECT_EQ(PhysicsFixture_Find(int32_t(id))->m_points.size(), std::min<size_t>(c.points.size(), 8));
    }
    // A chain is held neither to eight points nor to a convex outline, so 20 zigzag points pass.
    // Left open, they make 19 edges, and Box2D counts each edge as a child of the shape; a closed
    // loop would have 20.
    const double chain = Call(plain, "physics_fixture_create", {});
    Call(plain, "physics_fixture_set_chain_shape", {chain, 0});
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ErrorOf(plain, "physics_fixture_add_point", {chain, i * 10, (i % 2) * 5}), "");
    EXPECT_GE(Call(plain, "physics_fixture_bind", {chain, 100003}), 0.0);
    EXPECT_EQ(Body(100003)->GetFixtureList()->GetShape()->GetChildCount(), 19);
}

TEST_F(PhysicsBodiesTest, TheFirstFixtureFixesTheBodyTypeAndKeysCountUpPerBody)
{
    StartPlayground();
    const double still = BoxFixture(0.0);
    const double heavy = BoxFixture(1.0);
    // Binding returns the fixture's key on that body, counted from 0, and -1 stands for the
    // calling instance. Density 0 on the first fixture makes the body static, and the heavier one
    // bound next does not change that.
    EXPECT_EQ(Call(plain, "physics_fixture_bind", {still, -1}), 0.0);
    EXPECT_EQ(Body(100003)->GetType(), b2_staticBody);
    EXPECT_EQ(Call(plain, "physics_fixture_bind", {heavy, -1}), 1.0);
    EXPECT_EQ(Body(100003)->GetType(), b2_staticBody);
    EXPECT_EQ(Call(plain, "physics_fixture_bind", {heavy, -1}), 2.0);
    // The result tells whether a fixture was removed: 1 the first time, 0 once key 1 is gone. The
    // next bind gets 3 and not the free 1, so a removed key never comes to mean another fixture.
    EXPECT_EQ(Call(plain, "physics_remove_fixture", {-1, 1}), 1.0);
    EXPECT_EQ(Call(plain, "physics_remove_fixture", {-1, 1}), 0.0);
    EXPECT_EQ(Call(plain, "physics_fixture_bind", {heavy, -1}), 3.0);
    // A key the body does not have gives a friction of 0 without an error.
    EXPECT_EQ(Call(plain, "physics_get_friction", {7}), 0.0);
    EXPECT_NEAR(Call(plain, "physics_get_friction", {0}), 0.2, 1e-6);
    EXPECT_EQ(Call(plain, "physics_get_density", {3}), 1.0);
    // A kinematic definition without density makes a kinematic body.
    const double moving = BoxFixture(0.0);
    Call(other, "physics_fixture_set_kinematic", {moving});
    Call(other, "physics_fixture_bind", {moving, -1});
    EXPECT_EQ(Body(100004)->GetType(), b2_kinematicBody);
}

TEST_F(PhysicsBodiesTest, AnOffsetIsTurnedByTheInstancesAngle)
{
    StartPlayground();
    plain->SetImageAngle(90.0f);
    const double id = Call(plain, "physics_fixture_create", {});
    Call(plain, "physics_fixture_set_circle_shape", {id, 4});
    ASSERT_EQ(Call(plain, "physics_fixture_bind_ext", {id, -1, 10, 0}), 0.0);
    // The offset turned by -90 degrees: (10, 0) becomes (0, -10) pixels, up on the screen.
    const auto* circle = static_cast<const b2CircleShape*>(Body(100003)->GetFixtureList()->GetShape());
    EXPECT_NEAR(circle->m_p.x, 0.0f, 1e-5f);
    // One pixel is 0.1 metres here, so 10 pixels become 1 metre.
    EXPECT_NEAR(circle->m_p.y, -1.0f, 1e-5f);
    // The offset moves the shape inside the body, not the body: its origin stays at the instance's
    // x of 300 pixels.
    EXPECT_NEAR(Body(100003)->GetPosition().x, 30.0f, 1e-5f);
    // An image angle of 90 becomes a body angle of -pi/2, because the two count in opposite
    // directions.
    EXPECT_NEAR(Body(100003)->GetAngle(), -1.5707964f, 1e-6f);
}

TEST_F(PhysicsBodiesTest, TheBodyBuiltinsNeedABodyAndAWorld)
{
    StartPlayground();
    const std::string noBody = "The instance does not have an associated physics representation";
    EXPECT_EQ(ErrorOf(plain, "physics_apply_force", {0, 0, 1, 1}), noBody);
    EXPECT_EQ(ErrorOf(plain, "physics_apply_torque", {1}), noBody);
    EXPECT_EQ(ErrorOf(plain, "physics_get_density", {0}), noBody);
    // With errors suppressed, the failed getter returns -1 and the failed setter 0. The switch is
    // global and must go back at once, or the errors expected further down would not be raised.
    g_SuppressErrors = true;
    EXPECT_EQ(Call(plain, "physics_get_density", {0}), -1.0);
    EXPECT_EQ(Call(plain, "physics_set_density", {0, 1}), 0.0);
    g_SuppressErrors = false;

    CInstance* box = Inst(100001);
    b2Body* body = Body(100001);
    const double fixture = BoxFixture(1.0);
    // An impulse changes the velocity by impulse / mass at once, so no simulation step is needed
    // before the checks. After both calls the body also spins, which pushes through its centre of
    // mass alone could not cause.
    Call(box, "physics_apply_impulse", {116, 216, 0, -2});
    EXPECT_NEAR(body->GetLinearVelocity().y, -2.0f / body->GetMass(), 1e-4f);
    Call(box, "physics_apply_local_impulse", {0, 0, 1, 0});
    EXPECT_NEAR(body->GetLinearVelocity().x, 1.0f / body->GetMass(), 1e-4f);
    EXPECT_NE(body->GetAngularVelocity(), 0.0f);
    // Sets the mass directly, whatever the fixtures' density, and places the centre of mass in
    // pixels: 16 becomes 1.6 metres.
    Call(box, "physics_mass_properties", {5, 16, 16, 100});
    EXPECT_EQ(body->GetMass(), 5.0f);
    EXPECT_NEAR(body->GetLocalCenter().x, 1.6f, 1e-5f);

    // Without a world the room's built-ins raise their own texts.
    CRoom* room = g_pCurrentRoom;
    // Having no room and having a room without a world are separate cases with separate texts.
    // Both pointers are taken away only for the calls under test and put back, because later code
    // still needs the room and its world.
    g_pCurrentRoom = nullptr;
    EXPECT_EQ(ErrorOf(box, "physics_world_gravity", {0, 1}), "No room is available to create a physics world for");
    g_pCurrentRoom = room;
    CPhysicsWorld* world = room->m_pPhysicsWorld;
    room->m_pPhysicsWorld = nullptr;
    EXPECT_EQ(ErrorOf(box, "physics_apply_force", {0, 0, 1, 1}),
              "The current room does not have a physics world representation");
    EXPECT_EQ(ErrorOf(box, "physics_fixture_bind", {fixture, -1}), "Cannot bind a fixture if no physics world exists for the current room");
    EXPECT_EQ(ErrorOf(box, "physics_pause_enable", {1}),
              "physics_pause_enable() The current room does not have a physics world representation");
    room->m_pPhysicsWorld = world;
}

TEST_F(PhysicsBodiesTest, TheOverlapTestPlacesTheCallersFixtures)
{
    StartPlayground();
    const double id = BoxFixture(0.0);
    Call(plain, "physics_fixture_bind", {id, 100003});
    Call(other, "physics_fixture_bind", {id, 100004});
    // The caller's fixtures are tested as if they stood at the given place and angle; the caller
    // itself does not move.
    EXPECT_EQ(Call(plain, "physics_test_overlap", {400, 100, 0, 100004}), 1.0);
    EXPECT_EQ(Call(plain, "physics_test_overlap", {300, 100, 0, 100004}), 0.0);
    EXPECT_EQ(Call(plain, "physics_test_overlap", {395, 100, 45, 2}), 1.0);
    // Against itself: the caller's own body where it is now.
    EXPECT_EQ(Call(plain, "physics_test_overlap", {305, 100, 0, -1}), 1.0);
    // Boxes of half size 8 meet while their centres are less than 16 pixels apart. The caller's
    // body stays at 300, so 305 overlaps it and 340, which is 40 away, does not.
    EXPECT_EQ(Call(plain, "physics_test_overlap", {340, 100, 0, -1}), 0.0);
}

// The bodies of physics objects: the object's own shape at the instance's scale.
TEST_F(PhysicsBodiesTest, AnObjectsShapeFollowsTheInstancesScale)
{
    // The ball's first point is its centre and the second holds the radius, 8. The object named
    // broken has only one of the two, and the one named empty has no points at all.
    LoadGame(R"({"header": {"room_order": [0], "game_speed": 60}, "objects": [)" + PhysicsBox("box", 1.0) + R"(,
        {"name": "ball", "sprite": 0, "visible": false, "physics": {"shape": 0, "density": 1, "points": [[16, 16], [8, 0]]}},
        {"name": "broken", "sprite": 0, "visible": false, "physics": {"shape": 0, "density": 1, "points": [[16, 16]]}},
        {"name": "empty", "sprite": 0, "visible": false, "physics": {"shape": 1, "density": 1}}],
        "rooms": [{"name": "r", "physics": true, "pixels_to_metres": 0.1, "instances": [
            {"x": 100, "y": 100, "object": 0, "id": 100001, "xscale": -1},
            {"x": 200, "y": 100, "object": 1, "id": 100002, "xscale": 2, "yscale": 2},
            {"x": 300, "y": 100, "object": 3, "id": 100003}]}]})");
    Run_StartGame();
    // A mirrored box takes its points in reverse, so they still run clockwise.
    ASSERT_NE(Body(100001), nullptr);
    // A scale of -1 lays the 32 pixels of width to the left of x = 100, so the lower bound is 10 -
    // 3.2 metres. The tolerance leaves room for the thin skin Box2D keeps around polygons.
    b2AABB box = Body(100001)->GetFixtureList()->GetAABB(0);
    EXPECT_NEAR(box.lowerBound.x, 100 * 0.1f - 3.2f, 0.02f);
    // A circle: the radius and the centre both scale.
    const auto* circle = static_cast<const b2CircleShape*>(Body(100002)->GetFixtureList()->GetShape());
    // The radius is 8 * 2 * 0.1 = 1.6 metres, and the centre offset 16 * 2 * 0.1 = 3.2.
    EXPECT_NEAR(circle->m_radius, 1.6f, 1e-5f);
    // The body's origin is the circle's centre, (16, 16) scaled from the instance's place.
    EXPECT_NEAR(Body(100002)->GetPosition().x, 20.0f + 3.2f, 1e-5f);
    EXPECT_NEAR(Inst(100002)->i_x, 200.0f, 1e-4f);
    // A shape without points gives no body and raises no error.
    EXPECT_EQ(Inst(100003)->m_pPhysicsObject, nullptr);

    struct Case
    {
        int object;
        float xscale, yscale;
        std::string error;
    };
    const Case cases[] = {
        {1, 2.0f, 1.0f, "Image scale for physics object using circle collision should not vary across axes: ball\n"},
        {2, 1.0f, 1.0f, "Corrupt shape data for broken\n"},
    };
    for (const Case& c : cases) {
        // The instance starts as object 3, which gets no body. Its scale has to be set before
        // ChangeObject, since that is where the body is built from the scale it finds.
        CInstance* inst = g_pCurrentRoom->CreateInstanceAt(0, 0, 3);
        inst->SetImageXScale(c.xscale);
        inst->SetImageYScale(c.yscale);
        EXPECT_EQ(RuntimeErrorOf([&] { inst->ChangeObject(c.object); }), c.error);
        Run_ProcessPending();
        EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
    }
}

TEST_F(PhysicsBodiesTest, ThePhysicsVariablesConvertToRoomUnits)
{
    StartPlayground();
    CInstance* box = Inst(100001);
    b2Body* body = Body(100001);
    EXPECT_TRUE(Set(box, "phy_position_x", 50));
    EXPECT_FLOAT_EQ(body->GetPosition().x, 5.0f);
    EXPECT_NEAR(Get(box, "phy_position_x"), 50.0, 1e-4);
    EXPECT_TRUE(Set(box, "phy_rotation", 90));
    EXPECT_FLOAT_EQ(body->GetAngle(), 1.5707964f);
    EXPECT_NEAR(Get(box, "phy_rotation"), 90.0, 1e-4);
    EXPECT_TRUE(Set(box, "phy_speed_x", 2));
    // The speed is in pixels per step: 2 pixels * 0.1 metres * 60 steps make 12 metres per second.
    EXPECT_NEAR(body->GetLinearVelocity().x, 2 * 0.1 * 60, 1e-4);
    EXPECT_NEAR(Get(box, "phy_speed_x"), 2.0, 1e-5);
    EXPECT_EQ(Get(box, "phy_dynamic"), 1.0);
    EXPECT_NEAR(Get(box, "phy_mass"), body->GetMass(), 1e-6);
    EXPECT_EQ(Get(box, "phy_collision_points"), 0.0);
    // A negative index is an error, while index 0 with no collision points present only reads as
    // undefined.
    EXPECT_EQ(RuntimeErrorOf([&] { Get(box, "phy_collision_x", -1); }), "Invalid index passed to phy_collision_x -1");
    EXPECT_TRUE(std::isnan(Get(box, "phy_collision_y", 0)));

    // A static body given a speed becomes kinematic; an angular speed only wakes it.
    CInstance* ground = Inst(100002);
    EXPECT_TRUE(Set(ground, "phy_angular_velocity", 30));
    // Box2D ignores velocities set on a static body. That is why the linear setter below has to
    // change the type before its value can count.
    EXPECT_EQ(Body(100002)->GetAngularVelocity(), 0.0f);
    EXPECT_TRUE(Set(ground, "phy_linear_velocity_x", 5));
    EXPECT_EQ(Body(100002)->GetType(), b2_kinematicBody);

    // Without a body: undefined, and the setters raise.
    EXPECT_TRUE(std::isnan(Get(plain, "phy_rotation")));
    EXPECT_EQ(RuntimeErrorOf([&] { Set(plain, "phy_bullet", 1); }),
              "Can not set the physics property for object \"plain\", as physics have not been enabled for this object.");
    CRoom* room = g_pCurrentRoom;
    CPhysicsWorld* world = room->m_pPhysicsWorld;
    room->m_pPhysicsWorld = nullptr;
    EXPECT_EQ(RuntimeErrorOf([&] { Set(box, "phy_position_x", 10); }),
              "Can not set any physics properties as physics has not been in this room.");
    g_pCurrentRoom = nullptr;
    // Without a room the setter reports success but does nothing: the position still reads 50 at
    // the end, not 10.
    EXPECT_TRUE(Set(box, "phy_position_x", 10));
    g_pCurrentRoom = room;
    room->m_pPhysicsWorld = world;
    EXPECT_NEAR(Get(box, "phy_position_x"), 50.0, 1e-4);
}

TEST_F(PhysicsBodiesTest, SpeedsOfOlderDataCountInRoomSteps)
{
    StartPlayground(R"({"room_order": [0], "version": [1, 0, 0, 0]})");
    // This data has no game speed, so the room's own steps per second count: 2 * 0.1 * 30 = 6
    // metres per second, where 60 steps would give 12. The speed is changed after the start, so
    // the conversion must read it at the time of the call.
    g_pCurrentRoom->m_speed = 30;
    CInstance* box = Inst(100001);
    EXPECT_TRUE(Set(box, "phy_speed_x", 2));
    EXPECT_NEAR(Body(100001)->GetLinearVelocity().x, 2 * 0.1 * 30, 1e-4);
    EXPECT_NEAR(Get(box, "phy_speed_x"), 2.0, 1e-5);
}
