#pragma once
// Fixture definitions: a collision shape and its material, described once by scripts (or from an
// object's own physics properties) and bound to instances, which get bodies from them. They are
// global and outlive rooms.

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

enum class PhysicsShapeKind { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture
{
public:
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    bool m_awake = true;
    bool m_kinematic = false;
    bool m_chainClosed = false;
    int32_t m_id = 0;
    PhysicsShapeKind m_kind = PhysicsShapeKind::None;
    std::vector<b2Vec2> m_points; // metres: polygon, chain or edge points
    std::unique_ptr<b2Shape> m_pShape;
    b2FixtureDef m_def;

    CPhysicsFixture();
    // Replaces the shape; the points go with the old one.
    void SetShape(PhysicsShapeKind kind, std::unique_ptr<b2Shape> shape);
    // Appends a point (metres) to a polygon or chain; false when refused.
    bool AddPoint(float x, float y);
    // Makes a polygon or chain whole from its points before a bind; false (with the shape left
    // out of the definition) when the kit would refuse it.
    bool FinishShape(const char* objectName);
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
void PhysicsFixture_Delete(int32_t id);
