// Particles drawn as sprites, as the game's shape images, or as the runner's own shape textures,
// which go straight into the vertex batch so that a run of one shape costs one submission.
#include "draw/Particle_Draw.h"

#include "room/Room_Draw.h"

#include "draw/Particle_Main.h"

#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/State_Block.h"
#include "gfx/Vertex_Builder.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <cmath>

namespace {

// Turns the particles of a system into draw calls. A system is walked forwards or backwards, and a
// particle goes to its type's sprite, else to the shape image, else to a quad of six vertices in
// the batch. The blend flag travels with the walk, so the blend mode is set when a type differs
// from the one before, and normal blending returns at the end. The room drawer gets here through
// g_RoomParticleHooks, filled during static initialisation: by layer element, or by asking for the
// highest depth and then the next one below.
constexpr float kRadians = 3.1415927f / 180.0f;
// Doubles as the "nothing found" answer of the depth searches.
constexpr float kNoDepth = -1e9f;
// The corners lie this far from the particle's position, so a shape at scale 1 covers 64 by 64
// units.
constexpr float kHalfShape = 32.0f;

// A triangle wave with a period of 16: phase 0 gives -1, 4 gives 0, 8 gives 1 and 12 gives 0
// again. The result stays within -1 to 1 for phases of zero or more.
float Wobble16(int64_t phase)
{
    float w = float(phase % 16) * 0.25f;
    if (w > 2.0f)
        w = 4.0f - w;
    return w - 1.0f;
}

// Puts the alpha in the top byte above the 24 colour bits. The clamp keeps an alpha outside 0 to 1
// from wrapping round; 0.5 becomes 127.
uint32_t VertexColour(int32_t colour, float alpha)
{
    float a = alpha * 255.0f;
    const uint32_t byte = a >= 255.0f ? 255u : (a > 0.0f ? uint32_t(a) : 0u);
    return (uint32_t(colour) & 0xFFFFFFu) | (byte << 24);
}

void DrawShapeQuad(GR_Texture* texture, float x, float y, float xscale, float yscale, float angle, uint32_t colour)
{
    auto* v = static_cast<GR_Vertex24*>(AllocVerts(PRIM_TRIANGLELIST, texture, int32_t(sizeof(GR_Vertex24)), 6));
    if (!v)
        return;
    // The centre is cut to whole pixels (10.7 becomes 10), while the corner offsets keep their
    // fractions.
    const float X = float(int32_t(x));
    const float Y = float(int32_t(y));
    const float l = -kHalfShape * xscale, r = kHalfShape * xscale;
    const float t = -kHalfShape * yscale, b = kHalfShape * yscale;
    float cx[4] = {l, r, r, l};
    float cy[4] = {t, t, b, b};
    if (std::fabs(angle) >= 0.0001f) {
        const float ca = std::cos(angle * kRadians);
        const float sa = std::sin(angle * kRadians);
        for (int i = 0; i < 4; ++i) {
            const float dx = cx[i], dy = cy[i];
            // With y pointing down, the signs make a positive angle turn counter-clockwise: at 90
            // degrees the offset (1, 0) becomes (0, -1).
            cx[i] = X + ca * dx + sa * dy;
            cy[i] = Y - sa * dx + ca * dy;
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            cx[i] += X;
            cy[i] += Y;
        }
    }
    static constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    const float z = g_CurrentDepth;
    for (int i = 0; i < 6; ++i) {
        const int c = kOrder[i];
        v[i] = GR_Vertex24{kU[c], kV[c], colour, cx[c], cy[c], z};
    }
}

// Draws one particle; false when the drawing of the system must end here.
bool DrawParticle(const CParticleSystem* ps, const CParticle* p, bool* additive)
{
    // A particle without life ends the walk, so those after it are not drawn either; one whose
    // type is gone is just skipped.
    if (p->life <= 0)
        return false;
    const CParticleType* type = ParticleType_Get(p->type);
    if (!type)
        return true;
    CSprite* sprite = Sprite_Exists(type->sprite) ? Sprite_Data(type->sprite) : nullptr;
    TexturePageEntry* image = nullptr;
    GR_Texture* texture = nullptr;
    if (sprite) {
        if (sprite->frameCount <= 0)
            return false;
    } else {
        if (type->shape < 0 || type->shape >= PARTICLE_SHAPE_COUNT)
            return false;
        image = Particles_ShapeImage(type->shape);
        if (!image)
            texture = Particles_ShapeTexture(type->shape);
        if (!image && !texture)
            return true;
    }
    const int64_t age = p->age;
    const int64_t rv = p->randomValue;
    // The random value shifts the phase so that particles of one age do not wobble in step, and it
    // counts double here so that angle and size differ too. A size of 1 with a wiggle of 0.2
    // swings between 0.8 and 1.2.
    const float angle = Wobble16(age + 2 * rv) * type->angWiggle + p->angle + (type->angRelative ? p->direction : 0.0f);
    const float size = Wobble16(age + rv) * type->sizeWiggle + p->size;
    const float xscale = size * type->xscale;
    const float yscale = size * type->yscale;
    if (type->additive != *additive) {
        *additive = type->additive;
        SetBlendMode(type->additive ? 1 : 0);
    }
    const float x = ps->x + p->x;
    const float y = ps->y + p->y;
    if (sprite) {
        // Stretching spreads the sprite's frames over the life: 8 frames, life 40 and age 10
        // advance by 2. Without it the frame advances by one per step of age.
        int64_t frame = p->startFrame;
        if (type->animate)
            frame += type->stretch && p->life > 0 ? age * sprite->frameCount / p->life : age;
        sprite->Draw(float(frame), x, y, xscale, yscale, angle, uint32_t(p->colour), p->alpha);
    } else if (image) {
        // The angle is passed in radians here, but in degrees to the sprite and the quad.
        TPE_Draw(image, kHalfShape, kHalfShape, x, y, xscale, yscale, angle * kRadians, uint32_t(p->colour), p->alpha);
    } else {
        DrawShapeQuad(texture, x, y, xscale, yscale, angle, VertexColour(p->colour, p->alpha));
    }
    return true;
}

// Visits in slot order, which is therefore the drawing order of systems that share a depth.
template <typename Visit> void ForEachAutoDrawn(Visit visit)
{
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const CParticleSystem* ps = ParticleSystem_Get(i);
        if (ps && ps->automaticDraw)
            visit(i, ps);
    }
}

} // namespace

void ParticleSystem_DrawParticles(int32_t system, int32_t first, int32_t end, int32_t step)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    bool additive = false;
    // Both bounds are tested because the walk may run either way and the caller's range may not
    // fit the system.
    if (ps)
        for (int32_t i = first; i != end && i >= 0 && i < ps->count; i += step)
            if (!DrawParticle(ps, ps->particles[size_t(i)], &additive))
                break;
    // Runs even when the walk stopped early, so additive blending does not leak into later
    // drawing.
    SetBlendMode(0);
}

void ParticleSystem_Draw(int32_t system)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps)
        return;
    if (ps->oldToNew)
        ParticleSystem_DrawParticles(system, 0, ps->count, 1);
    else
        ParticleSystem_DrawParticles(system, ps->count - 1, -1, -1);
}

void ParticleSystem_DrawAuto(int32_t system)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps && ps->automaticDraw)
        ParticleSystem_Draw(system);
}

float ParticleSystem_MaxDepth()
{
    float best = kNoDepth;
    ForEachAutoDrawn([&](int32_t, const CParticleSystem* ps) {
        if (ps->depth > best)
            best = ps->depth;
    });
    return best;
}

// Called with its own last answer, it steps down the depths: with systems at 100, 50, 50 and -10
// the maximum is 100, then come 50, -10 and -1e9.
float ParticleSystem_NextDepthBelow(float depth)
{
    float best = kNoDepth;
    ForEachAutoDrawn([&](int32_t, const CParticleSystem* ps) {
        if (ps->depth < depth && ps->depth > best)
            best = ps->depth;
    });
    return best;
}

void ParticleSystem_DrawAtDepth(float depth)
{
    ForEachAutoDrawn([&](int32_t i, const CParticleSystem* ps) {
        if (std::fabs(ps->depth - depth) <= 0.01f)
            ParticleSystem_Draw(i);
    });
}

namespace {

// Rooms draw the automatically drawn systems: by their layer elements, and by depth among the
// instances and tiles of rooms without layers.
const bool s_RoomParticlesInstalled =
    (g_RoomParticleHooks = RoomParticleHooks{ParticleSystem_MaxDepth, ParticleSystem_NextDepthBelow,
                                             ParticleSystem_DrawAtDepth, ParticleSystem_DrawAuto},
     true);

} // namespace
