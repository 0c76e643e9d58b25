// The particle system on its own, in a rigid-body world without a room: behaviours with closed
// forms (wall particles, rigid groups, the speed cap, colour mixing), marking and removing
// particles, groups joined and emptied, particles and bodies, and inputs that must not blow up.
#include "core/Worker_Pool.h"
#include "physics/Particle_System.h"
#include "physics/Particle_Triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace {

constexpr float kStep = 1.0f / 60.0f;

struct Scene
{
    b2World world{b2Vec2(0.0f, 10.0f)};
    CPhysicsParticles particles;

    Scene() { particles.SetRadius(0.05f); }

    b2Body* Box(float cx, float cy, float hw, float hh, b2BodyType type = b2_staticBody, float density = 1.0f)
    {
        b2BodyDef def;
        def.type = type;
        def.position.Set(cx, cy);
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(hw, hh);
        body->CreateFixture(&box, density);
        return body;
    }

    PhysicsParticleGroup* Group(float cx, float cy, float hw, float hh, uint32_t flags = 0, uint32_t groupFlags = 0,
                                float angularVelocity = 0.0f)
    {
        PhysicsParticleGroupDef def;
        auto box = std::make_unique<b2PolygonShape>();
        box->SetAsBox(hw, hh);
        def.shape = std::move(box);
        def.position.Set(cx, cy);
        def.flags = flags;
        def.groupFlags = groupFlags;
        def.angularVelocity = angularVelocity;
        return particles.CreateGroup(def);
    }

    int32_t Particle(float x, float y, uint32_t flags = 0, b2Vec2 velocity = b2Vec2(0.0f, 0.0f),
                     PhysicsParticleColour colour = PhysicsParticleColour())
    {
        PhysicsParticleDef def;
        def.flags = flags;
        def.position.Set(x, y);
        def.velocity = velocity;
        def.colour = colour;
        return particles.Create(def);
    }

    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            particles.Solve(kStep, world);
            particles.RecordBodyTransforms(world);
            world.Step(kStep, 10, 10);
        }
    }
};

} // namespace

TEST(ParticleSystem, WallParticlesNeverMoveWhateverPressesOnThem)
{
    Scene s;
    s.Box(0.0f, 1.0f, 2.0f, 0.1f);
    std::vector<int32_t> walls;
    for (int i = 0; i < 10; ++i)
        walls.push_back(s.Particle(-0.4f + 0.075f * float(i), 0.5f, PARTICLE_WALL));
    // Water falls onto the row of wall particles and piles on it.
    s.Group(0.0f, 0.2f, 0.3f, 0.2f);
    std::vector<b2Vec2> before;
    for (int32_t i : walls)
        before.push_back(s.particles.m_positions[size_t(i)]);
    s.Steps(120);
    for (size_t k = 0; k < walls.size(); ++k) {
        EXPECT_EQ(s.particles.m_positions[size_t(walls[k])].x, before[k].x);
        EXPECT_EQ(s.particles.m_positions[size_t(walls[k])].y, before[k].y);
    }
}

TEST(ParticleSystem, ARigidGroupKeepsItsShapeAndTurnsAtItsAngularVelocity)
{
    Scene s;
    s.world.SetGravity(b2Vec2(0.0f, 0.0f));
    const float omega = 2.0f;
    PhysicsParticleGroup* group = s.Group(1.0f, 1.0f, 0.3f, 0.2f, 0, PARTICLE_GROUP_RIGID, omega);
    ASSERT_GT(group->Count(), 20);
    const std::vector<b2Vec2> start(s.particles.m_positions.begin(), s.particles.m_positions.end());
    // Each step turns the group by its angular velocity at the step's start (as the velocity is
    // read back from the particles' chords, it slowly falls: 1 % over these steps).
    for (int step = 0; step < 45; ++step) {
        const float angle = group->transform.q.GetAngle();
        const float w = s.particles.Statistics(*group).angularVelocity;
        s.Steps(1);
        ASSERT_NEAR(group->transform.q.GetAngle() - angle, w * kStep, 1e-5f) << step;
    }
    EXPECT_NEAR(s.particles.Statistics(*group).angularVelocity, omega, 0.02f * omega);
    float worst = 0.0f;
    for (int32_t i = group->first; i < group->last; ++i)
        for (int32_t j = i + 1; j < group->last; ++j)
            worst = std::max(worst, std::fabs(b2Distance(s.particles.m_positions[size_t(i)], s.particles.m_positions[size_t(j)]) -
                                              b2Distance(start[size_t(i)], start[size_t(j)])));
    EXPECT_LT(worst, 1e-4f);
}

TEST(ParticleSystem, NoParticleMovesMoreThanADiameterAStep)
{
    Scene s;
    s.world.SetGravity(b2Vec2(0.0f, 0.0f));
    const int32_t fast = s.Particle(0.0f, 0.0f, 0, b2Vec2(1000.0f, -2000.0f));
    s.Steps(1);
    EXPECT_NEAR(b2Distance(s.particles.m_positions[size_t(fast)], b2Vec2(0.0f, 0.0f)), 0.1f, 1e-5f);
    // Not even into a thin fixture: an edge stops it from either side.
    Scene t;
    t.world.SetGravity(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    b2Body* body = t.world.CreateBody(&def);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    body->CreateFixture(&edge, 0.0f);
    const int32_t down = t.Particle(0.0f, -0.15f, 0, b2Vec2(0.0f, 1000.0f));
    const int32_t up = t.Particle(0.5f, 0.15f, 0, b2Vec2(0.0f, -1000.0f));
    t.Steps(30);
    EXPECT_LT(t.particles.m_positions[size_t(down)].y, 0.0f);
    EXPECT_GT(t.particles.m_positions[size_t(up)].y, 0.0f);
}

TEST(ParticleSystem, DeletingMarksAndTheNextSolveRemoves)
{
    Scene s;
    s.world.SetGravity(b2Vec2(0.0f, 0.0f));
    PhysicsParticleGroup* a = s.Group(0.0f, 0.0f, 0.2f, 0.2f);
    PhysicsParticleGroup* b = s.Group(5.0f, 0.0f, 0.2f, 0.2f);
    const int32_t perGroup = a->Count(), single = s.Particle(9.0f, 9.0f);
    const int32_t count = s.particles.Count();
    s.particles.Destroy(0);
    s.particles.Destroy(count); // no such particle
    s.particles.Destroy(-1);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    s.particles.DestroyInShape(circle, b2Transform(b2Vec2(9.0f, 9.0f), b2Rot(0.0f)));
    s.particles.DestroyGroup(b);
    EXPECT_EQ(s.particles.Count(), count);
    EXPECT_TRUE(s.particles.m_flags[0] & PARTICLE_ZOMBIE);
    EXPECT_TRUE(s.particles.m_flags[size_t(single)] & PARTICLE_ZOMBIE);
    EXPECT_EQ(a->Count(), perGroup);
    EXPECT_EQ(s.particles.GroupCount(), 2);
    s.Steps(1);
    EXPECT_EQ(s.particles.Count(), perGroup - 1);
    EXPECT_EQ(a->first, 0);
    EXPECT_EQ(a->Count(), perGroup - 1);
    EXPECT_EQ(s.particles.GroupCount(), 1) << "the deleted group goes with its particles";
    // A group a handle still names stays when its last particle goes.
    for (int32_t i = 0; i < s.particles.Count(); ++i)
        s.particles.Destroy(i);
    s.Steps(1);
    EXPECT_EQ(s.particles.Count(), 0);
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(s.particles.GroupCount(), 1);
}

TEST(ParticleSystem, ColourMixingIsSymmetricAndKeepsTheColoursSum)
{
    Scene s;
    s.world.SetGravity(b2Vec2(0.0f, 0.0f));
    const int32_t a = s.Particle(0.0f, 0.0f, PARTICLE_COLOUR_MIXING, b2Vec2(0.0f, 0.0f), {200, 10, 0, 255});
    const int32_t b = s.Particle(0.05f, 0.0f, PARTICLE_COLOUR_MIXING, b2Vec2(0.0f, 0.0f), {0, 30, 101, 55});
    const int32_t plain = s.Particle(0.0f, 0.05f, 0, b2Vec2(0.0f, 0.0f), {9, 9, 9, 9});
    s.Steps(1);
    const PhysicsParticleColour ca = s.particles.m_colours[size_t(a)], cb = s.particles.m_colours[size_t(b)];
    EXPECT_EQ(ca.r + cb.r, 200);
    EXPECT_EQ(ca.g + cb.g, 40);
    EXPECT_EQ(ca.b + cb.b, 101);
    EXPECT_EQ(ca.a + cb.a, 310);
    EXPECT_EQ(ca.r, 100);
    EXPECT_EQ(cb.r, 100);
    EXPECT_EQ(s.particles.m_colours[size_t(plain)].r, 9) << "only mixing particles mix";
    // Swapping the two gives the swapped result.
    Scene t;
    t.world.SetGravity(b2Vec2(0.0f, 0.0f));
    const int32_t a2 = t.Particle(0.0f, 0.0f, PARTICLE_COLOUR_MIXING, b2Vec2(0.0f, 0.0f), {0, 30, 101, 55});
    const int32_t b2 = t.Particle(0.05f, 0.0f, PARTICLE_COLOUR_MIXING, b2Vec2(0.0f, 0.0f), {200, 10, 0, 255});
    t.Steps(1);
    EXPECT_EQ(t.particles.m_colours[size_t(a2)].g + t.particles.m_colours[size_t(b2)].g, 40);
    // The same pair the other way round ends mirrored, but for rounding an odd difference down.
    EXPECT_LE(std::abs(t.particles.m_colours[size_t(a2)].b - cb.b), 1);
    EXPECT_LE(std::abs(t.particles.m_colours[size_t(b2)].b - ca.b), 1);
    EXPECT_EQ(t.particles.m_colours[size_t(a2)].r, cb.r);
}

TEST(ParticleSystem, GroupsFillTheirShapeOnTheLatticeAndJoinAtTheEnd)
{
    Scene s;
    s.particles.SetRadius(0.1f); // lattice step 0.15
    PhysicsParticleGroup* a = s.Group(0.0f, 0.0f, 0.3f, 0.3f, PARTICLE_SPRING);
    EXPECT_EQ(a->Count(), 25) << "-0.3 to 0.3 in steps of 0.15, both edges on the lattice";
    EXPECT_FLOAT_EQ(s.particles.ParticleMass(), 0.15f * 0.15f);
    const int32_t single = s.Particle(3.0f, 3.0f);
    PhysicsParticleGroup* b = s.Group(0.5f, 0.0f, 0.15f, 0.3f, PARTICLE_SPRING);
    const size_t pairsBefore = s.particles.Pairs().size();
    s.particles.JoinGroups(b, a);
    // The joined group's particles lie at the end, the single particle first.
    EXPECT_EQ(s.particles.m_positions[0].x, 3.0f);
    (void)single;
    EXPECT_EQ(b->first, 1);
    EXPECT_EQ(b->last, s.particles.Count());
    EXPECT_EQ(s.particles.GroupCount(), 1);
    EXPECT_GT(s.particles.Pairs().size(), pairsBefore) << "springs across the two";
    for (const ParticlePair& p : s.particles.Pairs())
        EXPECT_LT(b2Distance(s.particles.m_positions[size_t(p.a)], s.particles.m_positions[size_t(p.b)]), 0.2f);
    // A shape too large for the lattice makes no group; one without a shape an empty group.
    EXPECT_EQ(s.Group(0.0f, 0.0f, 1000.0f, 1.0f), nullptr);
    PhysicsParticleGroupDef empty;
    PhysicsParticleGroup* none = s.particles.CreateGroup(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Count(), 0);
}

TEST(ParticleSystem, ASquareLatticeMakesTwoTrianglesASquare)
{
    std::vector<TriangulationPoint> points;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            points.push_back({b2Vec2(0.075f * float(x), 0.075f * float(y)), int32_t(points.size())});
    std::set<std::set<int32_t>> triangles;
    int emitted = 0;
    Particle_Triangulate(points, 0.0375f, [&](int32_t a, int32_t b, int32_t c) {
        triangles.insert({a, b, c});
        ++emitted;
    });
    EXPECT_EQ(emitted, 2 * 4 * 3);
    EXPECT_EQ(triangles.size(), size_t(emitted));
}

TEST(ParticleSystem, ParticlesPileOnOnePointWithoutBlowingUp)
{
    Scene s;
    s.Box(0.0f, 1.0f, 2.0f, 0.1f);
    for (int i = 0; i < 2000; ++i)
        s.Particle(0.0f, 0.0f);
    s.Steps(1);
    EXPECT_LE(s.particles.ContactCount(), size_t(2 * 64 * 2000));
    s.Steps(30);
    for (const b2Vec2& p : s.particles.m_positions)
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    float spread = 0.0f;
    for (const b2Vec2& p : s.particles.m_positions)
        spread = std::max(spread, std::fabs(p.x));
    EXPECT_GT(spread, 0.1f) << "they push apart";
}

TEST(ParticleSystem, AMovingBodyPushesParticlesAndParticlesPushADynamicOne)
{
    // A paddle sweeping at 3 m/s through two floating particles carries them before it (the kit
    // has them at 2.42 m when the paddle's middle is at 2 m).
    Scene s;
    s.world.SetGravity(b2Vec2(0.0f, 0.0f));
    b2Body* paddle = s.Box(0.0f, 0.0f, 0.1f, 0.5f, b2_kinematicBody);
    paddle->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    s.Particle(0.5f, 0.0f);
    s.Particle(0.5f, 0.3f);
    for (int step = 1; step <= 40; ++step) {
        s.Steps(1);
        for (const b2Vec2& p : s.particles.m_positions)
            ASSERT_GT(p.x, paddle->GetPosition().x + 0.05f) << "no particle falls behind the paddle's face";
    }
    for (const b2Vec2& p : s.particles.m_positions)
        EXPECT_NEAR(p.x, 2.42f, 0.05f);
    // A light box in water is pushed up.
    Scene w;
    w.Box(0.0f, 0.1f, 1.0f, 0.1f);
    w.Box(-1.0f, -1.0f, 0.1f, 1.0f);
    w.Box(1.0f, -1.0f, 0.1f, 1.0f);
    w.Group(0.0f, -0.25f, 0.85f, 0.25f);
    b2Body* box = w.Box(0.0f, -1.0f, 0.1f, 0.1f, b2_dynamicBody, 0.3f);
    w.Steps(240);
    EXPECT_LT(box->GetPosition().y, -0.3f) << "it floats on the water instead of sinking to the floor";
}

// A scene of a few thousand particles with every behaviour, so that every job of the solve has
// many pieces: the particle ranges, the row pieces of the neighbour search and the even and odd
// contact pieces are spread over the threads, and what they leave must be the same to the bit.
TEST(ParticleSystem, ResultsDoNotDependOnTheNumberOfThreads)
{
    struct Outcome
    {
        std::vector<b2Vec2> positions, velocities;
        std::vector<uint32_t> colours;
        uint64_t piecesOnThreads = 0;
    };
    const auto run = [](int threads) {
        WorkerPool workers(threads);
        Scene s;
        s.particles.SetRadius(0.025f);
        s.particles.SetWorkers(&workers);
        s.Box(0.0f, 0.1f, 2.0f, 0.1f);
        s.Box(-2.1f, -1.5f, 0.1f, 1.6f);
        s.Box(2.1f, -1.5f, 0.1f, 1.6f);
        const auto coloured = [&](PhysicsParticleGroup* group, PhysicsParticleColour colour) {
            for (int32_t i = group->first; i < group->last; ++i)
                s.particles.m_colours[size_t(i)] = colour;
        };
        s.particles.RequestColours();
        coloured(s.Group(-1.3f, -0.7f, 0.6f, 0.5f, PARTICLE_VISCOUS | PARTICLE_TENSILE | PARTICLE_COLOUR_MIXING),
                 {255, 0, 0, 255});
        coloured(s.Group(-0.1f, -0.7f, 0.5f, 0.5f, PARTICLE_COLOUR_MIXING), {0, 0, 255, 255});
        s.Group(0.9f, -0.5f, 0.4f, 0.3f, PARTICLE_POWDER);
        s.Group(0.0f, -1.8f, 0.3f, 0.3f, PARTICLE_ELASTIC | PARTICLE_SPRING, PARTICLE_GROUP_SOLID);
        s.Group(1.5f, -1.8f, 0.2f, 0.2f, 0, PARTICLE_GROUP_RIGID);
        for (int i = 0; i < 12; ++i)
            s.Particle(1.45f + 0.04f * float(i), -0.1f, PARTICLE_WALL);
        s.Box(-1.0f, -2.2f, 0.15f, 0.15f, b2_dynamicBody, 0.5f);
        EXPECT_GT(s.particles.Count(), 2000);
        s.Steps(20);
        for (int32_t i = 0; i < s.particles.Count(); i += 97)
            s.particles.Destroy(i);
        s.Steps(40);
        Outcome out;
        out.positions.assign(s.particles.m_positions.begin(), s.particles.m_positions.end());
        out.velocities.assign(s.particles.m_velocities.begin(), s.particles.m_velocities.end());
        for (const PhysicsParticleColour& c : s.particles.m_colours)
            out.colours.push_back(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24);
        out.piecesOnThreads = workers.PiecesTakenByThreads();
        return out;
    };
    const Outcome one = run(1);
    for (int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        const Outcome many = run(threads);
        EXPECT_GT(many.piecesOnThreads, 0u) << "the jobs were spread over the threads";
        ASSERT_EQ(one.positions.size(), many.positions.size());
        for (size_t i = 0; i < one.positions.size(); ++i) {
            ASSERT_EQ(one.positions[i].x, many.positions[i].x) << i;
            ASSERT_EQ(one.positions[i].y, many.positions[i].y) << i;
            ASSERT_EQ(one.velocities[i].x, many.velocities[i].x) << i;
            ASSERT_EQ(one.velocities[i].y, many.velocities[i].y) << i;
        }
        EXPECT_EQ(one.colours, many.colours);
    }
}

// Water at rest on a thin floor keeps lying on it when the radius changes under it, larger or
// smaller: the particles' cells are found again with the new size before the floor looks for them.
TEST(ParticleSystem, WaterStaysOnItsFloorWhenTheRadiusChanges)
{
    for (float radius : {0.1f, 0.025f}) {
        SCOPED_TRACE(radius);
        Scene s;
        s.world.SetGravity(b2Vec2(0.0f, 8.0f));
        s.particles.SetRadius(0.04f);
        s.Box(2.0f, 6.02f, 1.5f, 0.02f); // the floor's top at 6 m
        s.Box(0.75f, 4.0f, 0.25f, 2.5f);
        s.Box(3.25f, 4.0f, 0.25f, 2.5f);
        s.Group(2.0f, 5.2f, 0.975f, 0.8f);
        s.Steps(120);
        s.particles.SetRadius(radius);
        s.Steps(180);
        // The larger water overflows the walls; what falls outside them is not counted.
        int below = 0;
        for (const b2Vec2& p : s.particles.m_positions)
            below += p.y > 6.0f && p.x > 1.0f && p.x < 3.0f;
        EXPECT_EQ(below, 0);
    }
}
