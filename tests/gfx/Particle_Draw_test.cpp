// Particle systems drawn with the runner's own shape textures into the offscreen frame and read
// back: placement, additive blending and batching.
#include "Gfx_Fixture.h"

#include "core/Game_Data_Reader.h"
#include "draw/Particle_Draw.h"
#include "draw/Particle_Main.h"
#include "draw/Particle_Simulation.h"
#include "shell/Embedded_Blocks.h"

namespace {

class ParticleDrawTest : public GfxTest
{
public:
    int32_t ps = -1;

    void SetUp() override
    {
        GfxTest::SetUp();
        g_IsVersion2Data = false;
        SetEmbeddedBlocks(EmbeddedBlocks_Image());
        Particles_Reset();
        Particles_CreateTextures();
        ps = ParticleSystem_Create(-1, true);
        ClearTargets(Rgba(0, 0, 128), 1.0f, 0, 7);
        // Room for every test's quads, so that no batch is submitted to grow the buffer.
        std::memset(AllocVerts(PRIM_TRIANGLELIST, nullptr, 24, 1024), 0, 24 * 1024);
        FlushVerts();
    }
    void TearDown() override
    {
        Particles_Shutdown();
        GfxTest::TearDown();
    }

    // A square of colour at scale 0.25: 16 x 16 pixels, the square itself 0.9 of that.
    int32_t SquareType(int32_t colour, bool additive)
    {
        const int32_t t = ParticleType_Create();
        ParticleType_Shape(t, 2);
        ParticleType_Size(t, 0.25f, 0.25f, 0, 0);
        ParticleType_Colours(t, 0, &colour, 1);
        ParticleType_Blend(t, additive);
        return t;
    }
};

TEST_F(ParticleDrawTest, ASquareLandsAtItsTruncatedPositionInItsColour)
{
    ParticlesCreate(ps, 20.9f, 30.9f, SquareType(0x0000FF, false), 1);
    ParticleSystem_Draw(ps);
    FlushVerts();
    const uint32_t red = Rgba(255, 0, 0);
    EXPECT_EQ(Pixel(20, 30), red);
    EXPECT_EQ(Pixel(13, 23), red);
    EXPECT_EQ(Pixel(26, 36), red);
    // Drawn at (21, 31) the square would reach these pixels.
    EXPECT_EQ(Pixel(27, 30), Rgba(0, 0, 128));
    EXPECT_EQ(Pixel(20, 37), Rgba(0, 0, 128));
}

TEST_F(ParticleDrawTest, AnAdditiveTypeSwitchesTheBlendAndTheSystemEndsNormal)
{
    ParticlesCreate(ps, 16, 32, SquareType(0x0000FF, true), 1);
    ParticlesCreate(ps, 48, 32, SquareType(0x0000FF, false), 1);
    ParticleSystem_Draw(ps);
    FlushVerts();
    EXPECT_EQ(Pixel(16, 32), Rgba(255, 0, 128)) << "added to the background";
    EXPECT_EQ(Pixel(48, 32), Rgba(255, 0, 0)) << "blended over it";
    EXPECT_EQ(StateBlockGetRenderState(RS_DESTBLEND), 6u);

    ParticleSystem_ClearParticles(ps);
    ParticlesCreate(ps, 16, 32, SquareType(0x00FF00, true), 1);
    ParticleSystem_Draw(ps);
    EXPECT_EQ(StateBlockGetRenderState(RS_DESTBLEND), 6u) << "also when the last particle was additive";
}

TEST_F(ParticleDrawTest, ASystemOfOneShapeTakesOneSubmission)
{
    const int32_t t = SquareType(0xFFFFFF, false);
    for (int i = 0; i < 50; ++i)
        ParticlesCreate(ps, float(i), float(i), t, 1);
    const int before = g_DrawCallCount;
    ParticleSystem_Draw(ps);
    FlushVerts();
    EXPECT_EQ(g_DrawCallCount - before, 1);
}

} // namespace
