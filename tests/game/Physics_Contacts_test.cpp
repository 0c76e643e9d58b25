// The contact records of a frame: one per fixture pair however many kit steps touched it, read
// by the collision variables, skipped once a fixture of theirs is gone, and the collision
// categories that decide which objects touch at all.
#include "Physics_Fixture.h"

#include "game/Physics_Fixture.h"

namespace {

class PhysicsContactsTest : public PhysicsTest {};

} // namespace

TEST_F(PhysicsContactsTest, APairTouchingOverTwoStepsMakesOneRecordWithTwoManifolds)
{
    LoadGame(PhysicsPlayground());
    Run_StartGame();
    CInstance* box = Inst(100001);
    // Set the box on the ground and let it settle.
    Set(box, "phy_position_x", 0);
    Set(box, "phy_position_y", 268);
    RunFrames(30);
    ASSERT_FALSE(Hits().empty());
    Physics_CurrentWorld()->m_updateSpeed = 120;
    Body(100001)->SetAwake(true); // a body at rest sleeps, and sleeping contacts are not solved
    Hits().clear();
    RunFrames(1);
    // One Collision event of the box (the ground has none), with the two points of each step.
    ASSERT_EQ(Hits().size(), 1u);
    EXPECT_EQ(Hits()[0].self, 100001);
    EXPECT_EQ(Hits()[0].points, 4);
}

TEST_F(PhysicsContactsTest, ContactPointsCountAcrossTheManifoldsOfThePair)
{
    LoadGame(PhysicsPlayground());
    Run_StartGame();
    CInstance* box = Inst(100001);
    CPhysicsWorld* world = Physics_CurrentWorld();
    PhysicsContactRecord& r = world->m_current;
    r = PhysicsContactRecord();
    r.fixtureA = Body(100001)->GetFixtureList();
    r.fixtureB = Body(100002)->GetFixtureList();
    r.manifoldCount = 2;
    r.manifolds[0].pointCount = 2;
    r.manifolds[1].pointCount = 1;
    r.world[0] = {b2Vec2(0, -1), {b2Vec2(1, 2), b2Vec2(3, 4)}};
    r.world[1] = {b2Vec2(1, 0), {b2Vec2(5, 6), b2Vec2(0, 0)}};
    world->m_hasCurrent = true;
    EXPECT_EQ(Get(box, "phy_collision_points"), 3.0);
    EXPECT_NEAR(Get(box, "phy_collision_x", 2), 50.0, 1e-4);
    EXPECT_NEAR(Get(box, "phy_collision_y", 1), 40.0, 1e-4);
    EXPECT_EQ(Get(box, "phy_col_normal_x", 2), 1.0);
    EXPECT_TRUE(std::isnan(Get(box, "phy_collision_x", 3)));
    EXPECT_EQ(Get(Inst(100003), "phy_collision_points"), 0.0) << "not one of the pair";
    // A fixture that goes is cleared from the pair whose events run.
    world->ClearContactFixture(r.fixtureA);
    EXPECT_EQ(Get(box, "phy_collision_points"), 0.0);
    world->m_hasCurrent = false;
}

// The first box's Collision event changes the second box into another physics object, whose new
// body the kit builds where the old one lay: the second box's record of that frame must be skipped,
// not read.
TEST_F(PhysicsContactsTest, ARecordWhoseBodyWentEarlierInTheFrameIsSkipped)
{
    LoadGame(R"({"header": {"room_order": [0], "game_speed": 60}, "objects": [)" + PhysicsBox("box", 1.0, {1}) + R"(,
        {"name": "ground", "sprite": 0, "visible": false,
         "physics": {"shape": 1, "density": 0, "points": [[0, 0], [640, 0], [640, 32], [0, 32]]}}, )" +
             PhysicsBox("other box", 1.0, {1}) + R"(],
        "rooms": [{"name": "r", "physics": true, "pixels_to_metres": 0.1, "instances": [
            {"x": 0, "y": 268, "object": 0, "id": 100001}, {"x": 100, "y": 268, "object": 0, "id": 100002},
            {"x": 0, "y": 300, "object": 1, "id": 100003}]}]})");
    Run_StartGame();
    s_onHit = [](CInstance* self, CInstance*) {
        CInstance* victim = GetInstanceFromID(self->i_id == 100001 ? 100002 : 100001);
        if (victim->i_objindex == 0)
            victim->ChangeObject(2);
        s_onHit = nullptr;
    };
    RunFrames(1);
    ASSERT_EQ(Hits().size(), 1u) << "the changed box's record of this frame was read";
    RunFrames(1);
    EXPECT_EQ(Hits().size(), 3u) << "both boxes touch the ground again";
}

TEST_F(PhysicsContactsTest, TheThirtyThirdCategoryOwnerTouchesNothing)
{
    std::string objects, instances;
    for (int i = 0; i < 33; ++i) {
        objects += PhysicsBox("o" + std::to_string(i), 0.0, {33}) + ", ";
        instances += std::string(i ? ", " : "") + R"({"x": )" + std::to_string(i * 40) + R"(, "y": 0, "object": )" +
                     std::to_string(i) + R"(, "id": )" + std::to_string(100001 + i) + "}";
    }
    LoadGame(R"({"header": {"room_order": [0], "game_speed": 60}, "objects": [)" + objects + PhysicsBox("target", 0.0) +
             R"(], "rooms": [{"name": "r", "physics": true, "pixels_to_metres": 0.1, "instances": [)" + instances +
             "]}]})");
    g_SuppressErrors = true;
    Run_StartGame();
    g_SuppressErrors = false;
    EXPECT_EQ(Body(100001)->GetFixtureList()->GetUserData().pointer & 0xFFFFFFFFu, 1u);
    EXPECT_EQ(Body(100032)->GetFixtureList()->GetUserData().pointer & 0xFFFFFFFFu, 1u << 31);
    EXPECT_EQ(Body(100033)->GetFixtureList()->GetUserData().pointer, 0u);
    EXPECT_EQ(RuntimeErrorOf([] { Physics_CurrentWorld()->AssignCollisionCategory(32); }),
              "Unable to assign a collision category for object o32.\nConsider using parenting to reduce collision "
              "overheads where possible.");
    // The target, partner of all of them, would take a slot of its own: none is left.
    EXPECT_NE(RuntimeErrorOf([] { Physics_CurrentWorld()->AssignCollisionCategory(33); }).find("object target."),
              std::string::npos);
}
