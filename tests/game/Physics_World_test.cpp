// The physics world of a room, on games the builder writes: bodies fall and rest, their
// Collision events run from the world's contacts, and the frame stage steps the kit as often as
// the update speed asks.
#include "Physics_Fixture.h"

#include <cmath>

namespace {

// A dynamic box (100001, object 0) above a static ground (100002, object 1) in a room with
// gravity 10 and 10 pixels to the metre; the box has Collision events with the ground when asked.
std::string FallingBoxGame(bool boxCollides, int roomSpeed = 60)
{
    return R"({"header": {"room_order": [0], "game_speed": 60},
        "objects": [)" +
           PhysicsBox("box", 1.0, boxCollides ? std::vector<int>{1} : std::vector<int>{}) + ", " +
           R"({"name": "ground", "sprite": 0, "visible": false, "physics": {"shape": 1, "density": 0,
                "points": [[0, 0], [640, 0], [640, 32], [0, 32]]}}],
        "rooms": [{"name": "r", "speed": )" +
           std::to_string(roomSpeed) + R"(, "physics": true, "gravity_x": 0, "gravity_y": 10,
            "pixels_to_metres": 0.1, "instances": [
            {"x": 100, "y": 200, "object": 0, "id": 100001}, {"x": 0, "y": 300, "object": 1, "id": 100002}]}]})";
}

} // namespace

TEST_F(PhysicsTest, ABoxFallsOntoTheGroundAndItsCollisionEventRunsFirstInTheFrameOfImpact)
{
    LoadGame(FallingBoxGame(true));
    Run_StartGame();
    CInstance* box = Inst(100001);
    ASSERT_NE(Body(100001), nullptr);
    ASSERT_NE(Body(100002), nullptr);
    EXPECT_EQ(Body(100001)->GetType(), b2_dynamicBody);
    EXPECT_EQ(Body(100002)->GetType(), b2_staticBody);
    // In free fall each frame falls further than the one before; the ground stops that.
    int impactFrame = -1;
    float fallen = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        const float y = box->i_y;
        RunFrames(1);
        if (impactFrame < 0 && frame > 0 && box->i_y - y < fallen)
            impactFrame = g_FrameNumber - 1;
        fallen = box->i_y - y;
    }
    EXPECT_NEAR(box->i_y, 268.0f, 1.0f);
    EXPECT_NEAR(box->i_x, 100.0f, 0.01f);
    ASSERT_FALSE(Hits().empty());
    EXPECT_EQ(Hits().front().self, 100001);
    EXPECT_EQ(Hits().front().other, 100002);
    EXPECT_EQ(Hits().front().frame, impactFrame);
    EXPECT_GT(Hits().front().points, 0);
}

TEST_F(PhysicsTest, AnObjectWithoutCollisionEventsFallsThroughTheGround)
{
    LoadGame(FallingBoxGame(false));
    Run_StartGame();
    RunFrames(120);
    EXPECT_GT(Inst(100001)->i_y, 400.0f);
    EXPECT_TRUE(Hits().empty());
    // Neither object has partners: both fixtures carry category and mask 0.
    EXPECT_EQ(Body(100001)->GetFixtureList()->GetUserData().pointer, 0u);
}

// One frame of a box falling from rest: the distance it falls tells how many kit steps of which
// length the frame took (semi-implicit Euler: each step adds g·dt to the speed, then moves).
TEST_F(PhysicsTest, TheFrameStageCutsTheFrameIntoStepsOfTheUpdateSpeed)
{
    struct Case
    {
        int updateSpeed;
        std::vector<double> steps; // seconds
    };
    const Case cases[] = {
        {60, {1.0 / 60}},
        {120, {1.0 / 120, 1.0 / 120}},
        {90, {1.0 / 90, 0.5 / 90}},
        {30, {1.0 / 60}},
        {0, {}},
    };
    for (const Case& c : cases) {
        LoadGame(FallingBoxGame(false));
        Run_StartGame();
        Physics_CurrentWorld()->m_updateSpeed = c.updateSpeed;
        const float y0 = Body(100001)->GetPosition().y;
        Physics_CurrentWorld()->Step(60, false);
        double v = 0.0, y = 0.0;
        for (double dt : c.steps) {
            v += 10.0 * dt;
            y += v * dt;
        }
        EXPECT_NEAR(Body(100001)->GetPosition().y - y0, y, 1e-5) << "update speed " << c.updateSpeed;
        TearDown();
        SetUp();
    }
}

// The steps are counted whatever the update speed: from 2^24 steps a frame on, the frame's share
// no longer changes when 1 is taken from it as a float, and counting down that way never ended.
TEST(PhysicsSubSteps, AFrameHasWholeStepsAndAShorterLastOne)
{
    struct Row
    {
        int32_t updateSpeed, frameRate;
        int64_t count;
        float lastShare;
    };
    const Row rows[] = {
        {60, 60, 1, 1.0f},
        {1200, 60, 20, 1.0f},
        {90, 60, 2, 0.5f},
        {30, 60, 1, 0.5f},
        {100, 60, 2, 100.0f / 60.0f - 1.0f},
        {1'100'000'000, 60, 18'333'334, 1.0f}, // the share rounds to a whole float
        {INT32_MAX, 1, int64_t(1) << 31, 1.0f},
        {0, 60, 0, 1.0f},
        {60, 0, 0, 1.0f},
    };
    for (const Row& row : rows) {
        const PhysicsSubSteps steps = Physics_SubSteps(row.updateSpeed, row.frameRate);
        EXPECT_EQ(steps.count, row.count) << row.updateSpeed << " / " << row.frameRate;
        EXPECT_FLOAT_EQ(steps.lastShare, row.lastShare) << row.updateSpeed << " / " << row.frameRate;
    }
}

TEST_F(PhysicsTest, APausedWorldNeitherStepsNorWritesBackNorRaisesEvents)
{
    LoadGame(FallingBoxGame(true));
    Run_StartGame();
    RunFrames(80); // resting on the ground, colliding each frame
    ASSERT_FALSE(Hits().empty());
    CPhysicsWorld* world = Physics_CurrentWorld();
    world->m_paused = true;
    Hits().clear();
    Inst(100001)->i_y = 50.0f;
    const b2Vec2 before = Body(100001)->GetPosition();
    RunFrames(3);
    EXPECT_TRUE(Hits().empty());
    EXPECT_EQ(Inst(100001)->i_y, 50.0f);
    EXPECT_EQ(Body(100001)->GetPosition().y, before.y);
    // A frame rate of 0 skips the whole stage, paused or not.
    world->m_paused = false;
    world->Step(0, false);
    EXPECT_EQ(Body(100001)->GetPosition().y, before.y);
}

TEST_F(PhysicsTest, ABodyWhoseInstanceDiedBeforeTheStageIsDestroyedAndNotWrittenBack)
{
    LoadGame(FallingBoxGame(true));
    Run_StartGame();
    CInstance* box = Inst(100001);
    box->m_instFlags |= INST_DEAD;
    box->i_y = -5.0f;
    Physics_CurrentWorld()->Step(60, false);
    EXPECT_EQ(box->m_pPhysicsObject, nullptr);
    EXPECT_EQ(box->i_y, -5.0f);
    EXPECT_EQ(Physics_CurrentWorld()->Kit().GetBodyCount(), 1);
    box->m_instFlags &= ~INST_DEAD;
}
