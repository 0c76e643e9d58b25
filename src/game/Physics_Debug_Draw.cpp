// The kit's debug view, drawn in room coordinates through the renderer's primitives.
#include "game/Physics_World.h"

#include "gfx/Graphics_Primitive.h"

#include <algorithm>

namespace {

// Packs red into the low byte, then green, then blue. A channel of 0.5 gives 128, while 1.0 gives
// 256 and is clamped to 255 so that it cannot spill into the next byte.
uint32_t ToColour(const b2Color& c)
{
    const auto byte = [](float v) { return uint32_t(std::clamp(int32_t(v * 256.0f), 0, 255)); };
    return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16;
}

} // namespace

// Kit coordinates are divided by the world's scale to get room coordinates, as in the other draw
// methods: with a scale of 0.1, x = 5 lands at 50.
void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    SetDrawColour(ToColour(colour));
    const float s = m_pWorld->Scale();
    for (int32 i = 0; i < count; ++i) {
        // The modulo closes the outline: with 4 vertices, the last line runs from v[3] to v[0].
        const b2Vec2& next = v[(i + 1) % count];
        DrawLine(v[i].x / s, v[i].y / s, next.x / s, next.y / s);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    SetDrawColour(ToColour(colour));
    const float s = m_pWorld->Scale();
    // A triangle fan around v[0], so 5 vertices give 3 triangles; it covers the shape exactly
    // because the kit's polygons are convex.
    for (int32 i = 1; i + 1 < count; ++i)
        DrawTriangle(v[0].x / s, v[0].y / s, v[i].x / s, v[i].y / s, v[i + 1].x / s, v[i + 1].y / s, 0);
}

// The ellipse is given by the corners of its bounding box, centre minus and plus radius. The final
// argument is the only difference from DrawSolidCircle.
void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour)
{
    SetDrawColour(ToColour(colour));
    const float s = m_pWorld->Scale();
    DrawEllipse((centre.x - radius) / s, (centre.y - radius) / s, (centre.x + radius) / s, (centre.y + radius) / s, 1);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour)
{
    SetDrawColour(ToColour(colour));
    const float s = m_pWorld->Scale();
    DrawEllipse((centre.x - radius) / s, (centre.y - radius) / s, (centre.x + radius) / s, (centre.y + radius) / s, 0);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    SetDrawColour(ToColour(colour));
    const float s = m_pWorld->Scale();
    DrawLine(p1.x / s, p1.y / s, p2.x / s, p2.y / s);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const float s = m_pWorld->Scale();
    const b2Vec2 p = xf.p;
    // The columns of the rotation, 0.4 kit units long before scaling. In ToColour's byte order the
    // x axis is red and the y axis blue.
    const b2Vec2 xAxis = p + 0.4f * b2Vec2(xf.q.c, xf.q.s);
    const b2Vec2 yAxis = p + 0.4f * b2Vec2(-xf.q.s, xf.q.c);
    SetDrawColour(0x0000FF);
    DrawLine(p.x / s, p.y / s, xAxis.x / s, xAxis.y / s);
    SetDrawColour(0xFF0000);
    DrawLine(p.x / s, p.y / s, yAxis.x / s, yAxis.y / s);
}

// The size argument is ignored. The leading :: on the call below is needed, since a plain
// DrawPoint would name this method.
void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour)
{
    SetDrawColour(ToColour(colour));
    const float s = m_pWorld->Scale();
    ::DrawPoint(p.x / s, p.y / s);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours,
                                        int32 count)
{
    const float s = m_pWorld->Scale();
    // Without a colour array, white is set once and holds for the whole loop.
    if (!colours)
        SetDrawColour(0xFFFFFF);
    for (int32 i = 0; i < count; ++i) {
        if (colours)
            SetDrawColour(uint32_t(colours[i].r) | uint32_t(colours[i].g) << 8 | uint32_t(colours[i].b) << 16);
        const b2Vec2& c = centres[i];
        DrawEllipse((c.x - radius) / s, (c.y - radius) / s, (c.x + radius) / s, (c.y + radius) / s, 1);
    }
}

void CPhysicsWorld::DrawDebug(uint32_t flags)
{
    // The script's bits name the views; the kit numbers them its own way.
    static constexpr std::pair<uint32_t, uint32_t> kBits[] = {{0x1, b2Draw::e_shapeBit},
                                                               {0x2, b2Draw::e_jointBit},
                                                               {0x4, b2Draw::e_centerOfMassBit},
                                                               {0x8, b2Draw::e_aabbBit},
                                                               {0x40, b2Draw::e_pairBit}};
    // Bits without an entry in the table are ignored; 0x41, for example, asks for shapes and
    // pairs.
    uint32_t kitFlags = 0;
    for (const auto& [script, kit] : kBits)
        if (flags & script)
            kitFlags |= kit;
    m_pDebugDraw->SetFlags(kitFlags);
    m_world.DebugDraw();
    // The flags are set only around this one DebugDraw call, so a later one draws nothing unless
    // it sets its own.
    m_pDebugDraw->SetFlags(0);
    // Particles are drawn with the shapes.
    if (kitFlags & b2Draw::e_shapeBit) {
        const CPhysicsParticles& p = m_particles;
        m_pDebugDraw->DrawParticles(p.m_positions.data(), p.Radius(), p.HasColours() ? p.m_colours.data() : nullptr,
                                    p.Count());
    }
}
