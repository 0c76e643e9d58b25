// In process: the particle tables, creation, the four passes of a step and their random draws.
#include "support/Recording_Console.h"

#include "core/Game_Data_Reader.h"
#include "core/Random_Numbers.h"
#include "draw/Particle_Draw.h"
#include "draw/Particle_Main.h"
#include "draw/Particle_Simulation.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Drives the particle tables directly and advances time by calling ParticleSystem_Update, one call
// for each step. SetUp empties the tables, fixes the random seed and makes one system, ps, that
// the tests fill. It selects older data, so no layers or rooms are involved. Most expected values
// can be worked out by hand because FixedType gives types without random ranges.
class ParticleTest : public ::testing::Test
{
protected:
    int32_t ps = -1;

    void SetUp() override
    {
        g_IsVersion2Data = false;
        Particles_Reset();
        SetRandomSeed(7);
        ps = ParticleSystem_Create(-1, true);
    }
    void TearDown() override { Particles_Reset(); }

    // Particles are indexed in list order, so 0 is the oldest one still alive; the pointer should
    // be fetched again after a step.
    CParticle* Particle(int i) { return ParticleSystem_Get(ps)->particles[size_t(i)]; }

    // A type that neither moves nor draws a random number for any range.
    int32_t FixedType(int32_t life)
    {
        const int32_t t = ParticleType_Create();
        ParticleType_Life(t, life, life);
        return t;
    }
};

// Compares the complete generator state, so a draw whose result went unused still shows as a
// difference.
bool SameState(const RandomState& a, const RandomState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(ParticleTest, TypeSlotsAreReusedAndClearKeepsAdditiveAndUpperColourWords)
{
    const int32_t a = ParticleType_Create();
    const int32_t b = ParticleType_Create();
    const int32_t c = ParticleType_Create();
    ParticleType_Destroy(a);
    // The freed slot is handed out again before the table grows, and the slots of b and c stay as
    // they are.
    EXPECT_EQ(ParticleType_Create(), a);
    EXPECT_TRUE(ParticleType_Exists(b));
    EXPECT_TRUE(ParticleType_Exists(c));
    EXPECT_EQ(ParticleType_Count(), 3);

    // Six different words show how far the clear reaches: the first three return to white, the
    // last three keep 4, 5 and 6.
    const int32_t words[6] = {1, 2, 3, 4, 5, 6};
    ParticleType_Colours(b, 3, words, 6);
    ParticleType_Blend(b, true);
    ParticleType_Size(b, 3, 4, 5, 6);
    ParticleType_Clear(b);
    const CParticleType* t = ParticleType_Get(b);
    EXPECT_TRUE(t->additive);
    EXPECT_EQ(t->colourMode, 0);
    EXPECT_EQ(t->colour[0], 0xFFFFFF);
    EXPECT_EQ(t->colour[2], 0xFFFFFF);
    EXPECT_EQ(t->colour[3], 4);
    EXPECT_EQ(t->colour[5], 6);
    EXPECT_EQ(t->sizeMin, 1.0f);
    EXPECT_EQ(t->lifeMax, 100);
    EXPECT_EQ(t->gravDir, 270.0f);
    EXPECT_EQ(t->sprite, -1);
    EXPECT_TRUE(t->animate);
}

TEST_F(ParticleTest, EmitterSlotsTotalsAndSystemClear)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ParticleEmitter_Create(ps), i);
    ParticleEmitter_Destroy(ps, 1);
    // Destroying an empty slot must not lower the total again: 3 - 1 stays 2.
    ParticleEmitter_Destroy(ps, 1);
    EXPECT_EQ(ParticleEmitter_Count(), 2);
    EXPECT_FALSE(ParticleEmitter_Exists(ps, 1));
    EXPECT_EQ(ParticleEmitter_Create(ps), 1);
    EXPECT_EQ(ParticleEmitter_Count(), 3);
    // No second system exists yet, so ps + 1 is a bad index here; the next system is made only
    // afterwards.
    EXPECT_EQ(ParticleEmitter_Create(ps + 1), -1);

    const int32_t other = ParticleSystem_Create(-1, true);
    // Moves each setting away from its default first, so that the checks after the clear can fail.
    ParticleSystem_SetPosition(ps, 5, 6);
    ParticleSystem_SetDrawOrder(ps, false);
    ParticleSystem_SetAutoUpdate(ps, false);
    ParticleSystem_SetAutoDraw(ps, false);
    ParticleSystem_SetDepth(ps, 40);
    ParticlesCreate(ps, 0, 0, FixedType(5), 4);
    ParticleSystem_Clear(ps, true);
    const CParticleSystem* s = ParticleSystem_Get(ps);
    EXPECT_EQ(s->x, 0.0f);
    EXPECT_EQ(s->depth, 0.0f);
    EXPECT_TRUE(s->oldToNew);
    EXPECT_TRUE(s->automaticUpdate);
    EXPECT_TRUE(s->automaticDraw);
    EXPECT_TRUE(s->emitters.empty());
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);
    EXPECT_TRUE(ParticleSystem_Exists(other));
}

TEST_F(ParticleTest, DepthChangesQueueEachSystemOnce)
{
    const int32_t other = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(ps, 10);
    ParticleSystem_SetDepth(other, 5);
    // The system is already queued, so this replaces its depth and the queue stays at two entries.
    ParticleSystem_SetDepth(ps, 20);
    ASSERT_EQ(ParticleSystem_PendingDepthChanges().size(), 2u);
    EXPECT_EQ(ParticleSystem_Get(ps)->depth, 20.0f);
    ParticleSystem_ProcessDepthChanges();
    EXPECT_TRUE(ParticleSystem_PendingDepthChanges().empty());
}

// The emitter total counts live emitters only: clearing or destroying a system, or a reset
// between games, gives back its emitters; a reset also forgets queued depth changes, whose
// system indices the next game's systems take again.
TEST_F(ParticleTest, ClearingDestroyingAndResettingGiveBackEmittersAndQueuedDepths)
{
    const int32_t other = ParticleSystem_Create(-1, true);
    // Four emitters, of which one is destroyed, leave 3. Clearing ps gives back 2, and destroying
    // the other system gives back only its one live emitter, not its empty slot.
    for (int32_t system : {ps, ps, other, other})
        ParticleEmitter_Create(system);
    ParticleEmitter_Destroy(other, 0);
    ASSERT_EQ(ParticleEmitter_Count(), 3);
    ParticleSystem_Clear(ps, false);
    EXPECT_EQ(ParticleEmitter_Count(), 1);
    ParticleSystem_Destroy(other);
    EXPECT_EQ(ParticleEmitter_Count(), 0);

    ParticleEmitter_Create(ps);
    ParticleSystem_SetDepth(ps, 10);
    Particles_Reset();
    EXPECT_EQ(ParticleEmitter_Count(), 0);
    EXPECT_TRUE(ParticleSystem_PendingDepthChanges().empty());
}

TEST_F(ParticleTest, EmptyRangesTakeNoRandomDraw)
{
    const int32_t t = FixedType(10);
    // The maximum lies below the minimum; such a range counts as empty and gives the minimum, 0.4,
    // without a draw.
    ParticleType_Size(t, 0.4f, 0.3f, 0, 0);
    RandomState before, expected, after;
    // Takes one draw from the saved state to learn where the generator should end up, then rewinds
    // and creates the particle from the same starting point.
    GetRandomState(&before);
    RandomInt(100000); // the particle's own random value is the only draw
    GetRandomState(&expected);
    SetRandomState(&before);
    ParticlesCreate(ps, 0, 0, t, 1);
    GetRandomState(&after);
    EXPECT_EQ(Particle(0)->size, 0.4f);
    EXPECT_TRUE(SameState(after, expected));
    EXPECT_EQ(ParticleRandomRange(5, 5, 1), 5.0f);
}

// Each row steps a fresh particle of one type and checks it after some steps.
struct StepCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*setUp)(int32_t type);
    // Has to stay below the life of 10 that StepCases gives each type, or the particle is gone
    // before the check.
    int steps;
    void (*check)(const CParticle* p);
};

const StepCase kStepCases[] = {
    {"gravity from rest points down and adds its amount each step",
     [](int32_t t) { ParticleType_Gravity(t, 0.5f, 270); }, 3,
     [](const CParticle* p) {
         // The speeds are 0.5, 1.0 and 1.5, each raised before the move, and y grows downwards, so
         // the sum is 3.0.
         EXPECT_NEAR(p->direction, 270.0f, 1e-3);
         EXPECT_NEAR(p->speed, 1.5f, 1e-5);
         EXPECT_NEAR(p->y, 0.5f + 1.0f + 1.5f, 1e-4);
     }},
    {"a two-colour type moves from colour 1 towards colour 2",
     [](int32_t t) {
         // Halfway from 0 to 0xFF is 127.5, which comes out as 128, or 0x80.
         const int32_t words[2] = {0x000000, 0x0000FF};
         ParticleType_Colours(t, 1, words, 2);
     },
     5, [](const CParticle* p) { EXPECT_EQ(p->colour, 0x000080); }},
    {"alpha 1 to 0 is a half at half life",
     [](int32_t t) { ParticleType_Alpha(t, 1.0f, 0.5f, 0.0f); }, 5,
     [](const CParticle* p) { EXPECT_FLOAT_EQ(p->alpha, 0.5f); }},
    {"three alphas pass through the middle one",
     [](int32_t t) { ParticleType_Alpha(t, 1.0f, 0.25f, 0.0f); }, 5,
     [](const CParticle* p) { EXPECT_FLOAT_EQ(p->alpha, 0.25f); }},
    {"size grows and never goes below 0", [](int32_t t) { ParticleType_Size(t, 0.2f, 0.2f, -0.1f, 0); }, 4,
     [](const CParticle* p) { EXPECT_EQ(p->size, 0.0f); }},
    {"speed and direction increments accumulate",
     [](int32_t t) {
         // Both increments apply before the move: the first step has speed 2 at 90 degrees, the
         // second speed 3 at 180.
         ParticleType_Speed(t, 1, 1, 1, 0);
         ParticleType_Direction(t, 0, 0, 90, 0);
     },
     2,
     [](const CParticle* p) {
         EXPECT_FLOAT_EQ(p->speed, 3.0f);
         EXPECT_FLOAT_EQ(p->direction, 180.0f);
         EXPECT_NEAR(p->x, -3.0f, 1e-4); // 2 up, then 3 left
         EXPECT_NEAR(p->y, -2.0f, 1e-4);
     }},
};

TEST_F(ParticleTest, StepCases)
{
    for (const StepCase& c : kStepCases) {
        SCOPED_TRACE(c.name);
        // Leaves the new particle as the only one, so that Particle(0) is the one under test.
        ParticleSystem_ClearParticles(ps);
        const int32_t t = FixedType(10);
        c.setUp(t);
        ParticlesCreate(ps, 0, 0, t, 1);
        EXPECT_EQ(Particle(0)->colour, ParticleType_Get(t)->colour[0]) << "a new particle starts at colour 1";
        for (int i = 0; i < c.steps; ++i)
            ParticleSystem_Update(ps);
        ASSERT_EQ(ParticleSystem_ParticleCount(ps), 1);
        c.check(Particle(0));
    }
}

TEST_F(ParticleTest, LifeDeathSpawnsAndStreams)
{
    const int32_t spark = FixedType(3);
    // Dies in the first update and leaves three sparks, whose own life of 3 keeps them in the list
    // for the count.
    const int32_t shell = FixedType(1);
    ParticleType_Death(shell, 3, spark);
    ParticlesCreate(ps, 4, 5, shell, 1);
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 3) << "a life-1 particle is gone after one step, its sparks remain";
    EXPECT_EQ(Particle(0)->type, spark);
    EXPECT_EQ(Particle(0)->age, 1) << "particles spawned in the pass are aged in it";

    ParticleSystem_ClearParticles(ps);
    const int32_t e = ParticleEmitter_Create(ps);
    ParticleEmitter_SetRegion(ps, e, 10, 20, 30, 40, 1, 1);
    // Ten steps of 3 give 30 only because a batch is not aged in the step that streams it: a
    // particle aged ten times would have reached its life of 10 and gone.
    ParticleEmitter_SetStream(ps, e, FixedType(10), 3);
    for (int i = 0; i < 10; ++i)
        ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 30);
    for (int i = 0; i < 30; ++i) {
        const CParticle* p = Particle(i);
        EXPECT_TRUE(p->x >= 10 && p->x <= 20 && p->y >= 30 && p->y <= 40) << p->x << ", " << p->y;
    }
}

TEST_F(ParticleTest, BadIndicesWriteTheirConsoleTexts)
{
    RecordingConsole console;
    // Type 0 does not exist either, yet only the system is reported, so that check comes first.
    ParticlesCreate(ps + 1, 0, 0, 0, 1);
    ParticlesCreate(ps, 0, 0, 99, 1);
    ParticleEmitter_SetStream(ps + 1, 0, 0, 1);
    ParticleEmitter_SetStream(ps, 4, 0, 1);
    EXPECT_EQ(console.text, "part_particles_create :: particle system does not exist!\n"
                            "part_particles_create :: particle type does not exist!\n"
                            "part_emitter_stream :: particle system does not exist!\n"
                            "part_emitter_stream :: specified emitter does not exist\n");
}

TEST_F(ParticleTest, StepSpawnOfOwnTypeRaisesAndTheDeadStayRemoved)
{
    // The two short-lived particles come before the self-spawning one in the list, so they have
    // already died when the error is raised.
    const int32_t t = FixedType(1);
    const int32_t self = FixedType(5);
    ParticleType_Step(self, 1, self);
    ParticlesCreate(ps, 0, 0, t, 2);
    ParticlesCreate(ps, 0, 0, self, 1);
    EXPECT_THROW(ParticleSystem_Update(ps), ZqTQLException);
    // The list starts with 3 and loses 2, so dead particles are removed even when the update ends
    // in an exception.
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 1) << "the two that died before the error are gone";
}

TEST_F(ParticleTest, TypesThatDieIntoEachOtherEndThePassAtTheBound)
{
    // With life 0 each particle dies in the pass that spawns it. One a leaves one b, which leaves
    // two a, so the number doubles each round and only the bound ends the pass.
    const int32_t a = FixedType(0);
    const int32_t b = FixedType(0);
    ParticleType_Death(a, 1, b);
    ParticleType_Death(b, 2, a);
    ParticlesCreate(ps, 0, 0, a, 1);
    RecordingConsole console;
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);
    EXPECT_NE(console.text.find("spawned more than 100000 particles"), std::string::npos) << console.text;
    // The first line break found is also the last character, so exactly one line was written.
    EXPECT_EQ(console.text.find('\n'), console.text.size() - 1) << "one line per pass";
    ParticleSystem_Update(ps);
}

TEST_F(ParticleTest, OlderRoomsFindTheAutomaticallyDrawnSystemsByDepth)
{
    // 5.0 and 5.005 must count as separate depths, and 20 is the largest but belongs to the system
    // that is not drawn automatically, so the maximum is 10.
    const float depths[] = {10.0f, 5.0f, 5.005f, -3.0f, 20.0f};
    // The fixture's own system has depth 0 and would otherwise be among the depths searched.
    ParticleSystem_Destroy(ps);
    for (float depth : depths) {
        const int32_t s = ParticleSystem_Create(-1, true);
        ParticleSystem_Get(s)->depth = depth;
        ParticleSystem_SetAutoDraw(s, depth != 20.0f);
    }
    EXPECT_EQ(ParticleSystem_MaxDepth(), 10.0f);
    // The search is strictly below the given depth, so passing each answer back in walks the
    // systems from far to near.
    EXPECT_EQ(ParticleSystem_NextDepthBelow(10.0f), 5.005f);
    EXPECT_EQ(ParticleSystem_NextDepthBelow(5.005f), 5.0f);
    // Nothing lies below the lowest depth, and -1e9 reports that; an empty table gives the same
    // value as its maximum.
    EXPECT_EQ(ParticleSystem_NextDepthBelow(-3.0f), -1e9f);
    Particles_Reset();
    EXPECT_EQ(ParticleSystem_MaxDepth(), -1e9f);
}

} // namespace
