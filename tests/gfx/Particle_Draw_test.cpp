// Particle systems drawn with the runner's own shape textures into the offscreen frame and read
// back: placement, additive blending and batching.
#include "Gfx_Fixture.h"

#include "core/Game_Data_Reader.h"
#include "draw/Particle_Draw.h"
#include "draw/Particle_Main.h"
#include "draw/Particle_Simulation.h"
#include "gfx/Embedded_Blocks.h"
#include "gfx/Texture_Table.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

namespace {

// Draws small particle systems over a dark blue target and checks the pixels read back. SetUp
// gives each test freshly reset particle state, the shape textures and an empty system in ps; a
// test adds particles of its own types, draws the system and flushes before reading.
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
        // The zeroed vertices all coincide, so the triangles submitted here cover no pixels and
        // leave the blue background intact.
        FlushVerts();
    }
    void TearDown() override
    {
        // Particles are shut down before the base fixture, the reverse of SetUp.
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

// The position 20.9, 30.9 becomes 20, 30. The square's half side is 16 x 0.9 / 2 = 7.2, so it
// spans x 12.8 to 27.2 and y 22.8 to 37.2: the centres of columns 13 and 26 lie inside, that of
// column 27 outside.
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
    // Red (255, 0, 0) plus the background (0, 0, 128); the normal particle replaces the blue
    // instead.
    EXPECT_EQ(Pixel(16, 32), Rgba(255, 0, 128)) << "added to the background";
    EXPECT_EQ(Pixel(48, 32), Rgba(255, 0, 0)) << "blended over it";
    EXPECT_EQ(StateBlockGetRenderState(RS_DESTBLEND), 6u);

    // Removes the earlier pair so that the additive particle is the only one, and therefore the
    // last drawn.
    ParticleSystem_ClearParticles(ps);
    ParticlesCreate(ps, 16, 32, SquareType(0x00FF00, true), 1);
    ParticleSystem_Draw(ps);
    EXPECT_EQ(StateBlockGetRenderState(RS_DESTBLEND), 6u) << "also when the last particle was additive";
}

TEST_F(ParticleDrawTest, ASystemOfOneShapeTakesOneSubmission)
{
    // One type means one texture and one blend mode for all 50 particles, so nothing forces a
    // batch to end between them.
    const int32_t t = SquareType(0xFFFFFF, false);
    for (int i = 0; i < 50; ++i)
        ParticlesCreate(ps, float(i), float(i), t, 1);
    const int before = g_DrawCallCount;
    ParticleSystem_Draw(ps);
    FlushVerts();
    EXPECT_EQ(g_DrawCallCount - before, 1);
}

TEST_F(ParticleDrawTest, AStretchedSpriteSpreadsItsFramesOverTheLife)
{
    // Two 16 x 16 frames, red then green, each on its own texture.
    TexturePageEntry entries[2];
    TexturePageEntry* frames[2] = {&entries[0], &entries[1]};
    const uint32_t colours[2] = {Rgba(255, 0, 0), Rgba(0, 255, 0)};
    for (int f = 0; f < 2; ++f) {
        std::vector<uint32_t> pixels(16 * 16, colours[f]);
        const int texture = TextureCreateFromMemory(16, 16, pixels.data(), uint32_t(pixels.size() * 4));
        entries[f] = TexturePageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(texture)};
    }
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    // The sprite borrows arrays that live on this function's stack.
    sprite->frames = frames;
    sprite->frameCount = 2;
    sprite->width = sprite->height = 16;
    // With the origin at the centre, the sprite at (32, 32) covers 24 to 40, so the probed pixel
    // lies well inside it.
    sprite->xOrigin = sprite->yOrigin = 8;
    sprite->ComputeBoundingRadius();

    const int32_t t = ParticleType_Create();
    ParticleType_Sprite(t, index, true, true, false);
    // Equal bounds fix the life at 10 steps, which makes the frame at each age predictable.
    ParticleType_Life(t, 10, 10);
    ParticlesCreate(ps, 32, 32, t, 1);
    for (int age = 1; age <= 5; ++age) {
        ParticleSystem_Update(ps);
        if (age < 3)
            continue;
        ParticleSystem_Draw(ps);
        FlushVerts();
        // Integer division picks the frame: ages 3 and 4 give 6 / 10 and 8 / 10, both 0 (red); age
        // 5 gives 10 / 10 = 1 (green).
        EXPECT_EQ(Pixel(32, 32), colours[age * 2 / 10]) << "age " << age;
    }
    // Detaches the stack arrays first, so that Sprite_Delete is not handed memory the sprite does
    // not own.
    sprite->frames = nullptr;
    sprite->frameCount = 0;
    Sprite_Delete(index);
}

} // namespace
