// The simple effects: their two systems and 35 types, the time scale and the size variants.
#include "core/Frame_Timer.h"
#include "core/Game_Data_Reader.h"
#include "core/Random_Numbers.h"
#include "draw/Particle_Effects.h"
#include "draw/Particle_Main.h"
#include "draw/Particle_Simulation.h"
#include "game/Run_Loop.h"
#include "game/Room.h"

#include <gtest/gtest.h>

namespace {

// Starts effects and reads the results from the particle tables. Effects make their systems and
// types when first needed, so the tests look at them only after an EffectCreate call. The results
// depend on global state, namely the frame rate, the random seed and the current room, which SetUp
// fixes before each test.
class EffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_IsVersion2Data = true;
        // Without a current room rain makes no particles, which the last test relies on.
        g_pCurrentRoom = nullptr;
        Particles_Reset();
        SetRandomSeed(3);
        g_FrameTimer.SetFPS(60);
        g_Fps = 60;
    }
    void TearDown() override
    {
        Particles_Reset();
        g_FrameTimer.SetFPS(0);
        g_Fps = 0;
    }
};

TEST_F(EffectTest, ClearBeforeAnyEffectAndAfterAResetLeavesOtherSystemsAlone)
{
    int32_t ps = ParticleSystem_Create(-1, true);
    ParticlesCreate(ps, 0, 0, ParticleType_Create(), 2);
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 2);

    // The effect systems took slots 1 and 2; after a reset those slots belong to the game.
    EffectCreate(false, 1, 0, 0, 0, 0);
    Particles_Reset();
    // Three systems fill slots 0 to 2, so both slots the effects held before the reset now belong
    // to others.
    for (int i = 0; i < 3; ++i) {
        ps = ParticleSystem_Create(-1, true);
        ParticlesCreate(ps, 0, 0, ParticleType_Create(), 2);
    }
    Effect_Clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ParticleSystem_ParticleCount(i), 2);
}

TEST_F(EffectTest, AtSixtyStepsAMediumExplosionMovesAtHalfSpeedForTwiceTheSteps)
{
    EXPECT_FLOAT_EQ(Effect_TimeScale(), 0.5f);
    EffectCreate(false, 0, 100, 100, 1, 255);
    // One effect is enough to make the whole set of types.
    EXPECT_EQ(ParticleType_Count(), 35);
    const CParticleType* main = ParticleType_Get(2);
    EXPECT_EQ(main->shape, 10);
    EXPECT_FLOAT_EQ(main->speedMin, 2.0f);
    EXPECT_FLOAT_EQ(main->speedIncr, -0.09f);
    EXPECT_EQ(main->lifeMin, 24);
    EXPECT_EQ(main->lifeMax, 34);
    EXPECT_EQ(ParticleType_Get(0)->shape, 0) << "the small explosion is left as made";

    const int32_t upper = Effect_UpperSystem();
    ASSERT_EQ(ParticleSystem_ParticleCount(upper), 21);
    const CParticleSystem* ps = ParticleSystem_Get(upper);
    EXPECT_EQ(ps->particles[0]->colour, 255);
    EXPECT_EQ(ps->particles[20]->colour, 0) << "the smoke is black and made last";
    EXPECT_EQ(ps->depth, -15000.0f);
    EXPECT_EQ(ParticleSystem_Get(Effect_LowerSystem())->depth, 50.0f);

    // The first argument selects the lower system, which therefore holds just this one particle.
    EffectCreate(true, 6, 0, 0, 5, 0xFFFFFF);
    EXPECT_EQ(ParticleType_Get(22)->shape, 4) << "size 5 makes the medium star";
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_LowerSystem()), 1);
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_ParticleCount(upper), 0);
}

TEST_F(EffectTest, TheSmallStarIsAlwaysSizeZeroPointFourAndTypesReturnAfterAReset)
{
    g_Fps = 20;
    // The scale stops at 1: 60 steps give 0.5, and the same proportion would give 1.5 at 20.
    EXPECT_FLOAT_EQ(Effect_TimeScale(), 1.0f);
    EffectCreate(false, 6, 0, 0, 0, 0);
    EXPECT_EQ(ParticleSystem_Get(Effect_UpperSystem())->particles[0]->size, 0.4f);
    // The effect systems stay while their types go, so the next effect has to notice the loss and
    // make all 35 again.
    ParticleType_DestroyAll();
    EffectCreate(false, 1, 0, 0, 0, 0);
    EXPECT_EQ(ParticleType_Count(), 35);
    EffectCreate(false, 10, 0, 0, 2, 0);
    // One particle from the star and one from effect 1; the rain call adds nothing.
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_UpperSystem()), 2) << "rain needs a room";
}

} // namespace
