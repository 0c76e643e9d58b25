#pragma once
// The particles of a physics world: single particles and groups filled from a shape, moved by
// each kit step (gravity times the gravity scale, then pushed out of the fixtures they run into,
// losing speed there by the damping). Forces between particles and the behaviour flags are kept
// for scripts to read back, not simulated. Particles of a group lie together in the buffers.

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

struct PhysicsParticleColour
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct PhysicsParticleDef
{
    uint32_t flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    PhysicsParticleColour colour;
    int32_t userData = 0;
};

// What scripts describe before a group is made (the world keeps one, with its shape).
struct PhysicsParticleGroupDef
{
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    PhysicsParticleColour colour;
    float strength = 1.0f;
    std::unique_ptr<b2Shape> shape;
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

struct PhysicsParticleGroup
{
    int32_t first = 0; // buffer index of its first particle
    int32_t count = 0;
    uint32_t groupFlags = 0;
    b2Transform transform;
    float strength = 1.0f;
    int32_t userData = 0;
    bool destroyAutomatically = true;
};

class CPhysicsParticles
{
public:
    // Buffers, one entry per particle.
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_positions;
    std::vector<b2Vec2> m_velocities;
    std::vector<PhysicsParticleColour> m_colours;
    std::vector<int32_t> m_userData;
    std::vector<PhysicsParticleGroup*> m_groupOf; // null for a single particle

    int32_t m_maxCount = 0; // 0: no limit
    float m_radius = 1.0f;  // metres
    float m_density = 1.0f;
    float m_damping = 1.0f;
    float m_gravityScale = 1.0f;

    CPhysicsParticles() = default;
    CPhysicsParticles(const CPhysicsParticles&) = delete;
    CPhysicsParticles& operator=(const CPhysicsParticles&) = delete;
    ~CPhysicsParticles();

    int32_t Count() const { return int32_t(m_positions.size()); }
    // The new particle's index, or -1 when the buffers are full.
    int32_t Create(const PhysicsParticleDef& def, PhysicsParticleGroup* group = nullptr);
    void Destroy(int32_t index);
    // Every particle the shape, placed by the transform, holds.
    void DestroyInShape(const b2Shape& shape, const b2Transform& transform);
    // Fills the shape on a lattice one particle diameter apart; null when no particle fitted.
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& def);
    // The particles of from join to (the two lie together afterwards); from goes.
    void JoinGroups(PhysicsParticleGroup* to, PhysicsParticleGroup* from);
    // The group's particles go, and with them the group.
    void DestroyGroup(PhysicsParticleGroup* group);

    float ParticleMass() const;
    float GroupMass(const PhysicsParticleGroup& group) const;
    float GroupInertia(const PhysicsParticleGroup& group) const;
    b2Vec2 GroupCentre(const PhysicsParticleGroup& group) const;
    b2Vec2 GroupVelocity(const PhysicsParticleGroup& group) const;
    float GroupAngularVelocity(const PhysicsParticleGroup& group) const;

    void Step(float dt, const b2Vec2& gravity, b2World& world);

private:
    std::vector<std::unique_ptr<PhysicsParticleGroup>> m_groups;
    void Remove(const std::vector<bool>& doomed);
};
