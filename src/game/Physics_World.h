#pragma once
// The physics world of a room: one rigid-body world, stepped once per frame in place of the
// instances' own motion, whose bodies write their places back into the instances that own them
// and whose contacts become Collision events. Room lengths times the world's scale are metres.

#include "physics/Particle_System.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CInstance;
class CRoom;
class CPhysicsFixture;
class CPhysicsWorld;

// The contacts of one fixture pair gathered over a frame: one manifold per kit step that solved
// them (or the one step a sensor began touching).
struct PhysicsContactRecord
{
    static constexpr int kMaxManifolds = 8;
    struct WorldManifold
    {
        b2Vec2 normal;
        b2Vec2 points[2];
    };
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr; // null once the fixture is gone
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[kMaxManifolds];
    WorldManifold world[kMaxManifolds];
};

// One owner of a collision category: the object whose fixtures carry the bits.
struct PhysicsCategory
{
    int32_t objectIndex = -1; // -1: free
    uint32_t categoryBits = 0;
    uint32_t maskBits = 0;
};

// The body of an instance and the keys of its fixtures.
class CPhysicsObject
{
public:
    CPhysicsWorld* m_pWorld = nullptr;
    b2Body* m_pBody = nullptr;
    float m_offsetX = 0.0f; // pixels, for bodies whose origin is the shape's reference point
    float m_offsetY = 0.0f;
    float m_previousX = 0.0f; // metres, before the last kit step
    float m_previousY = 0.0f;
    int32_t m_categorySlot = -1;
    int32_t m_nextKey = 0;
    std::map<int32_t, b2Fixture*> m_fixtures;

    // Keys count up per body and are never reused.
    int32_t AddFixture(b2Fixture* fixture);
    b2Fixture* FindFixture(int32_t key) const;
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degrees);
    void SetMassData(float mass, float centreX, float centreY, float inertia);
};

// Applies the 32-bit category and mask that each fixture carries in its user data (the kit's own
// filter words are 16 bits wide and left open).
class CPhysicsContactFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CRunnerContactListener : public b2ContactListener
{
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_pWorld(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_pWorld;
};

class CPhysicsDebugRender : public b2Draw
{
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_pWorld(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& transform) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    // The rigid-body kit draws no particles: the world hands them over after its own view.
    // Without colours every particle is drawn white.
    void DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours, int32 count);

private:
    CPhysicsWorld* m_pWorld;
};

class CPhysicsWorld
{
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A room's run-time copy: the settings and gravity, none of the bodies, joints or particles.
    explicit CPhysicsWorld(const CPhysicsWorld& source);
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
    ~CPhysicsWorld();

    void Init();
    void Step(int32_t frameRate, bool followPaths);
    void SetGravity(float x, float y);

    void PushContact(b2Contact* contact);
    // Takes the most recent record off the stack into the current record; false when empty.
    bool PopContact();
    void ClearContactFixture(b2Fixture* fixture);
    int32_t GetContactCount(CInstance* inst) const;
    bool GetContactNormal(CInstance* inst, int32_t n, float& x, float& y) const;
    bool GetContactPoint(CInstance* inst, int32_t n, float& x, float& y) const;

    int32_t AssignCollisionCategory(int32_t objectIndex);
    // Pushes the category table into every body's fixtures.
    void RefreshFilters();

    int32_t BindFixture(CPhysicsFixture* definition, CInstance* inst, float offsetX, float offsetY, bool offsetMode);
    // The one way a body goes: its fixtures leave the contact records, its joints leave the joint
    // table, then the kit destroys it; the instance's link is cleared.
    void DestroyBody(CInstance* inst);

    void DrawDebug(uint32_t flags);

    b2World& Kit() { return m_world; }
    float Scale() const { return m_scale; }
    void SetScale(float scale);
    // Room lengths to metres and back through the scale as it was written (0.1, not the nearest
    // float to it): a length that lands on a lattice step lands there as the author meant.
    float ToMetres(double length) const { return float(length * m_writtenScale); }
    double ToRoom(float metres) const { return double(metres) / m_writtenScale; }

    std::vector<PhysicsContactRecord> m_records;
    int32_t m_recordCount = 0;
    PhysicsContactRecord m_current;
    bool m_hasCurrent = false;
    int32_t m_updateSpeed = 30;
    int32_t m_iterations = 10;
    float m_scale = 0.1f;
    double m_writtenScale = 0.1; // the shortest decimal that reads back as m_scale
    bool m_paused = false;
    PhysicsCategory m_categories[32];
    CPhysicsParticles m_particles;
    PhysicsParticleGroupDef m_groupDef;               // assembled by the particle-group built-ins
    std::vector<PhysicsParticleGroup*> m_groupSlots; // slot index = the group handle; null when free

private:
    b2World m_world;
    CPhysicsContactFilter m_filter;
    std::unique_ptr<CRunnerContactListener> m_pListener;
    std::unique_ptr<CPhysicsDebugRender> m_pDebugDraw;
    std::unique_ptr<b2DestructionListener> m_pDestructionCheck;

    void RunCollisionEvents();
    const PhysicsContactRecord::WorldManifold* FindContact(CInstance* inst, int32_t n, int32_t& point) const;
};

// The world of the current room, or null.
CPhysicsWorld* Physics_CurrentWorld();
// The instance a body belongs to, or null.
CInstance* Physics_BodyInstance(const b2Body* body);
CPhysicsObject* Physics_Object(const CInstance* inst);

// Frees the instance's body (in the world it was made in) and clears the link.
void Physics_DestroyInstanceBody(CInstance* inst);
// Makes the body of an instance of a physics object from the object's own shape.
void BuildPhysicsShape(CInstance* inst, CRoom* room);
// Room start: the old body goes and the object's shape is built again.
void RebuildPhysicsBody(CInstance* inst, CRoom* room);

// The update speed a new world takes and the frame rate the stage steps at: the frame timer's
// rate for version-2 data, else the room's speed.
int32_t Physics_FrameRate(const CRoom* room);
// A frame's world steps at updateSpeed steps a second and frameRate frames: whole steps, the last
// of them lastShare of a step (above 0, at most 1) when the frame's share is not whole.
struct PhysicsSubSteps
{
    int64_t count = 0;
    float lastShare = 1.0f;
};
PhysicsSubSteps Physics_SubSteps(int32_t updateSpeed, int32_t frameRate);
