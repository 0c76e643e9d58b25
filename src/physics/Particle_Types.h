#pragma once
// What games hand the particle system: the behaviour bits of particles and groups (the numbers
// scripts pass), and the descriptions a new particle or group is made from.

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>

enum ParticleFlag : uint32_t
{
    PARTICLE_WATER = 0,
    PARTICLE_ZOMBIE = 1u << 1,                // removed at the start of the next solve
    PARTICLE_WALL = 1u << 2,                  // never moves
    PARTICLE_SPRING = 1u << 3,                // pairs keep their distances
    PARTICLE_ELASTIC = 1u << 4,               // triads keep their shapes
    PARTICLE_VISCOUS = 1u << 5,               // neighbours share their velocities
    PARTICLE_POWDER = 1u << 6,                // repelled, without pressure
    PARTICLE_TENSILE = 1u << 7,               // surface tension
    PARTICLE_COLOUR_MIXING = 1u << 8,         // colours flow between touching particles
    PARTICLE_DESTRUCTION_LISTENER = 1u << 9,  // kept; no listener is told
};

enum ParticleGroupFlag : uint32_t
{
    PARTICLE_GROUP_SOLID = 1u << 0,  // other particles are pushed out of it
    PARTICLE_GROUP_RIGID = 1u << 1,  // moves as one body
};

struct PhysicsParticleColour
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool IsZero() const { return (r | g | b | a) == 0; }
};

struct PhysicsParticleDef
{
    uint32_t flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    PhysicsParticleColour colour;
    int32_t userData = 0;
};

// What scripts describe before a group is made (the world keeps one, with its shape, which later
// groups reuse until another is set).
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
